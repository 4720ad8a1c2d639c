#!/bin/sh
# Builds hdcprobe and runs it; arguments go to the program, e.g.
#   scripts/run.sh                 the default machine, as on the bench
#   scripts/run.sh --fast /NOPAUSE the same without waiting
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/deps.sh
build build hdcprobe hdcprobe -G Ninja -DHDCPROBE_TESTS=OFF -- --target hdcprobe
exec build/hdcprobe "$@"
