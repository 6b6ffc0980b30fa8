// Drives the official Supabase JavaScript client against a running navri-devserver and
// checks every query form and write the app uses, plus the auth flows. Exits non-zero on
// any failure. Environment: NAVRI_DEV_URL, NAVRI_DEV_ANON_KEY, NAVRI_DEV_TMDB_KEY,
// NAVRI_DEV_DEMO_EMAIL, NAVRI_DEV_DEMO_PASSWORD.
import { createClient } from '@supabase/supabase-js';
import { readFileSync } from 'node:fs';
import WebSocket from 'ws';

const url = process.env.NAVRI_DEV_URL;
const anonKey = process.env.NAVRI_DEV_ANON_KEY;
const tmdbKey = process.env.NAVRI_DEV_TMDB_KEY;
const demoEmail = process.env.NAVRI_DEV_DEMO_EMAIL;
const demoPassword = process.env.NAVRI_DEV_DEMO_PASSWORD;
if (!url || !anonKey) {
  console.error('NAVRI_DEV_URL and NAVRI_DEV_ANON_KEY must be set');
  process.exit(2);
}

let failures = 0;
let passes = 0;
function check(name, condition, detail) {
  if (condition) {
    passes++;
  } else {
    failures++;
    console.error(`FAIL ${name}${detail !== undefined ? ': ' + JSON.stringify(detail).slice(0, 400) : ''}`);
  }
}

function newClient() {
  return createClient(url, anonKey, {
    realtime: { transport: WebSocket },
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  });
}

function isDescNullsLast(rows, key) {
  let seenNull = false;
  for (let i = 0; i < rows.length; i++) {
    const v = rows[i][key];
    if (v === null) { seenNull = true; continue; }
    if (seenNull) return false;
    if (i > 0 && rows[i - 1][key] !== null && rows[i - 1][key] < v) return false;
  }
  return true;
}

