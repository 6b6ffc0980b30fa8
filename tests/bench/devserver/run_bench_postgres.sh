#!/usr/bin/env bash
# The stand-in on PostgreSQL beside the stand-in on SQLite, both seeded with the same large
# catalogue (10,000 titles: 7,500 films): the whole film list with vjs(name) over HTTP (every
# film, and the app's list of published films with a VJ, newest first: on PostgreSQL row-level
# security leaves the unpublished ones out of the first), then many signed-in clients at once on
# each store (bench_devserver_load). Reports only.
# Usage: run_bench_postgres.sh <navri-devserver> <bench_devserver_load> [clients=100] [seconds=30] [rounds=20]
set -u
server_bin="$1"
load_bin="$2"
clients="${3:-100}"
seconds="${4:-30}"
rounds="${5:-20}"
common="$(cd "$(dirname "$0")/../../common" && pwd)"
. "$common/pg_cluster.sh"
. "$common/devserver.sh"
devserver_work
pg_start || exit $?
pg_psql -c 'CREATE DATABASE navri' || exit 1

lists=("select=*,vjs(name)"
       "select=*,vjs(name)&published=eq.true&vj_id=not.is.null&order=created_at.desc.nullslast")

# list_times URL KEY QUERY -> the rows, the median and the minimum of `rounds` requests, in ms
list_times() {
    local i rows
    rows="$(curl -s -H "apikey: $2" "$1/rest/v1/movies?$3" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))')"
    for i in $(seq 1 $((rounds + 2))); do
        curl -s -o /dev/null -w '%{time_total}\n' -H "apikey: $2" "$1/rest/v1/movies?$3"
    done | tail -n "$rounds" | python3 -c 'import sys, statistics
t = [float(x) * 1000 for x in sys.stdin]
print("'"$rows"' %.1f %.1f" % (statistics.median(t), min(t)))'
}

# report STORE URL KEY: each list's rows and times; STORE_0, STORE_1 get the medians
report() {
    local store="$1" url="$2" key="$3" i rows median minimum
    for i in 0 1; do
        read -r rows median minimum <<<"$(list_times "$url" "$key" "${lists[$i]}")"
        printf '%-9s %-88s %5s rows  median %7s ms  min %7s ms\n' "$store" "${lists[$i]}" "$rows" "$median" "$minimum"
        eval "${store}_$i=$median"
    done
}

load() {
    echo "$clients clients for $seconds s on $1 (machine load before: $(cut -d' ' -f1-3 /proc/loadavg))"
    "$load_bin" "$2" "$3" "$clients" "$seconds" || status=1
}

mkdir -p "$WORK/sqlite" "$WORK/postgres"
echo "seeding 10,000 titles in each store…"
devserver_start "$server_bin" "$WORK/sqlite" --seed large 10000 || exit 1
sqlite_pid=$DEV_PID; sqlite_url=$DEV_URL; sqlite_key=$DEV_ANON_KEY
DEV_PID=""
devserver_start "$server_bin" "$WORK/postgres" --seed large 10000 \
    --database "postgresql://postgres@127.0.0.1:$PG_PORT/navri" || { kill $sqlite_pid; exit 1; }

echo "GET /rest/v1/movies?…, $rounds rounds each (machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
report sqlite "$sqlite_url" "$sqlite_key"
report postgres "$DEV_URL" "$DEV_ANON_KEY"
python3 -c "print('postgres / sqlite, medians: every film %.2f, the app list %.2f' % ($postgres_0 / $sqlite_0, $postgres_1 / $sqlite_1))"

status=0
load SQLite "$sqlite_url" "$sqlite_key"
kill $sqlite_pid; wait $sqlite_pid 2>/dev/null
load PostgreSQL "$DEV_URL" "$DEV_ANON_KEY"
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
