#!/bin/sh
# Builds the benchmarks in an optimised build (build-bench) and runs them;
# arguments go to the benchmark program, e.g. --benchmark_filter=crc.
# Prints the ratios against their targets at the end and fails when one
# is missed. With MAME, then the emulated XT's times (a block of its own).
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
status=0
build-bench/hdcprobe_bench "$@" || status=$?

# --- The emulated IBM XT -----------------------------------------------------
# With MAME installed and the boot floppy built: the DOS build's two runs
# of the tests on MAME's IBM 5160, and the emulated time of each section,
# the figures a real XT would show. Both run at once; the benchmarks' own
# result above is the script's.
if [ -f build-dos/HDCPROBE.IMG ] && { command -v mame >/dev/null 2>&1 || [ -x /usr/games/mame ]; }; then
  say "running HDCPROBE.EXE on MAME's IBM 5160, twice ..."
  xt_glabios="GLaBIOS 0.2.6, XTIDE Universal BIOS at C8000h, /FILE /NOPAUSE"
  xt_turbo="Turbo XT BIOS 3.1, IBM 62X0822 stand-in at C8000h, XTIDE Universal BIOS at D0000h, /FILE /NOPAUSE"
  scripts/xt.sh --out build-bench/xt-glabios >build-bench/xt-glabios.out 2>&1 &
  first=$!
  scripts/xt.sh --out build-bench/xt-turbo --bios xt/roms/pcxtbios-3.1.bin --card rom \
    --option-rom xt/roms/standin-25920437.bin --card xtide --rom-at D000 >build-bench/xt-turbo.out 2>&1 &
  second=$!
  for run in glabios turbo; do
    if [ $run = glabios ]; then wait $first && ok=1 || ok=; title=$xt_glabios; else wait $second && ok=1 || ok=; title=$xt_turbo; fi
    echo
    echo "On MAME's IBM 5160: $title"
    if [ -n "$ok" ]; then
      cat build-bench/xt-$run/times.txt
      grep '^MAME: ' build-bench/xt-$run.out
    else
      tail -n 1 build-bench/xt-$run.out
    fi
  done
fi
# --- end of the emulated IBM XT ----------------------------------------------

exit "$status"