async function catalogue(sb) {
  for (const table of ['movies', 'series']) {
    const { data, error } = await sb.from(table).select('*, vjs(name)').eq('published', true)
      .not('vj_id', 'is', null).order('created_at', { ascending: false, nullsFirst: false });
    check(`${table} translated list`, !error && Array.isArray(data) && data.length > 0, error);
    if (data) {
      check(`${table} translated list rows published with a VJ`,
        data.every((r) => r.published === true && r.vj_id !== null && r.vjs && typeof r.vjs.name === 'string'));
      check(`${table} translated list newest first, nulls last`, isDescNullsLast(data, 'created_at'));
    }
  }
  {
    const { data, error } = await sb.from('movies').select('*, vjs(name)').eq('published', true)
      .eq('exclusive_from_navri_movies', true).order('created_at', { ascending: false, nullsFirst: false });
    check('exclusive movies', !error && data.length > 0 && data.every((r) => r.exclusive_from_navri_movies === true), error);
    const s = await sb.from('series').select('*, vjs(name)').eq('published', true)
      .eq('exclusive_from_navri', true).order('created_at', { ascending: false, nullsFirst: false });
    check('exclusive series', !s.error && s.data.length > 0 && s.data.every((r) => r.exclusive_from_navri === true), s.error);
  }
  for (const table of ['movies', 'series']) {
    const { data, error } = await sb.from(table).select('*, vjs(name)').eq('published', true).eq('vj_id', 1)
      .order('created_at', { ascending: false, nullsFirst: false }).limit(6);
    check(`${table} by VJ, limit 6`, !error && data.length <= 6 && data.every((r) => r.vj_id === 1), error);
    const g = await sb.from(table).select('*').contains('genre_ids', ['8']);
    check(`${table} genre contains`, !g.error && g.data.length > 0 && g.data.every((r) => r.genre_ids.includes('8')), g.error);
  }
  {
    const { data, error } = await sb.from('movies').select('video_url').eq('id', 1).single();
    check('movie video_url single', !error && typeof data.video_url === 'string', error);
    const none = await sb.from('movies').select('video_url').eq('id', 999999).single();
    check('single with zero rows fails with PGRST116', none.data === null && none.error && none.error.code === 'PGRST116', none);
    const maybe = await sb.from('movies').select('video_url, trailer_url, videolink_url, title, tmdb_id').eq('id', 999999).maybeSingle();
    check('maybeSingle with zero rows gives null', maybe.data === null && maybe.error === null, maybe);
    const one = await sb.from('movies').select('video_url, trailer_url, videolink_url, title, tmdb_id').eq('id', 60).maybeSingle();
    check('maybeSingle with one row', !one.error && one.data && one.data.title && 'trailer_url' in one.data, one);
    const several = await sb.from('movies').select('id').eq('published', true).single();
    check('single with several rows fails', several.error && several.error.code === 'PGRST116', several);
  }
  {
    const s = await sb.from('series').select('trailer_url, title, tmdb_id').eq('id', 1002).single();
    check('series trailer single', !s.error && s.data.title, s.error);
    const m = await sb.from('movies').select('*').eq('id', 2).single();
    check('movie * single', !m.error && m.data.id === 2 && Array.isArray(m.data.genre_ids), m.error);
    const sr = await sb.from('series').select('*').eq('id', 1001).single();
    check('series * single', !sr.error && sr.data.id === 1001, sr.error);
    const e = await sb.from('episodes').select('*, seasons!inner(*, series!inner(*))').eq('id', 1).single();
    check('episode with season and series', !e.error && e.data.seasons && e.data.seasons.series && e.data.seasons.series.id === 1001, e);
    const ev = await sb.from('episodes').select('video_url, title, episode_number, season_number, seasons!inner(series_id)').eq('id', 2).single();
    check('episode video url with series id', !ev.error && ev.data.seasons.series_id === 1001 && Object.keys(ev.data.seasons).length === 1, ev);
    const d1 = await sb.from('episodes').select('*').eq('id', 1).single();
    const d2 = await sb.from('episodes').select('*, seasons(*)').eq('id', 1).single();
    const d3 = await sb.from('episodes').select('*, seasons!inner(*, series(*))').eq('id', 1).single();
    check('diagnostic episode reads', !d1.error && !d2.error && !d3.error && d2.data.seasons.id === d1.data.season_id
      && d3.data.seasons.series.id === 1001, [d1.error, d2.error, d3.error]);
  }
  {
    const all = await sb.from('episodes').select('*').eq('season_id', 1);
    const pub = await sb.from('episodes').select('*').eq('season_id', 1).eq('published', true)
      .order('episode_number', { ascending: false, nullsFirst: false });
    check('episodes of a season', !all.error && !pub.error && pub.data.length > 0 && pub.data.length <= all.data.length
      && pub.data.every((r) => r.published) && isDescNullsLast(pub.data, 'episode_number'), [all.error, pub.error]);
    const urls = await sb.from('episodes').select('id, title, video_url, published, season_id')
      .not('video_url', 'is', null).neq('video_url', '');
    check('episodes with video urls', !urls.error && urls.data.length > 0 && urls.data.every((r) => r.video_url), urls.error);
    const seasons = await sb.from('seasons').select('*').eq('series_id', 1004).eq('published', true)
      .order('order', { ascending: false, nullsFirst: false });
    check('published seasons', !seasons.error && seasons.data.every((r) => r.published && r.series_id === 1004)
      && isDescNullsLast(seasons.data, 'order'), seasons.error);
    const unpublished = await sb.from('seasons').select('*').eq('series_id', 1012).eq('published', true);
    check('series without published seasons', !unpublished.error && unpublished.data.length === 0, unpublished.error);
  }
  {
    const v1 = await sb.from('vjs').select('id, name').order('name', { ascending: false, nullsFirst: false });
    check('vjs by name descending', !v1.error && v1.data.length >= 3 && v1.data[0].name >= v1.data[1].name, v1.error);
    const names = (v1.data || []).map((r) => r.name.toLowerCase());
    check('featured VJ names present', ['zarino', 'omba', 'oru k'].every((f) => names.some((n) => n.includes(f))), names);
    const v2 = await sb.from('vjs').select('*').order('name', { ascending: true });
    check('vjs by name ascending', !v2.error && v2.data[0].name <= v2.data[1].name, v2.error);
    const g = await sb.from('genres').select('*').order('name', { ascending: false, nullsFirst: false });
    check('genres', !g.error && g.data.length >= 9, g.error);
  }
  {
    const bad = await sb.from('no_such_table').select('*');
    check('unknown table is an error', bad.error !== null && bad.status === 404, bad);
    const badCol = await sb.from('movies').select('nope');
    check('unknown column is an error', badCol.error !== null && badCol.error.code === '42703', badCol);
  }
}

