-- A minimal stand-in for the hosted service's `auth` schema, for a plain PostgreSQL only (a local
-- cluster, the stand-in backend, the tests). A hosted project already has all of this; never apply
-- it there.
--
-- The gateway runs every request as `anon` or `authenticated` and puts the verified token's claims
-- in the transaction setting `request.jwt.claims`; `auth.uid()` reads the user's id from there,
-- as the hosted function does.

create schema if not exists auth;

create table if not exists auth.users (
    id uuid primary key,
    email text unique,
    created_at timestamptz not null default now()
);

create or replace function auth.uid() returns uuid
language sql stable
as $$
    select nullif(coalesce(
        current_setting('request.jwt.claim.sub', true),
        nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'
    ), '')::uuid
$$;

-- Policies call auth.uid() as the request's role.
grant usage on schema auth to public;
