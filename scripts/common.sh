# Shared by the scripts (sourced): they say on standard error what they
# are doing, and the tools' own output is shown only when a step fails.

say() { echo "$*" >&2; }

# The probe's folders (cmake/probe_folders.txt), on one line.
probe_folders() { grep '^[a-z]' cmake/probe_folders.txt | tr '\n' ' '; }

# The DOS build's folder (scripts/dos.sh); CMake's HDCPROBE_DOS_BUILD
# names the same.
dos_build=build-dos

# quietly COMMAND...: runs it with its output held back; on failure shows
# that output on standard error and fails with the command's status.
quietly() {
  _log=$(mktemp "${TMPDIR:-/tmp}/hdcprobe-log-XXXXXX")
  _status=0
  "$@" >"$_log" 2>&1 || _status=$?
  [ "$_status" = 0 ] || cat "$_log" >&2
  rm -f "$_log"
  return "$_status"
}

# build DIR NAME WHAT [CMAKE-OPTIONS...] [-- BUILD-OPTIONS...]: configures
# DIR with the options when it has no cache yet, and builds it. Says
# "building WHAT ..." first, unless no source is newer than the last
# successful build of this NAME in DIR.
build() {
  _dir=$1 _stamp=$1/.built-$2 _what=$3
  shift 3
  _configure=""
  while [ $# -gt 0 ] && [ "$1" != -- ]; do _configure="$_configure $1"; shift; done
  [ $# -gt 0 ] && shift
  if [ ! -f "$_dir/CMakeCache.txt" ]; then
    say "building $_what (first run only) ..."
  elif [ ! -e "$_stamp" ] || [ -n "$(find CMakeLists.txt cmake $(probe_folders) dos app sim emulator profiles identify \
                                      tests fuzz bench -newer "$_stamp" 2>/dev/null | head -n 1)" ]; then
    say "building $_what ..."
  fi
  if [ ! -f "$_dir/CMakeCache.txt" ]; then
    # shellcheck disable=SC2086
    quietly cmake -S . -B "$_dir" $_configure
  fi
  # Stamped with the time the build started: a source changed while it
  # ran counts as newer next time.
  touch "$_stamp.new"
  quietly cmake --build "$_dir" "$@"
  mv "$_stamp.new" "$_stamp"
}
