#!/bin/sh
# The folders include one another one way only: the probe reaches nothing
# of its providers or the host, and each host folder only those below it
# (sim < emulator, profiles < identify < app). A cycle here would make a
# folder impossible to understand, or to change, on its own.
cd "${1:-.}" || exit 1
probe=$(grep '^[a-z]' cmake/probe_folders.txt | tr '\n' ' ')
host="sim emulator profiles identify app"
# rank: the probe 0, dos 1 (its own provider), then the host in order; a
# folder may include one of lower rank or, within the probe, any other.
rank() {
  case " $probe " in *" $1 "*) echo 0; return ;; esac
  case $1 in
    dos) echo 1 ;; sim) echo 2 ;; emulator | profiles) echo 3 ;; identify) echo 4 ;; app) echo 5 ;;
    *) echo 9 ;;
  esac
}
status=0
for dir in $probe dos $host; do
  own=$(rank "$dir")
  for used in $(grep -ho '^#include "[a-z_]*/' "$dir"/*.cpp "$dir"/*.h 2>/dev/null | sed 's/#include "//; s#/$##' | sort -u); do
    [ "$used" = "$dir" ] && continue
    theirs=$(rank "$used")
    if [ "$theirs" -gt "$own" ] || { [ "$theirs" = "$own" ] && [ "$own" != 0 ]; }; then
      echo "$dir/ includes $used/: $(grep -ln "^#include \"$used/" "$dir"/*.cpp "$dir"/*.h | tr '\n' ' ')"
      status=1
    fi
  done
done
# machine/ is the bottom of the probe: the seam and the text type, which
# every other folder may use and which uses nothing of theirs.
above=$(grep -ho '^#include "[a-z_]*/' machine/*.cpp machine/*.h 2>/dev/null | sed 's/#include "//; s#/$##' | sort -u | grep -vx machine)
for used in $above; do
  echo "machine/ includes $used/: $(grep -ln "^#include \"$used/" machine/*.cpp machine/*.h | tr '\n' ' ')"
  status=1
done
# identify/ and emulator/ are reached through their entries alone; their
# other headers are the parts' own, for the folder's files only.
entries="identify/identify.h emulator/emulator.h emulator/dosprogram.h"
for header in identify/*.h emulator/*.h; do
  case " $entries " in *" $header "*) continue ;; esac
  users=$(grep -rl --exclude-dir='build*' --exclude-dir=.git --include='*.cpp' --include='*.h' "^#include \"$header\"" . | sed 's#^\./##' | grep -v "^${header%%/*}/")
  if [ -n "$users" ]; then
    echo "$header is internal to ${header%%/*}/, yet included by: $(echo $users)"
    status=1
  fi
done
exit $status
