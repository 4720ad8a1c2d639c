#!/bin/sh
# scripts/bench.sh [--check] [--no-xt] [--no-web] [BENCHMARK-OPTIONS...]
#
# Builds the benchmarks in an optimised build (build-bench) and runs them
# (options go to Google Benchmark, e.g. --benchmark_filter=crc), then runs
# HDCPROBE.EXE on the emulated IBM XT (scripts/xt.sh, three runs side by
# side on the project's boot floppy, then three on a common one made here
# and the Turbo XT pair on two more layouts of it, then three on MS-DOS
# 2.00's floppy, then on each floppy the same program
# in one piece, build-dos/HDCONE.EXE, as DOS loaded it before it had a
# small first part; --no-xt leaves them out), and
# before those the page (scripts/web.sh) in chromium beside the native
# program on the same two ROMs (bench/page.mjs; --no-web leaves it out). Prints
# every figure with what it measures and, where it has one, its target.
# Exit status: 0 when it has measured; with --check, 1 when a target is
# missed; else a failed build or run.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
check= xt=1 web=1
for arg do
  shift
  case $arg in
    --check) check=--check ;;
    --no-xt) xt= ;;
    --no-web) web= ;;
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

if [ -n "$web" ]; then
  sh scripts/web.sh
  echo
  echo "The page (docs/web.md) in chromium, headless, and the native program, on xt/roms/'s two ROMs:"
  node bench/page.mjs build-bench/hdcprobe build-web/page . xt/roms/pcxtbios-3.1.bin xt/roms/ide_xt-v2.0.0b3.bin
fi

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
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
within() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }' && echo 1 || echo 0; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }

echo
echo "HDCPROBE.EXE on the emulated IBM XT (MAME's 5160: 8088 at 4.77 MHz, CGA, a 360 KB DOS floppy):"
work=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A common floppy, as a new user makes one: FreeDOS, then about 150 KB of
# other files, then HDCPROBE.EXE, so that the report file's clusters lie
# past them all, far from the directory and the FAT.
if [ -f $dos_build/HDCPROBE.IMG ]; then
  export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
  mkdir "$work/common"
  mcopy -i $dos_build/HDCPROBE.IMG ::CONFIG.SYS ::AUTOEXEC.BAT "$work/common/"
  # common IMAGE FILLER-BYTES: the common floppy with a filler of that size.
  common() {
    head -c "$2" /dev/zero | tr '\0' 'F' > "$work/common/FILLER.DAT"
    quietly mformat -C -i "$work/$1" -f 360 -B xt/freedos/BOOT.BIN ::
    quietly mcopy -i "$work/$1" xt/freedos/KERNEL.SYS xt/freedos/COMMAND.COM "$work/common/CONFIG.SYS" \
      "$work/common/AUTOEXEC.BAT" "$work/common/FILLER.DAT" $dos_build/HDCPROBE.EXE ::
  }
  # With the filler 1 KB shorter and 1 KB longer the report starts a
  # cluster nearer and further: the Turbo XT /FILE figures are the median
  # of the three (see below).
  common common-short.img 152576
  common common-long.img 154624
  common common.img 153600
  # the same with the program in one piece, in the same place
  if [ -f $dos_build/HDCONE.EXE ]; then
    cp $dos_build/HDCONE.EXE "$work/common/HDCPROBE.EXE"
    quietly mformat -C -i "$work/common-one.img" -f 360 -B xt/freedos/BOOT.BIN ::
    quietly mcopy -i "$work/common-one.img" xt/freedos/KERNEL.SYS xt/freedos/COMMAND.COM "$work/common/CONFIG.SYS" \
      "$work/common/AUTOEXEC.BAT" "$work/common/FILLER.DAT" "$work/common/HDCPROBE.EXE" ::
  fi
fi
glabios="--bios xt/roms/GLABIOS_0.2.6_8X.ROM --card xtide"
turbo="--bios xt/roms/pcxtbios-3.1.bin --card rom --option-rom xt/roms/standin-25920437.bin --card xtide --rom-at D000"
# xt RUN OPTIONS...: one run of scripts/xt.sh into $work/RUN, in the background.
xt() {
  run=$1
  shift
  { scripts/xt.sh --out "$work/$run" "$@" > "$work/$run.log" 2>&1; echo $? > "$work/$run.status"; } &
}
# Three or four at a time: MAME takes a core each.
# shellcheck disable=SC2086
{ xt glabios $glabios; xt turbo $turbo; xt turbo-nofile $turbo -- /NOPAUSE; wait; }
if [ -f "$work/common.img" ]; then
  # shellcheck disable=SC2086
  { xt common-glabios --floppy "$work/common.img" $glabios; xt common-turbo --floppy "$work/common.img" $turbo
    xt common-turbo-nofile --floppy "$work/common.img" $turbo -- /NOPAUSE; wait; }
  # shellcheck disable=SC2086
  { xt common-short-turbo --floppy "$work/common-short.img" $turbo
    xt common-short-turbo-nofile --floppy "$work/common-short.img" $turbo -- /NOPAUSE
    xt common-long-turbo --floppy "$work/common-long.img" $turbo
    xt common-long-turbo-nofile --floppy "$work/common-long.img" $turbo -- /NOPAUSE; wait; }
