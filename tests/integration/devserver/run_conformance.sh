#!/usr/bin/env bash
# Starts navri-devserver on a free port with a fresh data folder, runs the official-client
# conformance script against it and stops the server again.
# Usage: run_conformance.sh <navri-devserver binary> <conformance folder>
set -u
server_bin="$1"
conformance_dir="$2"

if [ ! -d "$conformance_dir/node_modules/@supabase/supabase-js" ]; then
    echo "conformance: node_modules missing in $conformance_dir - run 'npm ci' there first" >&2
    exit 1
fi
if ! command -v node >/dev/null 2>&1; then
    echo "conformance: node is not installed" >&2
    exit 1
fi

work="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

QT_QPA_PLATFORM=offscreen "$server_bin" --data-dir "$work/data" --port 0 --seed demo \
    --write-app-config "$work/navri.ini" >"$work/server.log" 2>&1 &
server_pid=$!

for _ in $(seq 1 300); do
    if grep -q '^Demo account:' "$work/server.log" 2>/dev/null; then
        break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "conformance: navri-devserver exited early" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    sleep 0.2
done
if ! grep -q '^Demo account:' "$work/server.log"; then
    echo "conformance: navri-devserver did not start" >&2
    cat "$work/server.log" >&2
    exit 1
fi

ini_value() { sed -n "/^\[$1\]/,/^\[/{s/^$2=//p}" "$work/navri.ini" | head -n 1; }
demo_line="$(grep '^Demo account:' "$work/server.log" | head -n 1)"
creds="${demo_line#Demo account: }"

NAVRI_DEV_URL="$(ini_value backend url)" \
NAVRI_DEV_ANON_KEY="$(ini_value backend anonKey)" \
NAVRI_DEV_TMDB_KEY="$(ini_value tmdb apiKey)" \
NAVRI_DEV_DEMO_EMAIL="${creds%% / *}" \
NAVRI_DEV_DEMO_PASSWORD="${creds#* / }" \
    node "$conformance_dir/conformance.mjs"
status=$?
if [ $status -ne 0 ]; then
    echo "--- server log ---" >&2
    tail -n 50 "$work/server.log" >&2
fi
exit $status
