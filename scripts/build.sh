#!/usr/bin/env bash
# Configures and builds Navri (preset: debug unless NAVRI_PRESET says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${NAVRI_PRESET:-debug}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
