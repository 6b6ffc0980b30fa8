#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
if [ -f devserver/conformance/package.json ]; then
    (cd devserver/conformance && npm ci --no-audit --no-fund --loglevel=error)
fi
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
preset="${NAVRI_PRESET:-debug}"
# Credential-store tests need a session bus with an unlocked keyring; the wrapper provides both.
exec scripts/with-keyring.sh ctest --preset "$preset" --output-on-failure "$@"
