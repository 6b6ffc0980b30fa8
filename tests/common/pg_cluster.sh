# A throwaway PostgreSQL 15 cluster for tests and benchmarks: a temporary folder, a free port on
# 127.0.0.1, trust authentication for the superuser "postgres", stopped and removed by pg_stop
# (callers trap EXIT with it). initdb and postgres refuse to run as root: as root the cluster runs
# as an unprivileged user (NAVRI_PG_USER, default "nobody").
#
# Source it, then:  pg_start || exit $?   ->  PG_PORT, PG_DIR, PG_URL (postgresql://postgres@127.0.0.1:PORT/postgres)
#                   pg_psql [psql options]  (superuser, stops at the first error)
#                   pg_pause / pg_resume    (stop the server and start it again on the same port)
# Exits 77 (CTest's skip code) from pg_start when PostgreSQL 15 is not installed.

PG_BINDIR="${NAVRI_PG_BINDIR:-/usr/lib/postgresql/15/bin}"
PG_DIR=""
PG_PORT=""
PG_URL=""

_pg_as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u "${NAVRI_PG_USER:-nobody}" -- "$@"
    else
        "$@"
    fi
}

_pg_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

pg_start() {
    if [ ! -x "$PG_BINDIR/initdb" ] || [ ! -x "$PG_BINDIR/pg_ctl" ]; then
        echo "pg_cluster: PostgreSQL 15 is not installed ($PG_BINDIR/initdb); scripts/bootstrap.sh installs it" >&2
        return 77
    fi
    PG_DIR="$(mktemp -d "${TMPDIR:-/tmp}/navri-pg.XXXXXX")"
    if [ "$(id -u)" -eq 0 ]; then
        chown "${NAVRI_PG_USER:-nobody}" "$PG_DIR"
    fi
    # initdb and pg_ctl change to folders of their own; start them from one they may read.
    if ! (cd "$PG_DIR" && _pg_as_owner "$PG_BINDIR/initdb" -D "$PG_DIR/data" -U postgres --auth=trust \
            --encoding=UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1); then
        echo "pg_cluster: initdb failed" >&2
        cat "$PG_DIR/initdb.log" >&2
        return 1
    fi
    local attempt
    for attempt in 1 2 3 4 5; do
        PG_PORT="$(_pg_free_port)"
        if pg_resume 2>/dev/null; then
            PG_URL="postgresql://postgres@127.0.0.1:$PG_PORT/postgres"
            return 0
        fi
    done
    echo "pg_cluster: the server did not start" >&2
    cat "$PG_DIR/server.log" >&2
    return 1
}

# Stops the server, keeping the cluster; pg_resume starts it again on the same port.
pg_pause() {
    (cd "$PG_DIR" && _pg_as_owner "$PG_BINDIR/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1)
}

pg_resume() {
    (cd "$PG_DIR" && _pg_as_owner "$PG_BINDIR/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
        -o "-p $PG_PORT -k $PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" \
        start >/dev/null 2>&1)
}

pg_psql() {
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres "$@"
}

pg_stop() {
    if [ -n "$PG_DIR" ] && [ -d "$PG_DIR/data" ]; then
        (cd "$PG_DIR" && _pg_as_owner "$PG_BINDIR/pg_ctl" -D "$PG_DIR/data" -m immediate -w stop >/dev/null 2>&1)
    fi
    if [ -n "$PG_DIR" ]; then
        rm -rf "$PG_DIR"
    fi
    PG_DIR=""
}
