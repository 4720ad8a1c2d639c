#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 60), starting from the kept inputs in
# fuzz/corpus/. A crash fails the run; its input is left in the printed
# directory: fix the fault and add the input to fuzz/corpus/<target>/.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)
CXX=clang++
export CXX
build build-fuzz fuzzers "the fuzzers" -G Ninja -DHDCPROBE_FUZZ=ON -DHDCPROBE_TESTS=OFF \
  -- -j "$jobs" --target fuzz_profile fuzz_probe fuzz_identify fuzz_archive fuzz_dos_probe
work=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-fuzz-XXXXXX")
root=$(pwd)
# dos_probe, the twin of probe, runs HDCPROBE.EXE on the emulated processor
# with the native run as its oracle, from the same kept inputs; it needs
# the DOS build (scripts/dos.sh).
targets="profile probe identify archive"
if [ -f build-dos/HDCPROBE.EXE ]; then
  targets="$targets dos_probe"
else
  echo "no build-dos/HDCPROBE.EXE: fuzz_dos_probe is skipped"
fi
for target in $targets; do
  corpus=$target timeout=10
  [ "$target" = dos_probe ] && corpus=probe timeout=30
  mkdir -p "$work/$target"
  echo "fuzzing $target for ${seconds}s"
  if ! (cd "$work" && "$root/build-fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout="$timeout" -print_final_stats=0 "$work/$target" "$root/fuzz/corpus/$corpus" >"$work/$target.log" 2>&1); then
    tail -40 "$work/$target.log" >&2
    echo "fuzz_$target found a fault; inputs and log are in $work" >&2
    exit 1
  fi
  tail -1 "$work/$target.log"
done
rm -rf "$work"
