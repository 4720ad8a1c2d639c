#!/bin/sh
# tests/include_arrows.sh passes the tree as it is, and catches an include
# planted where it runs up or sideways: one per row, in a copy of the
# folders. Usage: include_arrows_test.sh TREE
tree=$(cd "${1:-.}" && pwd) || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-arrows-XXXXXX")
trap 'rm -rf "$work"' EXIT
folders="$(grep '^[a-z]' "$tree/cmake/probe_folders.txt" | tr '\n' ' ') dos sim emulator profiles identify app"
fresh() {
  rm -rf "$work/tree" && mkdir -p "$work/tree/cmake"
  cp "$tree/cmake/probe_folders.txt" "$work/tree/cmake/"
  for f in $folders; do cp -R "$tree/$f" "$work/tree/$f"; done
}
fresh
sh "$tree/tests/include_arrows.sh" "$work/tree" || { echo "the tree as it is fails the check"; exit 1; }
status=0
# file that gets the include, the header it includes
while read -r file header; do
  fresh
  printf '#include "%s"\n' "$header" >>"$work/tree/$file"
  out=$(sh "$tree/tests/include_arrows.sh" "$work/tree")
  if [ $? -eq 0 ] || ! echo "$out" | grep -q "^${file%%/*}/ includes ${header%%/*}/.*$file"; then
    echo "not caught: $file including $header (said: $out)"
    status=1
  fi
done <<'ROWS'
machine/text.cpp report/format.h
report/writer.cpp measure/crc32.h
measure/crc32.cpp run/driver.h
motherboard/biosCheck.cpp controller/expansionRom.h
controller/expansionRom.cpp disktest/int13Check.h
disktest/int0dCheck.cpp run/switches.h
run/driver.cpp dos/dos.h
sim/pc.cpp emulator/emulator.h
emulator/dos.cpp profiles/profile.h
identify/judge.cpp app/options.h
ROWS
exit $status
