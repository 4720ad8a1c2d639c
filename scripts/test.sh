#!/bin/sh
# Builds everything and runs every test: once as built, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the fuzzers for a
# bounded time (FUZZ_SECONDS each, default 60; 0 skips them).
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DHDCPROBE_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

cmake -S . -B build-sanitize -G Ninja -DHDCPROBE_TESTS=ON -DHDCPROBE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --timeout 600

if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  sh scripts/fuzz.sh
fi
