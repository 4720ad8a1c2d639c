#!/bin/sh
# Builds hdcprobe in the clone and runs it in the caller's directory, so
# that file names on the command line and HDCPROBE.TXT are the caller's;
# arguments go to the program, e.g.
#   scripts/run.sh                 the default machine, as on the bench
#   scripts/run.sh --fast /NOPAUSE the same without waiting
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
(
  cd "$root"
  . scripts/common.sh
  sh scripts/deps.sh
  build build hdcprobe hdcprobe -G Ninja -DHDCPROBE_TESTS=OFF -- --target hdcprobe
)
exec "$root/build/hdcprobe" "$@"