fi
# shellcheck disable=SC2086
{ xt msdos2-glabios --dos msdos2 $glabios; xt msdos2-turbo --dos msdos2 $turbo; xt msdos2-turbo-nofile --dos msdos2 $turbo -- /NOPAUSE; wait; }
# The program in one piece, the figures' before, on the same three floppies.
if [ -f $dos_build/HDCONE.EXE ]; then
  # shellcheck disable=SC2086
  { xt one-glabios --program $dos_build/HDCONE.EXE $glabios
    [ ! -f "$work/common-one.img" ] || xt one-common-glabios --floppy "$work/common-one.img" $glabios
    xt one-msdos2-glabios --dos msdos2 --program $dos_build/HDCONE.EXE $glabios; wait; }
fi
for run in glabios turbo turbo-nofile common-glabios common-turbo common-turbo-nofile common-short-turbo \
           common-short-turbo-nofile common-long-turbo common-long-turbo-nofile msdos2-glabios msdos2-turbo \
           msdos2-turbo-nofile one-glabios one-common-glabios one-msdos2-glabios; do
  [ -f "$work/$run.status" ] || continue
  case $(cat "$work/$run.status") in
    0) ;;
    3) figure "the emulated XT" "not measured: $(tail -1 "$work/$run.log")"; exit 0 ;;
    *) tail -3 "$work/$run.log" >&2; exit 1 ;;
  esac
done
# writes RUN: the floppy writes of the run, as scripts/xt.sh counted them.
writes() {
  awk '/floppy writes/ { sub(/^ *floppy writes +/, ""); sub(/ \(and.*/, ""); print; exit }' "$work/$1/times.txt"
}

# aimed WHAT SECONDS [TARGET]: a time, against its target when it has one.
aimed() {
  if [ -n "$3" ]; then figure "$1" "$2 s" "at most $3 s" "$(within "$2" "$3")"; else figure "$1" "$2 s"; fi
}

