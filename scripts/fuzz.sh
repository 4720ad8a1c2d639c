#!/bin/sh
# Builds the libFuzzer targets with clang and runs them side by side, each
# for a bounded time (FUZZ_SECONDS, default 60), starting from the kept
# inputs in fuzz/corpus/. A crash fails the run; its input is left in the
# printed directory: fix the fault and add the input to
# fuzz/corpus/<target>/.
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
if [ -f $dos_build/HDCPROBE.EXE ]; then
  targets="$targets dos_probe"
else
  echo "no $dos_build/HDCPROBE.EXE: fuzz_dos_probe is skipped"
fi
echo "fuzzing $targets for ${seconds}s, side by side"
for target in $targets; do
  corpus=$target timeout=10
  [ "$target" = dos_probe ] && corpus=probe timeout=30
  mkdir -p "$work/$target"
  # Each in its own folder: a fuzzer writes its crash inputs where it runs.
  mkdir -p "$work/$target.run"
  { (cd "$work/$target.run" && "$root/build-fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout="$timeout" -print_final_stats=0 "$work/$target" "$root/fuzz/corpus/$corpus" >"$work/$target.log" 2>&1)
    echo $? >"$work/$target.status"; } &
done
wait
failed=0
for target in $targets; do
  if [ "$(cat "$work/$target.status")" != 0 ]; then
    tail -40 "$work/$target.log" >&2
    echo "fuzz_$target found a fault; its inputs and log are in $work ($target.run/, $target.log)" >&2
    failed=1
  else
    echo "fuzz_$target: $(tail -1 "$work/$target.log")"
  fi
done
[ "$failed" = 0 ] || exit 1
rm -rf "$work"
