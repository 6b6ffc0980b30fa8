#!/usr/bin/env bash
# The stand-in on PostgreSQL beside the stand-in on SQLite, both seeded with the same large
# catalogue (10,000 titles: 7,500 films): the whole film list with vjs(name) over HTTP, then
# many signed-in clients at once on PostgreSQL (bench_devserver_load). Reports only.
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

# list_times URL KEY -> the median and the minimum of `rounds` whole-list requests, in ms
list_times() {
    local i
    for i in $(seq 1 $((rounds + 2))); do
        curl -s -o /dev/null -w '%{time_total}\n' -H "apikey: $2" "$1/rest/v1/movies?select=*,vjs(name)"
    done | tail -n "$rounds" | python3 -c 'import sys, statistics
t = [float(x) * 1000 for x in sys.stdin]
print("%.1f %.1f" % (statistics.median(t), min(t)))'
}

report() {
    local store="$1" url="$2" key="$3" rows
    rows="$(curl -s -H "apikey: $key" "$url/rest/v1/movies?select=id" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))')"
    read -r median minimum <<<"$(list_times "$url" "$key")"
    printf '%-10s %6s rows  median %7s ms  min %7s ms\n' "$store" "$rows" "$median" "$minimum"
    eval "${store}_median=$median"
}

mkdir -p "$WORK/sqlite" "$WORK/postgres"
echo "seeding 10,000 titles in each store…"
devserver_start "$server_bin" "$WORK/sqlite" --seed large 10000 || exit 1
sqlite_pid=$DEV_PID; sqlite_url=$DEV_URL; sqlite_key=$DEV_ANON_KEY
DEV_PID=""
devserver_start "$server_bin" "$WORK/postgres" --seed large 10000 \
    --database "postgresql://postgres@127.0.0.1:$PG_PORT/navri" || { kill $sqlite_pid; exit 1; }

echo "GET /rest/v1/movies?select=*,vjs(name), $rounds rounds (machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
report sqlite "$sqlite_url" "$sqlite_key"
kill $sqlite_pid; wait $sqlite_pid 2>/dev/null
report postgres "$DEV_URL" "$DEV_ANON_KEY"
python3 -c "print('postgres / sqlite: %.2f' % ($postgres_median / $sqlite_median))"

echo "load on PostgreSQL (machine load before: $(cut -d' ' -f1-3 /proc/loadavg))"
"$load_bin" "$DEV_URL" "$DEV_ANON_KEY" "$clients" "$seconds"
status=$?
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
