#!/bin/sh
# Builds everything and runs every test: once as built, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; and the fuzzers for a
# bounded time (FUZZ_SECONDS each, default 60; 0 skips them). Also builds
# the program once with the Makefile generator from a fresh tree, the way
# a plain "cmake -S . -B build && cmake --build build" does. All but the
# DOS build run side by side. HDCPROBE.EXE
# is built first when Open Watcom is at hand (scripts/dos.sh), and its
# DOSBox tests run with the others; HDCPROBE_REQUIRE_DOS=1 makes a missing
# toolchain an error instead of a skip; with the DOS build, scripts/dist.sh
# packs dist/ twice and the two must be the same bytes. The tests on MAME's emulated IBM
# XT run in the first pass only; HDCPROBE_REQUIRE_MAME=1 makes a missing
# MAME their failure instead of a skip. The page is built first
# (scripts/web.sh), and its test in chromium runs in the first pass.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

# The page, which its test in the first pass loads into chromium.
sh scripts/web.sh
export HDCPROBE_REQUIRE_WEB=1

dos=0
sh scripts/dos.sh || dos=$?
if [ "$dos" = 3 ]; then
  if [ -n "$HDCPROBE_REQUIRE_DOS" ]; then
    say "error: HDCPROBE_REQUIRE_DOS is set, but there is no Open Watcom to build HDCPROBE.EXE with"
    exit 1
  fi
  say "no Open Watcom: HDCPROBE.EXE is not built and its DOSBox tests are skipped"
elif [ "$dos" != 0 ]; then
  exit "$dos"
fi
if [ "$dos" = 0 ] && [ -f $dos_build/HDCPROBE.IMG ]; then
  # What a person carries to the XT, from two builds of one commit: the
  # same bytes. The first is the build above; without its stamp,
  # scripts/dist.sh builds again.
  first=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-dist-XXXXXX")
  quietly python3 dos/package.py $dos_build "$first" build-web/page
  sums=$(cat "$first/SHA256SUMS")
  rm -rf "$first"
  rm -f $dos_build/.built-dos
  sh scripts/dist.sh
  if [ "$(cat dist/SHA256SUMS)" != "$sums" ]; then
    say "scripts/dist.sh: two runs on one commit gave different zips"
    exit 1
  fi
fi

# The passes run side by side: the first shows its output as it comes,
# the sanitizer pass, the fresh builds and the fuzzers each write a log,
# shown once all are done.
logs=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-test-XXXXXX")
# beside NAME COMMAND...: runs COMMAND in the background, at a lower
# priority than the first pass, whose runs on the emulated XT are the
# longest part and want a core each; its status stays 1 unless it gets to
# the end.
beside() {
  _name=$1
  shift
  echo 1 >"$logs/$_name.status"
  {
    renice -n 10 -p "$(sh -c 'echo $PPID')" >/dev/null 2>&1 || true
    "$@" >"$logs/$_name.log" 2>&1
    echo 0 >"$logs/$_name.status"
  } &
}

sanitize_pass() {
  [ -f build-sanitize/CMakeCache.txt ] && quietly cmake -S . -B build-sanitize -DHDCPROBE_TESTS=ON -DHDCPROBE_SANITIZE=ON
  build build-sanitize tests "the tests under ASan and UBSan" -G Ninja -DHDCPROBE_TESTS=ON -DHDCPROBE_SANITIZE=ON -- -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --timeout 600
}

make_pass() {
  say "building with the Unix Makefiles generator in a fresh build-make ..."
  rm -rf build-make
  quietly cmake -S . -B build-make -G "Unix Makefiles" -DHDCPROBE_TESTS=OFF
  quietly cmake --build build-make -j "$jobs"
  build-make/hdcprobe --fast /NOPAUSE </dev/null >/dev/null
}

fresh_pass() {
  # The README's first command on a fresh tree: one line on standard error
  # while it builds, the report on standard output; then the report alone.
  if git -c safe.directory='*' rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    say "trying scripts/run.sh on a fresh copy of the tree ..."
    fresh=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-fresh-XXXXXX")
    git -c safe.directory='*' ls-files -z | xargs -0 cp -P --parents -t "$fresh" 2>/dev/null || true
    (cd "$fresh" && scripts/run.sh --fast /NOPAUSE </dev/null >first.out 2>first.err &&
      scripts/run.sh --fast /NOPAUSE </dev/null >second.out 2>second.err) || true
    if [ "$(cat "$fresh/first.err")" != "building hdcprobe (first run only) ..." ] || [ -s "$fresh/second.err" ] ||
       ! grep -q "Part 5 of 5" "$fresh/first.out" || ! cmp -s "$fresh/first.out" "$fresh/second.out"; then
      say "scripts/run.sh on a fresh tree: expected one build line, then the report alone; see $fresh"
      exit 1
    fi
    # From the folder of the user's dumps: their file names, their report file.
    caller=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-caller-XXXXXX")
    printf 'cpu = "v20"\n' >"$caller/v20.toml"
    (cd "$caller" && "$fresh/scripts/run.sh" --machine v20.toml --fast /FILE /NOPAUSE </dev/null >run.out 2>run.err) || true
    if [ -s "$caller/run.err" ] || [ ! -f "$caller/HDCPROBE.TXT" ] || [ -e "$fresh/HDCPROBE.TXT" ] ||
       ! grep -q "CPU type *= 8086/8088/80186/80188/V20/V30" "$caller/HDCPROBE.TXT"; then
      say "scripts/run.sh from another folder: expected the profile read there and HDCPROBE.TXT written there; see $caller"
      exit 1
    fi
    rm -rf "$fresh" "$caller"
  else
    say "not a git checkout: scripts/run.sh on a fresh copy is not tried"
  fi
}

fuzz_pass() {
  if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
    sh scripts/fuzz.sh
  fi
}

# Options are set again each time: scripts/run.sh may have made the build
# without the tests.
first_pass() {
  [ -f build/CMakeCache.txt ] && quietly cmake -S . -B build -DHDCPROBE_TESTS=ON
  build build tests "the program and its tests" -G Ninja -DHDCPROBE_TESTS=ON -- -j "$jobs"
  ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
  # What each run on the emulated XT cost (the tests print it).
  grep -h -A 8 '^XT on MAME: ' build/Testing/Temporary/LastTest.log 2>/dev/null | grep -E '^(XT on MAME|Emulated|  )' >&2 || true
}

beside sanitize sanitize_pass
beside make make_pass
beside fresh fresh_pass
beside fuzz fuzz_pass
# Its output is shown as it comes.
echo 1 >"$logs/first.status"
{ first_pass; echo 0 >"$logs/first.status"; } &

wait
failed=""
for pass in first sanitize make fresh fuzz; do
  [ -f "$logs/$pass.log" ] && cat "$logs/$pass.log" >&2
  [ "$(cat "$logs/$pass.status")" = 0 ] || failed="$failed $pass"
done
rm -rf "$logs"
if [ -n "$failed" ]; then
  say "failed:$failed (their output is above)"
  exit 1
fi
