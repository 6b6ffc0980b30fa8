#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in backend with the demo catalogue and opens
# the app against it. Everything lives under NAVRI_DEMO_DIR (default: ~/.cache/navri-demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/build.sh
preset="${NAVRI_PRESET:-debug}"
bin="build/$preset"
demo="${NAVRI_DEMO_DIR:-$HOME/.cache/navri-demo}"
mkdir -p "$demo"
port="${NAVRI_DEMO_PORT:-54321}"

# The demo publishes the app's own build unless NAVRI_DEMO_UPDATE_BUILD names another (a newer
# one shows the "Update Required" dialog at start).
"$bin/devserver/navri-devserver" --data-dir "$demo/server" --port "$port" --seed demo \
    --update-build "${NAVRI_DEMO_UPDATE_BUILD:-current}" --write-app-config "$demo/navri.ini" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    [ -f "$demo/navri.ini" ] && break
    sleep 0.1
done

export NAVRI_DATA_DIR="$demo/app"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run-demo: no display found; starting the app under Xvfb on :99" >&2
    Xvfb :99 -screen 0 1440x900x24 >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $server $xvfb 2>/dev/null || true' EXIT
    export DISPLAY=:99
fi
# The session and the offline sign-in live in a keyring of the demo's own.
NAVRI_KEYRING_HOME="$demo/home" scripts/with-keyring.sh "$bin/src/navri" --config "$demo/navri.ini"