# own RUN: the program's own run, from its banner to its end, outside its
# 3-second wait (the unpacking before the banner is counted in its load).
own() {
  minus "$(minus "$(seconds "$1" run)" "$(minus "$(seconds "$1" "Enter to banner")" "$(seconds "$1" "DOS loading HDCPROBE.EXE")")")" \
    "$(seconds "$1" wait)"
}
# after RUN: the program's own run from Part 1 to its end.
after() {
  minus "$(awk -v a="$(seconds "$1" "DOS loading HDCPROBE.EXE")" -v b="$(seconds "$1" run)" 'BEGIN { printf "%.3f", a + b }')" \
    "$(seconds "$1" "Enter to Part 1")"
}
# loading RUN WHAT [BANNER-TARGET PART1-TARGET [AFTER]]: what a person at
# the prompt waits for; beside it the program in one piece, where it ran
# (one-RUN), and PART1-TARGET "one" for no later than that one. Its run
# from Part 1 to the end must be the same within 0.1 s, unless AFTER is
# "moved": there the report lands past the program, as far as its file
# is long.
loading() {
  load=$(seconds "$1" "DOS loading HDCPROBE.EXE") banner=$(seconds "$1" "Enter to banner") part1=$(seconds "$1" "Enter to Part 1")
  one= part1Target=$4
  if [ -f "$work/one-$1/times.txt" ]; then
    one=one-$1
    [ "$part1Target" != one ] || part1Target=$(seconds "$one" "Enter to Part 1")
  fi
  [ "$part1Target" != one ] || part1Target=
  figure "$2: DOS loading HDCPROBE.EXE (its first part)" "$load s"
  figure "  its hand-over to the banner" "$(minus "$banner" "$load") s"
  aimed "  Enter to banner" "$banner" "$3"
  aimed "  Enter to Part 1" "$part1" "$part1Target"
  [ -n "$one" ] || return 0
  figure "  in one piece: DOS loading, Enter to banner, to Part 1" \
    "$(seconds "$one" "DOS loading HDCPROBE.EXE") s, $(seconds "$one" "Enter to banner") s, $(seconds "$one" "Enter to Part 1") s"
  ran=$(after "$1") ranOne=$(after "$one")
  moved=$(minus "$ran" "$ranOne")
  moved=${moved#-}
  if [ "${5:-}" = moved ]; then
    figure "  from Part 1 to the end, in two parts and in one (the report elsewhere)" "$ran s, $ranOne s"
  else
    figure "  from Part 1 to the end, in two parts and in one" "$ran s, $ranOne s" "at most 0.1 s apart" \
      "$(within "$moved" 0.1)"
  fi
}
# floppy NAME PREFIX [GLABIOS-TARGET COST-TARGET WITH-TARGET WITHOUT-TARGET
#        BANNER-TARGET PART1-TARGET AFTER]: the figures of one floppy; the
# targets of the runs' own times are those of the program in one piece,
# 0.3 s added.
floppy() {
  echo " $1:"
  loading "${2}glabios" "GLaBIOS" "$7" "$8" "${9:-}"
  loading "${2}turbo" "Turbo XT"
  outside=$(own "${2}glabios")
  aimed "GLaBIOS, XUB at C8000h (sections 1-3): banner on, outside wait" "$outside" "$3"
  figure "  its floppy writes" "$(writes "${2}glabios")"
  with=$(own "${2}turbo") without=$(own "${2}turbo-nofile")
  cost=$(minus "$with" "$without")
  if [ -f "$work/${2}short-turbo/times.txt" ]; then
    # the floppy in three layouts: each figure, and the median against the target
    withShort=$(own "${2}short-turbo") withLong=$(own "${2}long-turbo")
    costShort=$(minus "$withShort" "$(own "${2}short-turbo-nofile")")
    costLong=$(minus "$withLong" "$(own "${2}long-turbo-nofile")")
    aimed "Turbo XT, XUB at D0000h (sections 1-5): what /FILE costs, median" \
      "$(median "$costShort" "$cost" "$costLong")" "$4"
    figure "  filler 1 KB shorter, as it is, 1 KB longer" "$costShort s, $cost s, $costLong s"
    aimed "  banner on, outside the wait, with /FILE, median" "$(median "$withShort" "$with" "$withLong")" "$5"
    figure "  filler 1 KB shorter, as it is, 1 KB longer" "$withShort s, $with s, $withLong s"
  else
    aimed "Turbo XT, XUB at D0000h (sections 1-5): what /FILE costs" "$cost" "$4"
    aimed "  banner on, outside the wait, with /FILE" "$with" "$5"
  fi
  aimed "  the same without /FILE" "$without" "$6"
  figure "  its floppy writes" "$(writes "${2}turbo")"
  for part in 1 2 3 4 5; do
    figure "  section $part with /FILE, without" "$(seconds "${2}turbo" "Part $part of 5") s, $(seconds "${2}turbo-nofile" "Part $part of 5") s"
  done
}
echo " /FILE /NOPAUSE, emulated seconds; Enter is the batch line before the program's shown; the"
echo " /FILE cost is the run's time from its banner, outside its 3-second wait, with /FILE /NOPAUSE"
echo " less that of the same run with /NOPAUSE."
floppy "the project's boot floppy, $dos_build/HDCPROBE.IMG" "" 2.43 2.0 14.90 13.02
s1=$(seconds glabios "before Part 1")
figure "  GLaBIOS: start, 3-second wait, /FILE notice, file created" "$s1 s"
figure "  GLaBIOS: section 1 (processor)" "$(seconds glabios "Part 1 of 5") s"
s2=$(seconds glabios "Part 2 of 5")
figure "  GLaBIOS: section 2 (BIOS: sum, CRC-32 of 8 KB)" "$s2 s" "at most 0.45 s" "$(within "$s2" 0.45)"
s3=$(seconds glabios "Part 3 of 5")
figure "  GLaBIOS: section 3 (option ROM, XUB), closing the file" "$s3 s" "at most 1.2 s" "$(within "$s3" 1.2)"
if [ -f "$work/common-glabios.status" ]; then
  floppy "a common floppy: FreeDOS, a 150 KB file, then HDCPROBE.EXE" common- 3.24 3.8 16.70 13.02 2.0 5.5 moved
  echo "  The Turbo XT run's /FILE figures on this floppy are the median over the filler 1 KB"
  echo "  shorter, as it is, and 1 KB longer: the report starts just past the program, so a"
  echo "  cluster more of program moves it a cluster on, and where its first 4-sector write"
  echo "  crosses a track's end the lone last sector waits almost a turn (0.2 s), and the rest"
  echo "  of section 5 shifts in whole turns. One build measured 3.31 to 4.04 s for what /FILE"
  echo "  costs over fillers 2 KB shorter to 2 KB longer, 4.04 s as it is and 3.69 s 1 KB"
  echo "  shorter, after the program grew from 30 to 31 clusters; the median holds the"
  echo "  program's own work, not where it landed."
fi
# Its own disk driver, not IBM's: no target for what /FILE costs; the
# others no worse than the program's in one piece (its own runs 0.3 s).
floppy "MS-DOS 2.00's floppy (scripts/xt.sh --dos msdos2), laid out as the project's" msdos2- 2.87 "" 16.79 13.10 3.0 one
[ -z "$check" ] || exit "$missed"
exit 0