async function userFlows() {
  const stamp = Date.now();
  const email = `conformance${stamp}@example.com`;
  const other = `conformance${stamp}b@example.com`;
  const password = 'first-pass1';
  const sb = newClient();

  const up = await sb.auth.signUp({ email, password });
  check('sign-up gives a user and a session', !up.error && up.data.user && up.data.session && up.data.user.email === email, up.error);
  const again = await sb.auth.signUp({ email, password });
  check('sign-up twice says already registered', again.error && /already registered/i.test(again.error.message), again);
  const weak = await sb.auth.signUp({ email: `weak${stamp}@example.com`, password: 'abc' });
  check('short password refused', weak.error && /at least 6 characters/.test(weak.error.message), weak);
  await sb.auth.signOut();

  const wrong = await sb.auth.signInWithPassword({ email, password: 'not-the-password' });
  check('wrong password', wrong.error && wrong.error.message === 'Invalid login credentials' && wrong.error.status === 400, wrong.error);
  const signIn = await sb.auth.signInWithPassword({ email, password });
  check('sign-in', !signIn.error && signIn.data.session && signIn.data.user.id, signIn.error);
  const userId = signIn.data.user.id;
  const me = await sb.auth.getUser();
  check('user read', !me.error && me.data.user.id === userId && me.data.user.email === email, me.error);

  // profile
  const profile = { id: userId, name: email.split('@')[0], avatar_url: 'avatar_2', role: 'user',
    created_at: new Date().toISOString(), favorite_vjs: null, favorite_genres: ['Drama'], favorite_actors: null };
  const pu = await sb.from('profiles').upsert(profile);
  check('profile upsert', !pu.error, pu.error);
  const pu2 = await sb.from('profiles').upsert({ id: userId, name: 'renamed', role: 'user', created_at: profile.created_at });
  check('profile partial upsert', !pu2.error, pu2.error);
  const pr = await sb.from('profiles').select('*').eq('id', userId).maybeSingle();
  check('profile read', !pr.error && pr.data.name === 'renamed' && pr.data.avatar_url === 'avatar_2'
    && Array.isArray(pr.data.favorite_genres), pr);
  const foreign = await sb.from('profiles').upsert({ id: '00000000-0000-4000-8000-000000000000', name: 'x' });
  check("writing another user's profile is refused", foreign.error && foreign.error.code === '42501', foreign);

  // history: delete then insert, twice
  const record = { id: 3, title: 'The Crimson Signal', content_type: 'movie' };
  for (let i = 0; i < 2; i++) {
    const del = await sb.from('history').delete().match({ user_id: userId, movie_id: String(record.id) });
    check('history delete', !del.error, del.error);
    const ins = await sb.from('history').insert({ user_id: userId, movie_id: String(record.id),
      movie_data: { ...record, last_watched: `2024-05-0${i + 1}T10:00:00.000000` }, watched_at: `2024-05-0${i + 1}T10:00:00.000000` });
    check('history insert', !ins.error, ins.error);
  }
  const hist = await sb.from('history').select('*').eq('user_id', userId).order('watched_at', { ascending: false, nullsFirst: false });
  check('one history row per title with the latest time', !hist.error && hist.data.length === 1
    && hist.data[0].watched_at.startsWith('2024-05-02') && hist.data[0].movie_data.title === record.title, hist);

  // watchlist upsert twice, read, delete
  for (let i = 0; i < 2; i++) {
    const w = await sb.from('watchlist').upsert({ user_id: userId, movie_id: '4', movie_data: { id: 4, n: i } });
    check('watchlist upsert', !w.error, w.error);
  }
  const wl = await sb.from('watchlist').select('*').eq('user_id', userId);
  check('watchlist keeps one row, merged', !wl.error && wl.data.length === 1 && wl.data[0].movie_data.n === 1, wl);
  const wrep = await sb.from('watchlist').upsert({ user_id: userId, movie_id: '5', movie_data: { id: 5 } }).select();
  check('upsert with representation', !wrep.error && wrep.data.length === 1 && wrep.data[0].movie_id === '5', wrep);

  // positions
  for (const seconds of [30, 95]) {
    const p = await sb.from('playback_positions').upsert({ user_id: userId, movie_id: '4', position_seconds: seconds,
      updated_at: new Date().toISOString().replace('Z', '') });
    check('position upsert', !p.error, p.error);
  }
  const pos = await sb.from('playback_positions').select('position_seconds').eq('user_id', userId).eq('movie_id', '4')
    .order('updated_at', { ascending: false, nullsFirst: false }).limit(1).maybeSingle();
  check('position read', !pos.error && pos.data && pos.data.position_seconds === 95, pos);
  const nopos = await sb.from('playback_positions').select('position_seconds').eq('user_id', userId).eq('movie_id', 'none')
    .order('updated_at', { ascending: false, nullsFirst: false }).limit(1).maybeSingle();
  check('position read without a row', !nopos.error && nopos.data === null, nopos);

  // a second user sees none of it
  const sb2 = newClient();
  const up2 = await sb2.auth.signUp({ email: other, password });
  check('second user', !up2.error && up2.data.session, up2.error);
  const peek = await sb2.from('watchlist').select('*').eq('user_id', userId);
  check("another user's watchlist is invisible", !peek.error && peek.data.length === 0, peek);
  const steal = await sb2.from('watchlist').insert({ user_id: userId, movie_id: '9', movie_data: {} });
  check("inserting into another user's list is refused", steal.error && steal.error.code === '42501', steal);
  const wipe = await sb2.from('watchlist').delete().eq('user_id', userId);
  const still = await sb.from('watchlist').select('*').eq('user_id', userId);
  check("deleting another user's rows changes nothing", !wipe.error && still.data.length === 2, [wipe.error, still.data]);
  const anon = newClient();
  const anonRead = await anon.from('history').select('*');
  check('no user, no per-user rows', !anonRead.error && anonRead.data.length === 0, anonRead);
  const wdel = await sb.from('watchlist').delete().match({ user_id: userId, movie_id: '4' });
  const wl2 = await sb.from('watchlist').select('*').eq('user_id', userId);
  check('watchlist delete', !wdel.error && wl2.data.length === 1, [wdel.error, wl2.data]);

  // refresh: new tokens, the old refresh token is single-use
  const before = (await sb.auth.getSession()).data.session;
  const refreshed = await sb.auth.refreshSession();
  check('refresh', !refreshed.error && refreshed.data.session && refreshed.data.session.refresh_token !== before.refresh_token,
    refreshed.error);
  const reuse = await newClient().auth.refreshSession({ refresh_token: before.refresh_token });
  check('refresh token is single-use', reuse.error !== null, reuse);

  // password update, then sign in with it
  const upd = await sb.auth.updateUser({ password: 'second-pass2' });
  check('updateUser password', !upd.error && upd.data.user.id === userId, upd.error);
  const same = await sb.auth.updateUser({ password: 'second-pass2' });
  check('same password refused', same.error !== null, same);
  const fresh = newClient();
  const again2 = await fresh.auth.signInWithPassword({ email, password: 'second-pass2' });
  check('sign-in with the new password', !again2.error && again2.data.session, again2.error);
  const old = await newClient().auth.signInWithPassword({ email, password });
  check('old password no longer works', old.error && old.error.message === 'Invalid login credentials', old.error);

  // sign-out ends the session's refresh token
  const lastRefresh = (await sb.auth.getSession()).data.session.refresh_token;
  const out = await sb.auth.signOut();
  check('sign-out', !out.error, out.error);
  const afterOut = await newClient().auth.refreshSession({ refresh_token: lastRefresh });
  check('refresh after sign-out fails', afterOut.error !== null, afterOut);

  // recovery e-mail with redirect, followed to the end
  const redirect = `${url}/reset-password`;
  const rec = await fresh.auth.resetPasswordForEmail(email, { redirectTo: redirect });
  check('resetPasswordForEmail', !rec.error, rec.error);
  const mails = await (await fetch(`${url}/_dev/mailbox?email=${encodeURIComponent(email)}`)).json();
  check('recovery e-mail sent', Array.isArray(mails) && mails.length === 1 && mails[0].link.includes('/auth/v1/verify'), mails);
  if (mails.length) {
    const link = new URL(mails[0].link);
    check('recovery link carries the redirect', link.searchParams.get('redirect_to') === redirect, mails[0].link);
    const hop = await fetch(mails[0].link, { redirect: 'manual' });
    const location = hop.headers.get('location') || '';
    check('verify redirects to the reset page', hop.status === 303 && location.startsWith(redirect), location);
    const frag = new URLSearchParams(location.split('#')[1] || '');
    check('redirect carries recovery tokens', frag.get('type') === 'recovery' && frag.get('access_token') && frag.get('refresh_token'),
      location);
    const rc = newClient();
    const set = await rc.auth.setSession({ access_token: frag.get('access_token'), refresh_token: frag.get('refresh_token') });
    check('recovery session usable', !set.error && set.data.user && set.data.user.email === email, set.error);
    const reset = await rc.auth.updateUser({ password: 'third-pass3' });
    check('password reset through the recovery session', !reset.error, reset.error);
    const hop2 = await fetch(mails[0].link, { redirect: 'manual' });
    check('recovery link is single-use', (hop2.headers.get('location') || '').includes('error='), hop2.headers.get('location'));
  }

  if (demoEmail && demoPassword) {
    const demo = newClient();
    const d = await demo.auth.signInWithPassword({ email: demoEmail, password: demoPassword });
    check('demo account signs in', !d.error, d.error);
    const h = await demo.from('history').select('*').eq('user_id', d.data.user.id).order('watched_at', { ascending: false, nullsFirst: false });
    check('demo account has history', !h.error && h.data.length > 0, h.error);
  }
}

