#!/bin/sh
# Builds the benchmarks in an optimised build (build-bench) and runs them;
# arguments go to the benchmark program, e.g. --benchmark_filter=crc.
# Prints the ratios against their targets at the end and fails when one
# is missed.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/deps.sh libbenchmark-dev
jobs=$(nproc 2>/dev/null || echo 2)
# HDCPROBE.EXE for the emulated run; without the DOS toolchain (status 3)
# that benchmark is left out.
dos_status=0
quietly sh scripts/dos.sh || dos_status=$?
[ "$dos_status" = 0 ] || [ "$dos_status" = 3 ] || exit "$dos_status"
build build-bench bench "the benchmarks" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHDCPROBE_BENCH=ON -DHDCPROBE_TESTS=OFF \
  -- -j "$jobs" --target hdcprobe_bench
exec build-bench/hdcprobe_bench "$@"
