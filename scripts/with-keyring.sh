#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked Secret Service keyring and a
# temporary HOME, so credential-store code is exercised for real without touching the user's keys.
set -euo pipefail
if [ -n "${NAVRI_IN_KEYRING:-}" ]; then exec "$@"; fi
# NAVRI_KEYRING_HOME keeps the keyring between runs (the demo); otherwise it is thrown away.
if [ -n "${NAVRI_KEYRING_HOME:-}" ]; then
    tmp_home="$NAVRI_KEYRING_HOME"
    mkdir -p "$tmp_home"
else
    tmp_home="$(mktemp -d)"
    trap 'rm -rf "$tmp_home"' EXIT
fi
export NAVRI_IN_KEYRING=1
export HOME="$tmp_home"
export XDG_RUNTIME_DIR="$tmp_home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The unlock is checked on the bus (the daemon's exit code says nothing): a keyring that stays
# locked fails the run under CI (CI=true); elsewhere it is reported and the credential-store tests
# skip.
exec dbus-run-session -- bash -c '
    echo -n "navri-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    state="$(dbus-send --session --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked 2>&1 || true)"
    if ! grep -q "boolean false" <<<"$state"; then
        echo "with-keyring: the test keyring is not unlocked: $state" >&2
        if [ "${CI:-}" = true ]; then exit 1; fi
        echo "with-keyring: going on without it; the credential-store tests will skip" >&2
    fi
    exec "$@"
' bash "$@"
