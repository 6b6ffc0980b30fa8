#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", build/fuzz) and runs each for the given seconds
# (default 30), starting from its committed seed corpus. Fails on the first crash, leak or failed
# check; the input that caused it is kept in build/fuzz/findings/<target>/.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_json fuzz_cache_entry fuzz_records fuzz_directory_listing fuzz_recovery_link
             fuzz_settings fuzz_rest_query)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

source scripts/sanitizer-env.sh
status=0
for t in "${targets[@]}"; do
    seeds="tests/fuzz/corpus/$t"
    work="build/fuzz/corpus/$t"
    findings="build/fuzz/findings/$t"
    mkdir -p "$work" "$findings"
    log="build/fuzz/$t.log"
    echo "fuzz: $t for ${seconds}s"
    if build/fuzz/tests/fuzz/"$t" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1; then
        grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units" "$log" | tail -2 | sed "s/^/fuzz: $t: /"
    else
        echo "fuzz: $t FAILED (input kept in $findings/):"
        tail -40 "$log"
        status=1
    fi
done
exit $status
