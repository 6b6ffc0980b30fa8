#!/usr/bin/env bash
# Starts navri-devserver on a free port with a fresh data folder, runs the official-client
# conformance script against it and stops the server again. With "postgres", the server keeps its
# tables on a throwaway PostgreSQL 15 cluster (the backend's migrations, row-level security).
# Usage: run_conformance.sh <navri-devserver binary> <conformance folder> [postgres]
set -u
server_bin="$1"
conformance_dir="$2"
store="${3:-sqlite}"
common="$(cd "$(dirname "$0")/../../common" && pwd)"

if [ ! -d "$conformance_dir/node_modules/@supabase/supabase-js" ]; then
    echo "conformance: node_modules missing in $conformance_dir - run 'npm ci' there first" >&2
    exit 1
fi
if ! command -v node >/dev/null 2>&1; then
    echo "conformance: node is not installed" >&2
    exit 1
fi

. "$common/pg_cluster.sh"
. "$common/devserver.sh"
devserver_work
work="$WORK"

database=()
if [ "$store" = postgres ]; then
    pg_start || exit $?
    pg_psql -c 'CREATE DATABASE navri' || exit 1
    database=(--database "postgresql://postgres@127.0.0.1:$PG_PORT/navri")
fi
devserver_start "$server_bin" "$work" "${database[@]}" || exit 1

NAVRI_DEV_URL="$DEV_URL" \
NAVRI_DEV_ANON_KEY="$DEV_ANON_KEY" \
NAVRI_DEV_TMDB_KEY="$DEV_TMDB_KEY" \
NAVRI_DEV_DEMO_EMAIL="$DEV_DEMO_EMAIL" \
NAVRI_DEV_DEMO_PASSWORD="$DEV_DEMO_PASSWORD" \
    node "$conformance_dir/conformance.mjs"
status=$?
if [ $status -ne 0 ]; then
    echo "--- server log ---" >&2
    tail -n 50 "$work/server.log" >&2
fi
exit $status