async function tmdb() {
  if (!tmdbKey) return;
  const base = `${url}/3`;
  const get = async (path) => {
    const r = await fetch(`${base}${path}${path.includes('?') ? '&' : '?'}api_key=${tmdbKey}&language=en-US`);
    return { status: r.status, body: await r.json() };
  };
  const d = await get('/movie/910001?append_to_response=credits,images,similar,videos');
  check('tmdb movie details', d.status === 200 && d.body.title && d.body.credits && d.body.images && d.body.similar && d.body.videos, d);
  const tvAsMovie = await get('/movie/820001?append_to_response=credits,images,similar,videos');
  const tv = await get('/tv/820001?append_to_response=credits,images,similar,videos,seasons');
  check('tmdb tv falls back from movie', tvAsMovie.status === 404 && tv.status === 200 && Array.isArray(tv.body.seasons), [tvAsMovie.status, tv.status]);
  const v = await get('/movie/910002/videos');
  check('tmdb videos', v.status === 200 && Array.isArray(v.body.results), v);
  const s = await get('/search/movie?query=Amber&include_adult=false&page=1');
  check('tmdb search', s.status === 200 && s.body.results.length > 0, s);
  const dm = await get('/discover/movie?sort_by=popularity.desc&include_adult=false&include_video=false&page=1');
  const dt = await get('/discover/tv?sort_by=popularity.desc&include_adult=false&include_video=false&page=1');
  check('tmdb discover', dm.status === 200 && dm.body.results.length > 0 && dt.status === 200 && dt.body.results.length > 0);
  const bad = await fetch(`${base}/movie/910001?api_key=wrong`);
  check('tmdb key checked', bad.status === 401 && (await bad.json()).status_code === 7);
}

