#!/bin/sh
# The folders include one another one way only, downwards: each probe
# folder only those before it in cmake/probe_folders.txt (machine/ at the
# bottom includes nothing of theirs, run/ at the top may include them
# all), the providers (dos, sim) any of the probe's, and each host folder
# only those below it (sim < emulator, profiles < identify < app). An
# include that runs up would make a folder impossible to understand, or to
# change, on its own.
# Usage: include_arrows.sh [TREE]; names every include that runs up.
cd "${1:-.}" || exit 1
probe=$(grep '^[a-z]' cmake/probe_folders.txt | tr '\n' ' ')
host="sim emulator profiles identify app"
top=$(echo $probe | wc -w)
# rank: a probe folder its place in the list, from 1; then dos (its own
# provider) and the host in order; 99 a folder of neither.
rank() {
  n=0
  for folder in $probe; do
    n=$((n + 1))
    [ "$folder" = "$1" ] && { echo $n; return; }
  done
  case $1 in
    dos) echo $((top + 1)) ;; sim) echo $((top + 2)) ;; emulator | profiles) echo $((top + 3)) ;;
    identify) echo $((top + 4)) ;; app) echo $((top + 5)) ;;
    *) echo 99 ;;
  esac
}
status=0
for dir in $probe dos $host; do
  own=$(rank "$dir")
  for used in $(grep -ho '^#include "[a-z_]*/' "$dir"/*.cpp "$dir"/*.h 2>/dev/null | sed 's/#include "//; s#/$##' | sort -u); do
    [ "$used" = "$dir" ] && continue
    if [ "$(rank "$used")" -ge "$own" ]; then
      echo "$dir/ includes $used/, which is not below it: $(grep -ln "^#include \"$used/" "$dir"/*.cpp "$dir"/*.h | tr '\n' ' ')"
      status=1
    fi
  done
done
# identify/ and emulator/ are reached through their entries alone; their
# other headers are the parts' own, for the folder's files only (and for
# the page's stand-ins in web/wasm/, which take a part's place there).
entries="identify/identify.h emulator/emulator.h emulator/dosprogram.h"
for header in identify/*.h emulator/*.h; do
  case " $entries " in *" $header "*) continue ;; esac
  users=$(grep -rl --exclude-dir='build*' --exclude-dir=.git --include='*.cpp' --include='*.h' "^#include \"$header\"" . | sed 's#^\./##' | grep -v -e "^${header%%/*}/" -e "^web/wasm/")
  if [ -n "$users" ]; then
    echo "$header is internal to ${header%%/*}/, yet included by: $(echo $users)"
    status=1
  fi
done
# libarchive is archive.cpp's alone: the rest of identify/ takes members as
# names and bytes, and the page is built without the library.
users=$(grep -rl --exclude-dir='build*' --exclude-dir=.git --include='*.cpp' --include='*.h' '^#include <archive' . | sed 's#^\./##' | grep -vx identify/archive.cpp)
if [ -n "$users" ]; then
  echo "libarchive is identify/archive.cpp's alone, yet included by: $(echo $users)"
  status=1
fi
exit $status
