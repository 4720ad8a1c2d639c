#!/bin/sh
# scripts/bench.sh [--check] [--no-xt] [BENCHMARK-OPTIONS...]
#
# Builds the benchmarks in an optimised build (build-bench) and runs them
# (options go to Google Benchmark, e.g. --benchmark_filter=crc), then runs
# HDCPROBE.EXE on the emulated IBM XT (scripts/xt.sh, three runs side by
# side; --no-xt leaves them out). Prints every figure with what it
# measures and, where it has one, its target.
# Exit status: 0 when it has measured; with --check, 1 when a target is
# missed; else a failed build or run.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
check= xt=1
for arg do
  shift
  case $arg in
    --check) check=--check ;;
    --no-xt) xt= ;;
    *) set -- "$@" "$arg" ;;
  esac
done
sh scripts/deps.sh libbenchmark-dev
jobs=$(nproc 2>/dev/null || echo 2)
# HDCPROBE.EXE for the emulated runs; without the DOS toolchain (status 3)
# those are left out.
dos_status=0
quietly sh scripts/dos.sh || dos_status=$?
[ "$dos_status" = 0 ] || [ "$dos_status" = 3 ] || exit "$dos_status"
build build-bench bench "the benchmarks" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHDCPROBE_BENCH=ON -DHDCPROBE_TESTS=OFF \
  -- -j "$jobs" --target hdcprobe_bench
status=0
build-bench/hdcprobe_bench --check "$@" || status=$?
[ "$status" -le 1 ] || exit "$status"
missed=$status

[ -n "$xt" ] || { [ -z "$check" ] || exit "$missed"; exit 0; }

colour=
[ -t 1 ] && [ -n "${TERM:-}" ] && [ "$TERM" != dumb ] && [ -z "${NO_COLOR:-}" ] && colour=1
# figure WHAT VALUE [TARGET MET]: one line, as the benchmark program prints its own.
figure() {
  line=$(printf '  %-62s %s' "$1" "$2")
  if [ $# -ge 4 ]; then
    if [ "$4" = 1 ]; then verdict=met code=32; else verdict=MISSED code=31; missed=1; fi
    if [ -n "$colour" ]; then
      line=$(printf '%s   (target %s: \033[%sm%s\033[0m)' "$line" "$3" "$code" "$verdict")
    else
      line="$line   (target $3: $verdict)"
    fi
  fi
  printf '%s\n' "$line"
}
# seconds RUN KEY: a time from scripts/xt.sh's times.txt: "run" (the whole
# run), "wait" (its 3-second wait), or a section ("Part 2 of 5").
seconds() {
  awk -v key="$2" '
    key == "run" && /HDCPROBE.EXE ran/ { for (i = 1; i <= NF; i++) if ($i == "ran") print $(i + 1); exit }
    key == "wait" && /3-second wait/ { match($0, /wait [0-9.]+/); print substr($0, RSTART + 5, RLENGTH - 5); exit }
    index($0, "  " key " ") == 1 { split(substr($0, length(key) + 3), w, " "); print w[1]; exit }' "$work/$1/times.txt"
}
within() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }' && echo 1 || echo 0; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }

echo
echo "HDCPROBE.EXE on the emulated IBM XT (MAME's 5160: 8088 at 4.77 MHz, CGA, FreeDOS on a 360 KB floppy):"
work=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
turbo="--bios xt/roms/pcxtbios-3.1.bin --card rom --option-rom xt/roms/standin-25920437.bin --card xtide --rom-at D000"
# shellcheck disable=SC2086
{ scripts/xt.sh --out "$work/glabios" > "$work/glabios.log" 2>&1; echo $? > "$work/glabios.status"; } &
# shellcheck disable=SC2086
{ scripts/xt.sh $turbo --out "$work/turbo" > "$work/turbo.log" 2>&1; echo $? > "$work/turbo.status"; } &
# shellcheck disable=SC2086
{ scripts/xt.sh $turbo --out "$work/turbo-nofile" -- /NOPAUSE > "$work/turbo-nofile.log" 2>&1
  echo $? > "$work/turbo-nofile.status"; } &
wait
for run in glabios turbo turbo-nofile; do
  case $(cat "$work/$run.status") in
    0) ;;
    3) figure "the emulated XT" "not measured: $(tail -1 "$work/$run.log")"; exit 0 ;;
    *) tail -3 "$work/$run.log" >&2; exit 1 ;;
  esac
done

echo " GLaBIOS, the XTIDE Universal BIOS at C8000h (sections 1 to 3), /FILE /NOPAUSE:"
total=$(seconds glabios run) wait=$(seconds glabios wait)
outside=$(minus "$total" "$wait")
figure "whole run outside its 3-second wait" "$outside s" "at most 3.0 s" "$(within "$outside" 3.0)"
s1=$(seconds glabios "before Part 1")
figure "  start, banner, 3-second wait, /FILE notice, file created" "$s1 s"
figure "  section 1 (processor), then the commit before section 2" "$(seconds glabios "Part 1 of 5") s"
s2=$(seconds glabios "Part 2 of 5")
figure "  section 2 (BIOS: sum, CRC-32 of 8 KB), then the commit" "$s2 s" "at most 0.45 s" "$(within "$s2" 0.45)"
s3=$(seconds glabios "Part 3 of 5")
figure "  section 3 (option ROM: sum, CRC-32, XUB), closing the file" "$s3 s" "at most 1.2 s" "$(within "$s3" 1.2)"

echo " Turbo XT BIOS, a catalogued ROM at C8000h, the XTIDE Universal BIOS at D0000h (sections 1 to 5):"
with=$(minus "$(seconds turbo run)" "$(seconds turbo wait)")
without=$(minus "$(seconds turbo-nofile run)" "$(seconds turbo-nofile wait)")
cost=$(minus "$with" "$without")
figure "/FILE /NOPAUSE against /NOPAUSE, each outside its wait" "$with s against $without s"
figure "  what /FILE costs (notice, file, commits, close)" "$cost s" "at most 2.0 s" "$(within "$cost" 2.0)"
for part in 1 2 3 4 5; do
  figure "  section $part with /FILE, without" "$(seconds turbo "Part $part of 5") s, $(seconds turbo-nofile "Part $part of 5") s"
done
[ -z "$check" ] || exit "$missed"
exit 0