// The official client's write requests, recorded on their way out, are the forms listed in
// official-writes.json (which the app's own test holds its requests to), and the stand-in answers
// the ones that ask for no rows without a body.
async function writeForms() {
  const official = JSON.parse(readFileSync(new URL('./official-writes.json', import.meta.url), 'utf8')).writes;
  const sent = [];
  const recordingFetch = (input, init = {}) => {
    const request = new Request(input, init);
    if (request.url.includes('/rest/v1/')) sent.push(request);
    return fetch(request);
  };
  const sb = createClient(url, anonKey, {
    realtime: { transport: WebSocket },
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    global: { fetch: recordingFetch },
  });
  const up = await sb.auth.signUp({ email: `wire${Date.now()}@example.com`, password: 'wire-pass1' });
  check('wire: sign-up', !up.error && up.data.user, up.error);
  const user = up.data.user.id;
  const movie = 'wire-1';
  const calls = [
    ['insert', 201, () => sb.from('history').insert({ user_id: user, movie_id: movie, movie_data: { id: movie },
      watched_at: '2024-05-01T03:01:49.730000+09:00' })],
    ['upsert', 201, () => sb.from('playback_positions').upsert({ user_id: user, movie_id: movie, position_seconds: 12,
      updated_at: '2024-05-01T03:01:49.730000+09:00' })],
    ['delete', 204, () => sb.from('history').delete().eq('user_id', user).eq('movie_id', movie)],
    ['upsert returning rows', 201, () => sb.from('profiles').upsert({ id: user, name: 'wire' }).select()],
  ];
  for (const [name, status, call] of calls) {
    sent.length = 0;
    const answer = await call();
    const form = official[name];
    check(`wire ${name}: one request`, sent.length === 1, sent.length);
    if (sent.length !== 1) continue;
    const request = sent[0];
    const query = [...new URL(request.url).searchParams.entries()];
    const expectedQuery = form.query.map(([k, v]) => [k, v.replace('{user}', user).replace('{movie}', movie)]);
    const prefer = (request.headers.get('prefer') || '').split(',').map((p) => p.trim()).filter((p) => p);
    check(`wire ${name}: method`, request.method === form.method, request.method);
    check(`wire ${name}: query`, JSON.stringify(query) === JSON.stringify(expectedQuery), query);
    check(`wire ${name}: Prefer`, JSON.stringify(prefer) === JSON.stringify(form.prefer), prefer);
    check(`wire ${name}: Content-Type`, request.headers.get('content-type') === form.contentType,
      request.headers.get('content-type'));
    const rows = form.prefer.includes('return=representation');
    check(`wire ${name}: answer`, !answer.error && answer.status === status
      && (rows ? Array.isArray(answer.data) && answer.data.length === 1 : answer.data === null), answer);
  }
  // A zone-less time is the server's (UTC); one with an offset keeps its instant.
  const pos = await sb.from('playback_positions').select('updated_at').eq('user_id', user).eq('movie_id', movie).single();
  check('wire: an offset keeps its instant', !pos.error && Date.parse(pos.data.updated_at) === Date.parse('2024-04-30T18:01:49.730Z'), pos);
}

try {
  const probe = await fetch(`${url}/_dev/health`).catch((e) => null);
  if (!probe || !probe.ok) {
    console.error(`conformance: no server answers at ${url}`);
    process.exit(1);
  }
  const sb = newClient();
  await catalogue(sb);
  await userFlows();
  await writeForms();
  await tmdb();
} catch (e) {
  failures++;
  console.error('FAIL uncaught', e);
}
console.log(`conformance: ${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
