-- The two roles the gateway switches to for each request: `anon` (the public API key, nobody
-- signed in) and `authenticated` (a signed-in user's access token). Hosted projects have them
-- already; a plain PostgreSQL gets them here.

do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'anon') then
        create role anon nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'authenticated') then
        create role authenticated nologin noinherit;
    end if;
end
$$;

grant usage on schema public to anon, authenticated;
