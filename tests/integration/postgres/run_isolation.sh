#!/usr/bin/env bash
# The backend's migrations on a real PostgreSQL 15: applies them to a clean throwaway cluster (after
# the minimal auth schema a plain PostgreSQL needs), then checks who may read and write what, as
# the gateway runs requests: SET LOCAL ROLE anon | authenticated and the token's claims in
# request.jwt.claims, one transaction per request.
# Usage: run_isolation.sh <source folder>
set -u
src="$1"
. "$src/tests/common/pg_cluster.sh"
trap pg_stop EXIT
pg_start || exit $?

fail=0
{ cat "$src/backend/local/auth.sql"; for f in "$src"/backend/migrations/*.sql; do cat "$f"; done; } \
    | pg_psql -f - || { echo "FAIL the migrations do not apply on a clean PostgreSQL 15" >&2; exit 1; }

A=aaaaaaaa-0000-4000-8000-000000000001
B=bbbbbbbb-0000-4000-8000-000000000002
pg_psql <<SQL || { echo "FAIL fixture" >&2; exit 1; }
insert into auth.users (id, email) values ('$A', 'a@example.com'), ('$B', 'b@example.com');
insert into vjs (id, name) values (1, 'VJ Zarino');
insert into genres (id, name) values (8, 'Action');
insert into movies (id, title, vj_id, published, genre_ids) values
    (1, 'Out', 1, true, '{8}'), (2, 'Also out', null, true, '{8}'), (3, 'Draft', 1, false, '{8}');
insert into series (id, title, vj_id, published) values (10, 'Show', 1, true), (11, 'Draft show', 1, false);
insert into seasons (id, series_id, published) values (20, 10, true), (21, 10, false);
insert into episodes (id, season_id, published) values (30, 20, true), (31, 20, false);
insert into profiles (id, name) values ('$B', 'bea');
insert into history (user_id, movie_id, movie_data) values ('$B', '1', '{"id": 1}');
insert into watchlist (user_id, movie_id, movie_data) values ('$B', '1', '{"n": 0}');
insert into playback_positions (user_id, movie_id, position_seconds) values ('$B', '1', 42);
SQL

# who | statement giving one value | expected: that value, or "error SQLSTATE"
# who: anon (the public key), A or B (signed in), nosub (role authenticated, no user in the
# claims), admin (the owner, bypassing row-level security: checks what really is stored).
cases=$(cat <<CASES
anon  | select count(*) from movies                                            | 2
anon  | select count(*) from movies where not published                        | 0
anon  | select count(*) from series                                            | 1
anon  | select count(*) from seasons                                           | 1
anon  | select count(*) from episodes                                          | 1
anon  | select count(*) from vjs                                               | 1
anon  | select count(*) from genres                                            | 1
anon  | select count(*) from profiles                                          | 0
anon  | select count(*) from history                                           | 0
anon  | select count(*) from watchlist                                         | 0
anon  | select count(*) from playback_positions                                | 0
anon  | insert into history (user_id, movie_id) values ('$A', '1')             | error 42501
anon  | insert into watchlist (user_id, movie_id) values ('$A', '1')           | error 42501
anon  | insert into playback_positions (user_id, movie_id, position_seconds) values ('$B', '1', 1) on conflict (user_id, movie_id) do update set position_seconds = 1 | error 42501
anon  | insert into profiles (id, name) values ('$A', 'x')                     | error 42501
anon  | update profiles set name = 'x'                                         | error 42501
anon  | delete from history                                                    | error 42501
anon  | insert into movies (title, published) values ('x', true)               | error 42501
A     | select count(*) from movies                                            | 2
A     | select count(*) from movies where id = 3                               | 0
A     | select count(*) from profiles                                          | 0
A     | select count(*) from history where user_id = '$B'                      | 0
A     | select count(*) from watchlist                                         | 0
A     | select count(*) from playback_positions                                | 0
A     | with w as (insert into profiles (id, name) values ('$A', 'ann') returning 1) select count(*) from w | 1
A     | with w as (insert into history (movie_id, movie_data) values ('1', '{}') returning user_id) select user_id::text from w | $A
A     | with w as (insert into watchlist (user_id, movie_id, movie_data) values ('$A', '1', '{}') returning 1) select count(*) from w | 1
A     | with w as (insert into playback_positions (user_id, movie_id, position_seconds) values ('$A', '1', 10) on conflict (user_id, movie_id) do update set position_seconds = excluded.position_seconds returning 1) select count(*) from w | 1
A     | with w as (insert into playback_positions (user_id, movie_id, position_seconds) values ('$A', '1', 20) on conflict (user_id, movie_id) do update set position_seconds = excluded.position_seconds returning position_seconds) select position_seconds from w | 20
A     | select string_agg(user_id::text, ',') from playback_positions            | $A
A     | select count(*) from profiles                                          | 1
A     | insert into history (user_id, movie_id) values ('$B', '2')             | error 42501
A     | insert into watchlist (user_id, movie_id) values ('$B', '2')           | error 42501
A     | insert into playback_positions (user_id, movie_id, position_seconds) values ('$B', '2', 1) | error 42501
A     | insert into profiles (id, name) values ('$B', 'x')                     | error 42501
A     | insert into playback_positions (user_id, movie_id, position_seconds) values ('$B', '1', 999) on conflict (user_id, movie_id) do update set position_seconds = excluded.position_seconds | error 42501
A     | insert into watchlist (user_id, movie_id, movie_data) values ('$B', '1', '{"n": 9}') on conflict (user_id, movie_id) do update set movie_data = excluded.movie_data | error 42501
A     | insert into profiles (id, name) values ('$B', 'taken') on conflict (id) do update set name = excluded.name | error 42501
A     | update watchlist set user_id = '$B' where user_id = '$A'               | error 42501
A     | update profiles set id = '$B'                                          | error 42501
A     | with w as (update watchlist set movie_data = '{"n": 9}' where user_id = '$B' returning 1) select count(*) from w | 0
A     | with w as (update profiles set name = 'taken' where id = '$B' returning 1) select count(*) from w | 0
A     | with w as (delete from history where user_id = '$B' returning 1) select count(*) from w | 0
A     | with w as (delete from playback_positions where user_id = '$B' returning 1) select count(*) from w | 0
A     | with w as (delete from profiles where id = '$B' returning 1) select count(*) from w | 0
A     | update movies set title = 'x'                                          | error 42501
A     | delete from vjs                                                        | error 42501
B     | select count(*) from history                                           | 1
B     | select count(*) from watchlist where user_id = '$A'                    | 0
nosub | select count(*) from history                                           | 0
nosub | insert into history (user_id, movie_id) values ('$A', '1')             | error 42501
admin | select movie_data->>'n' from watchlist where user_id = '$B'            | 0
admin | select name from profiles where id = '$B'                              | bea
admin | select count(*) from history where user_id = '$B'                      | 1
admin | select position_seconds from playback_positions where user_id = '$B'   | 42
admin | select count(*) from history where user_id = '$A'                      | 1
CASES
)

claims() {
    case "$1" in
        anon) echo '{"role":"anon"}' ;;
        A) echo "{\"sub\":\"$A\",\"role\":\"authenticated\"}" ;;
        B) echo "{\"sub\":\"$B\",\"role\":\"authenticated\"}" ;;
        nosub) echo '{"role":"authenticated"}' ;;
    esac
}

n=0
while IFS= read -r line; do
    [ -z "${line// }" ] && continue
    who="$(echo "${line%%|*}" | xargs)"
    rest="${line#*|}"
    stmt="$(echo "${rest%|*}" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')"
    expected="$(echo "${rest##*|}" | xargs)"
    n=$((n + 1))
    if [ "$who" = admin ]; then
        prologue=""
    else
        role=authenticated
        [ "$who" = anon ] && role=anon
        prologue="set local role $role; select set_config('request.jwt.claims', '$(claims "$who")', true) \\g /dev/null"
    fi
    out="$(printf 'begin;\n%s\n%s;\ncommit;\n' "$prologue" "$stmt" \
        | pg_psql -t -A -v VERBOSITY=verbose -f - 2>&1)"
    if [[ "$expected" == error* ]]; then
        code="${expected#error }"
        if ! grep -q "ERROR:  $code" <<<"$out"; then
            echo "FAIL [$who] $stmt: expected SQLSTATE $code, got: $out" >&2
            fail=1
        fi
    else
        got="$(tail -n 1 <<<"$out")"
        if [ "$got" != "$expected" ]; then
            echo "FAIL [$who] $stmt: expected $expected, got: $out" >&2
            fail=1
        fi
    fi
done <<<"$cases"

if [ $fail -ne 0 ]; then
    echo "postgres isolation: FAILED" >&2
    exit 1
fi
echo "postgres isolation: $n cases passed"
