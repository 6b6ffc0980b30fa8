#!/usr/bin/env bash
# navri-devserver with its tables on a throwaway PostgreSQL 15 cluster: what reaches the database
# from the URL, how refusals are answered, and a lost database connection.
# Usage: run_devserver_postgres.sh <navri-devserver binary> <source folder>
set -u
server_bin="$1"
src="$2"
. "$src/tests/common/pg_cluster.sh"
. "$src/tests/common/devserver.sh"
devserver_work
work="$WORK"
pg_start || exit $?
pg_psql -c 'CREATE DATABASE navri' || exit 1
devserver_start "$server_bin" "$work" --database "postgresql://postgres@127.0.0.1:$PG_PORT/navri" || exit 1

fail=0
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
# request METHOD PATH [BODY] [TOKEN] [PREFER] -> "STATUS BODY"
request() {
    local token="${4:-$DEV_ANON_KEY}"
    curl -s -o "$work/body" -w '%{http_code}' -X "$1" "$DEV_URL/rest/v1/$2" \
        -H "apikey: $DEV_ANON_KEY" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
        -H "Prefer: ${5:-return=minimal}" ${3:+--data "$3"}
    printf ' '
    cat "$work/body"
}
# expect NAME "STATUS BODY" STATUS [CODE]: the status, and PostgREST's error shape with that code.
expect() {
    local name="$1" answer="$2" status="$3" code="${4:-}"
    if [ "${answer%% *}" != "$status" ]; then
        echo "FAIL $name: expected $status, got: $answer" >&2
        fail=1
        return
    fi
    if [ -n "$code" ] && [ "$(json "sorted(d) == ['code', 'details', 'hint', 'message'] and d['code']" <<<"${answer#* }")" != "$code" ]; then
        echo "FAIL $name: expected PostgREST's error with code $code, got: $answer" >&2
        fail=1
    fi
}
sql() { pg_psql -d navri -t -A -c "$1"; }

signup() {
    curl -s -X POST "$DEV_URL/auth/v1/signup" -H "apikey: $DEV_ANON_KEY" -H 'Content-Type: application/json' \
        --data "{\"email\":\"$1@example.com\",\"password\":\"pass-word1\"}" | json "d['access_token'] + ' ' + d['user']['id']"
}
read -r tokenA userA <<<"$(signup pg-a$$)"
read -r tokenB userB <<<"$(signup pg-b$$)"
movies_before="$(sql 'select count(*) from movies')"

# What the URL holds stays a value or a known column.
expect "quote in a filter value" "$(request GET "movies?select=id&title=eq.x%27)%3Bdrop%20table%20movies%3B--")" 200
expect "unknown column in an order" "$(request GET "movies?order=title%22%3Bdrop%20table%20movies%3B--")" 400 42703
expect "unknown column in a filter" "$(request GET "movies?id%3Bdelete=eq.1")" 400 42703
expect "unknown embed" "$(request GET "movies?select=*,pg_user(*)")" 400 PGRST200
[ "$(sql 'select count(*) from movies')" = "$movies_before" ] || { echo "FAIL the movies table changed" >&2; fail=1; }

# PostgreSQL's refusals, answered as the gateway answers them.
expect "anon sees no unpublished title" "$(request GET "movies?select=id&published=eq.false")" 200
[ "$(request GET "movies?select=id&published=eq.false")" = "200 []" ] || { echo "FAIL unpublished movies visible" >&2; fail=1; }
expect "anon write" "$(request POST watchlist "{\"user_id\":\"$userA\",\"movie_id\":\"1\"}")" 401 42501
expect "write for another user" \
    "$(request POST watchlist "{\"user_id\":\"$userB\",\"movie_id\":\"1\"}" "$tokenA")" 403 42501
expect "own write" "$(request POST watchlist "{\"user_id\":\"$userA\",\"movie_id\":\"1\"}" "$tokenA")" 201
expect "duplicate key" "$(request POST watchlist "{\"user_id\":\"$userA\",\"movie_id\":\"1\"}" "$tokenA")" 409 23505
expect "upsert over another user's row" \
    "$(request POST playback_positions "{\"user_id\":\"$userB\",\"movie_id\":\"1\",\"position_seconds\":5}" "$tokenA" resolution=merge-duplicates)" 403 42501
expect "number out of the column's range" \
    "$(request POST playback_positions "{\"user_id\":\"$userA\",\"movie_id\":\"1\",\"position_seconds\":99999999999}" "$tokenA")" 400 22003
[ "$(sql "select count(*) from watchlist where user_id = '$userB'")" = 0 ] || { echo "FAIL a row was written for B" >&2; fail=1; }

# Texts with quotes, backslashes and braces in an array, and a null element, come back as sent and
# match a "contains" filter.
body='{"id":"USER","favorite_vjs":["a\"b","c\\d","{x,}",null]}'
expect "array write" "$(request POST profiles "${body/USER/$userA}" "$tokenA")" 201
answer="$(request GET "profiles?select=favorite_vjs&favorite_vjs=cs.%7B%22a%5C%22b%22,%22%7Bx,%7D%22%7D" "" "$tokenA")"
[ "$(json "d" <<<"${answer#* }")" = "[{'favorite_vjs': ['a\"b', 'c\\\\d', '{x,}', None]}]" ] \
    || { echo "FAIL array round trip: $answer" >&2; fail=1; }

# The database goes away: 503 with the gateway's error, then the server reconnects by itself.
pg_pause
expect "database down" "$(request GET "vjs?select=id")" 503 PGRST001
pg_resume || { echo "FAIL PostgreSQL did not start again" >&2; exit 1; }
expect "after the database is back" "$(request GET "vjs?select=id")" 200
# A connection the server ends is opened again for the next request.
sql "select pg_terminate_backend(pid) from pg_stat_activity where datname = 'navri' and pid <> pg_backend_pid()" >/dev/null
expect "after the connection was ended" "$(request GET "watchlist?select=movie_id" "" "$tokenA")" 200

if [ $fail -ne 0 ]; then
    echo "--- server log ---" >&2
    tail -n 30 "$work/server.log" >&2
    exit 1
fi
echo "devserver on PostgreSQL: passed"
