# Starts navri-devserver for a test script: a fresh data folder in WORK, a free port, the demo
# catalogue. Source it, then:
#   devserver_start <binary> <work folder> [more server options]  ->  DEV_PID, DEV_URL, DEV_ANON_KEY,
#       DEV_TMDB_KEY, DEV_DEMO_EMAIL, DEV_DEMO_PASSWORD (the server's output in WORK/server.log)
#   devserver_stop
#   devserver_work  ->  WORK, a temporary folder; at exit the server and any cluster of
#       pg_cluster.sh are stopped and the folder removed
DEV_PID=""

devserver_work() {
    WORK="$(mktemp -d)"
    trap _devserver_cleanup EXIT
}

_devserver_cleanup() {
    devserver_stop
    if declare -F pg_stop >/dev/null; then
        pg_stop
    fi
    rm -rf "$WORK"
}

devserver_start() {
    local bin="$1" work="$2"
    shift 2
    QT_QPA_PLATFORM=offscreen "$bin" --data-dir "$work/data" --port 0 --seed demo \
        --write-app-config "$work/navri.ini" "$@" >"$work/server.log" 2>&1 &
    DEV_PID=$!
    local _
    for _ in $(seq 1 300); do
        if grep -q '^Demo account:' "$work/server.log" 2>/dev/null; then
            break
        fi
        if ! kill -0 "$DEV_PID" 2>/dev/null; then
            echo "navri-devserver exited early" >&2
            cat "$work/server.log" >&2
            DEV_PID=""
            return 1
        fi
        sleep 0.2
    done
    if ! grep -q '^Demo account:' "$work/server.log"; then
        echo "navri-devserver did not start" >&2
        cat "$work/server.log" >&2
        return 1
    fi
    _dev_ini() { sed -n "/^\[$1\]/,/^\[/{s/^$2=//p}" "$work/navri.ini" | head -n 1; }
    local demo_line creds
    demo_line="$(grep '^Demo account:' "$work/server.log" | head -n 1)"
    creds="${demo_line#Demo account: }"
    DEV_URL="$(_dev_ini backend url)"
    DEV_ANON_KEY="$(_dev_ini backend anonKey)"
    DEV_TMDB_KEY="$(_dev_ini tmdb apiKey)"
    DEV_DEMO_EMAIL="${creds%% / *}"
    DEV_DEMO_PASSWORD="${creds#* / }"
}

devserver_stop() {
    if [ -n "$DEV_PID" ]; then
        kill "$DEV_PID" 2>/dev/null
        wait "$DEV_PID" 2>/dev/null
    fi
    DEV_PID=""
}
