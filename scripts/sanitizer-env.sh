# Sourced by the sanitizer runs (fuzz.sh, asan-tests.sh): offscreen Qt, any undefined behaviour
# stops the program with a stack, reports are symbolized. Leaks are not reported: the app's
# process-wide services and Qt's caches live until exit by design.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
symbolizer="$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)"
if [ -n "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi
