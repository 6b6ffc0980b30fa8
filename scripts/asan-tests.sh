#!/usr/bin/env bash
# Builds the unit and integration tests with address + undefined-behaviour sanitizers (preset
# "asan", Clang 16, build/asan) and runs them. Any report fails the run. The ui tests are left
# out: drawing whole windows offscreen under the sanitizers takes longer than CI allows.
set -euo pipefail
cd "$(dirname "$0")/.."
labels='^(unit|integration)$'
cmake --preset asan >/dev/null
mapfile -t tests < <(ctest --preset asan -N -L "$labels" | sed -n 's/^ *Test *#[0-9]*: //p')
if [ ${#tests[@]} -eq 0 ]; then
    echo "asan: no unit or integration tests found" >&2
    exit 1
fi
cmake --build --preset asan -j "$(nproc)" --target "${tests[@]}"
source scripts/sanitizer-env.sh
exec scripts/with-keyring.sh ctest --preset asan -L "$labels" --output-on-failure "$@"
