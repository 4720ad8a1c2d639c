#!/bin/sh
# Builds hdcprobe and runs it; arguments go to the program, e.g.
#   scripts/run.sh                 the default machine, as on the bench
#   scripts/run.sh --fast /NOPAUSE the same without waiting
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake -S . -B build -G Ninja -DHDCPROBE_TESTS=OFF >/dev/null
cmake --build build --target hdcprobe >/dev/null
exec build/hdcprobe "$@"
