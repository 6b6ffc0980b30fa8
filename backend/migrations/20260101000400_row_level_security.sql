-- Who may do what. Requests reach the database as `anon` or `authenticated` (the gateway switches
-- roles per request); row-level security decides which rows each sees and writes.
--
-- * The catalogue is read-only for both roles; a title, season or episode is visible only once
--   published. VJs and genres are always visible.
-- * Per-user tables: a signed-in user reads and writes only rows whose owner is auth.uid(); every
--   write is checked (WITH CHECK), so no insert, update or upsert can leave a row owned by
--   someone else. `anon` may read them (and sees nothing) but may write nothing.

-- Start from no rights at all (hosted projects grant everything to both roles by default).
revoke all on table
    public.vjs, public.genres, public.movies, public.series, public.seasons, public.episodes,
    public.profiles, public.history, public.watchlist, public.playback_positions
    from anon, authenticated;

grant select on table
    public.vjs, public.genres, public.movies, public.series, public.seasons, public.episodes,
    public.profiles, public.history, public.watchlist, public.playback_positions
    to anon, authenticated;

grant insert, update, delete on table
    public.profiles, public.history, public.watchlist, public.playback_positions
    to authenticated;

alter table public.vjs enable row level security;
alter table public.genres enable row level security;
alter table public.movies enable row level security;
alter table public.series enable row level security;
alter table public.seasons enable row level security;
alter table public.episodes enable row level security;
alter table public.profiles enable row level security;
alter table public.history enable row level security;
alter table public.watchlist enable row level security;
alter table public.playback_positions enable row level security;

-- The catalogue.
create policy "VJs are visible to everyone" on public.vjs
    for select to anon, authenticated using (true);
create policy "Genres are visible to everyone" on public.genres
    for select to anon, authenticated using (true);
create policy "Published movies are visible to everyone" on public.movies
    for select to anon, authenticated using (published);
create policy "Published series are visible to everyone" on public.series
    for select to anon, authenticated using (published);
create policy "Published seasons are visible to everyone" on public.seasons
    for select to anon, authenticated using (published);
create policy "Published episodes are visible to everyone" on public.episodes
    for select to anon, authenticated using (published);

-- Profiles: the row whose id is the user's.
create policy "Users read their own profile" on public.profiles
    for select to authenticated using ((select auth.uid()) = id);
create policy "Users create their own profile" on public.profiles
    for insert to authenticated with check ((select auth.uid()) = id);
create policy "Users update their own profile" on public.profiles
    for update to authenticated using ((select auth.uid()) = id) with check ((select auth.uid()) = id);
create policy "Users delete their own profile" on public.profiles
    for delete to authenticated using ((select auth.uid()) = id);

-- History, watchlist, playback positions: the rows whose user_id is the user's.
create policy "Users read their own history" on public.history
    for select to authenticated using ((select auth.uid()) = user_id);
create policy "Users add to their own history" on public.history
    for insert to authenticated with check ((select auth.uid()) = user_id);
create policy "Users update their own history" on public.history
    for update to authenticated using ((select auth.uid()) = user_id) with check ((select auth.uid()) = user_id);
create policy "Users delete from their own history" on public.history
    for delete to authenticated using ((select auth.uid()) = user_id);

create policy "Users read their own watchlist" on public.watchlist
    for select to authenticated using ((select auth.uid()) = user_id);
create policy "Users add to their own watchlist" on public.watchlist
    for insert to authenticated with check ((select auth.uid()) = user_id);
create policy "Users update their own watchlist" on public.watchlist
    for update to authenticated using ((select auth.uid()) = user_id) with check ((select auth.uid()) = user_id);
create policy "Users delete from their own watchlist" on public.watchlist
    for delete to authenticated using ((select auth.uid()) = user_id);

create policy "Users read their own positions" on public.playback_positions
    for select to authenticated using ((select auth.uid()) = user_id);
create policy "Users save their own positions" on public.playback_positions
    for insert to authenticated with check ((select auth.uid()) = user_id);
create policy "Users update their own positions" on public.playback_positions
    for update to authenticated using ((select auth.uid()) = user_id) with check ((select auth.uid()) = user_id);
create policy "Users delete their own positions" on public.playback_positions
    for delete to authenticated using ((select auth.uid()) = user_id);
