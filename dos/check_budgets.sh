#!/bin/sh
# The budgets of HDCPROBE.EXE, checked on every DOS build and printed:
# only 8088 instructions in the code that runs, at most 48 KB on disk, at
# most 128 KB of memory to run. Usage: check_budgets.sh FULL MAP PACKED
# FIRST, with wdis on PATH: FULL the program in one piece, MAP its map
# (the objects it names are read from the map's folder), PACKED the same
# program packed behind its first part, FIRST that part as nasm made it.
set -e
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
exe=$(absolute "$1") map=$(absolute "$2") packed=$(absolute "$3") unpacker=$(absolute "$4")
work=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-budgets-XXXXXX")
trap 'rm -rf "$work"' EXIT
bad=0

# mz EXE: reads its MZ header into headerBytes, fileSize, memory (PSP,
# load image and what the header asks for beyond it: data and stack) and
# entry (IP).
mz() {
  od -An -v -tu2 -j0 -N22 "$1" | tr -s ' ' '\n' | sed '/^$/d' >"$work/header"
  word() { sed -n "$1p" "$work/header"; }
  [ "$(word 1)" = 23117 ] || { echo "$1: not an MZ executable" >&2; exit 1; }
  last=$(word 2) pages=$(word 3) headerParagraphs=$(word 5) minExtra=$(word 6) entry=$(word 11)
  fileSize=$(wc -c <"$1")
  imageEnd=$((pages * 512))
  [ "$last" -ne 0 ] && imageEnd=$((imageEnd - 512 + last))
  headerBytes=$((headerParagraphs * 16))
  memory=$((256 + imageEnd - headerBytes + minExtra * 16))
}
mz "$exe"
# Watcom's small model never grows past one 64 KB data group, whatever
# the start-up code does with the memory it was given.
dataStart=$(awk '$1 == "DGROUP" { split($2, a, ":"); print a[1] }' "$map")
worstMemory=$((256 + 0x$dataStart * 16 + 65536))

# An opcode an 8088 does not have (after any prefix): 0Fh (286 and later
# two-byte opcodes), PUSHA/POPA, BOUND, PUSH and IMUL with an immediate,
# INS/OUTS, shifts and rotates by an immediate (C0h/C1h), ENTER/LEAVE.
not8088='^(0F|60|61|62|68|69|6A|6B|6C|6D|6E|6F|C0|C1|C8|C9)$'
prefixes='^(26|2E|36|3E|F0|F2|F3)$'

# The probe's own objects, disassembled by wdis, which tells their switch
# tables from their instructions.
command -v wdis >/dev/null || { echo "check_budgets.sh: wdis is not on PATH" >&2; exit 1; }
cd "$(dirname "$map")"
sed -n 's/^Module: \([^(]*\.obj\)(.*$/\1/p' "$map" >"$work/objects"
[ -s "$work/objects" ] || { echo "$map: names no objects" >&2; exit 1; }
ownBytes=0
while read -r obj; do
  wdis "$obj" >"$work/listing" || { echo "wdis failed on $obj" >&2; exit 1; }
  awk -v obj="$obj" -v bad8088="$not8088" -v prefix="$prefixes" '
    /^Segment: / { code = ($2 ~ /TEXT$/); next }
    code && /^[0-9A-F][0-9A-F][0-9A-F][0-9A-F]  [0-9A-F][0-9A-F]/ && index($0, "\t") > 0 {
      head = substr($0, 1, index($0, "\t") - 1)
      if (head !~ /^[0-9A-F]+  [0-9A-F ]+$/) next
      n = split(substr(head, 7), bytes, " ")
      i = 1
      while (i <= n && bytes[i] ~ prefix) i++
      if (bytes[i] ~ bad8088) {
        text = $0; gsub(/\t+/, " ", text)
        printf "%s: not an 8088 instruction: %s\n", obj, text >"/dev/stderr"
        bad = 1
      }
    }
    END { exit bad }' "$work/listing" || bad=1
  size=$(awk '/^Segment: / && $2 ~ /TEXT$/ { n += ("0x" $5) + 0 } END { print n + 0 }' "$work/listing")
  ownBytes=$((ownBytes + size))
done <"$work/objects"

# The library's start-up and helper code, in the EXE: from its first
# symbol to the end of the code, and the start-up stub at 0000h.
awk '
  function hex(s,   v, k) { s = tolower(s); v = 0; for (k = 1; k <= length(s); k++) v = v * 16 + index("0123456789abcdef", substr(s, k, 1)) - 1; return v }
  /^Module: / { lib = ($0 ~ /\.lib\(/); next }
  $2 == "CODE" && $1 == "BEGTEXT" { split($4, a, ":"); printf "%d %d\n", hex(a[1]) * 16 + hex(a[2]), hex(a[1]) * 16 + hex(a[2]) + hex($5) }
  $2 == "CODE" && $1 == "_TEXT" { split($4, a, ":"); codeEnd = hex(a[1]) * 16 + hex(a[2]) + hex($5) }
  /^0000:[0-9a-f][0-9a-f][0-9a-f][0-9a-f]/ {
    v = hex(substr($1, 6, 4))
    if (lib) libs[++n] = v
    else if (v > ownLast) ownLast = v
  }
  # The library follows the objects in the link; its start-up stub aside.
  END {
    for (k = 1; k <= n; k++) if (libs[k] > ownLast && (first == "" || libs[k] < first)) first = libs[k]
    if (first != "") printf "%d %d\n", first, codeEnd
  }' "$map" |
  while read -r start end; do
    [ "$end" -gt "$start" ] && echo "$((headerBytes + start)) $((headerBytes + end))"
  done >"$work/code"
libraryBytes=$(awk '{ n += $2 - $1 } END { print n + 0 }' "$work/code")

# Start-up code keeps its messages among its instructions: runs of eight or
# more printable characters, mostly letters, ending in a zero byte, are
# text, not code. Each stretch between them is disassembled on its own.
: >"$work/ranges"
while read -r start end; do
  od -An -v -tu1 -j"$start" -N"$((end - start))" "$exe" | tr -s ' ' '\n' | sed '/^$/d' |
    awk -v base="$start" -v end="$end" '
      function flush(upto) { if (upto > from) print from, upto }
      BEGIN { from = base; run = 0 }
      {
        pos = base + NR - 1; b = $1 + 0
        if (b == 0 && run >= 8 && letters * 10 >= run * 6) {
          flush(runStart); print "text", runStart, pos + 1; from = pos + 1
        }
        if ((b >= 32 && b <= 126) || b == 13 || b == 10) {
          if (run == 0) { runStart = pos; letters = 0 }
          run++
          if ((b >= 65 && b <= 90) || (b >= 97 && b <= 122) || b == 32) letters++
        } else run = 0
      }
      END { flush(end) }' >>"$work/ranges"
done <"$work/code"
skipped=$(awk '$1 == "text" { n += $3 - $2 } END { print n + 0 }' "$work/ranges")

# scan8088 FILE HEADER-BYTES: objdump's reading of each range "START END"
# of FILE on standard input; any instruction an 8088 does not have is named.
scan8088() {
  while read -r start end; do
    objdump -D -b binary -m i8086 --start-address="$start" --stop-address="$end" "$1"
  done | awk -F'\t' -v exe="$1" -v hdr="$2" -v bad8088="$not8088" -v prefix="$prefixes" '
    function hex(s,   v, k) { v = 0; for (k = 1; k <= length(s); k++) v = v * 16 + index("0123456789abcdef", substr(s, k, 1)) - 1; return v }
    NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ {
      n = split(toupper($2), bytes, " ")
      i = 1
      while (i <= n && bytes[i] ~ prefix) i++
      if (bytes[i] ~ bad8088) {
        addr = $1; gsub(/[ :]/, "", addr)
        printf "%s: not an 8088 instruction at image offset %05X: %s\n", exe, hex(addr) - hdr, $3 >"/dev/stderr"
        bad = 1
      }
    }
    END { exit bad }'
}
grep -v '^text' "$work/ranges" | scan8088 "$exe" "$headerBytes" || bad=1
fullSize=$fileSize fullMemory=$memory

# The packed program: the first part, which DOS loads, from its entry to
# its end as nasm made it (its fields before the entry are filled in):
# its code up to the offset in its second word, then its texts. The
# relocations and the packed data follow in the file; they are only read.
mz "$packed"
unpackerSize=$(wc -c <"$unpacker")
codeEnd=$(od -An -tu2 -j2 -N2 "$unpacker" | tr -d ' ')
loadSize=$((imageEnd - headerBytes))
if [ "$loadSize" != "$unpackerSize" ] ||
   ! cmp -s -i "$((headerBytes + entry)):$entry" -n "$((unpackerSize - entry))" "$packed" "$unpacker"; then
  echo "$packed: does not start with the first part $unpacker, alone in its load image" >&2
  bad=1
fi
echo "$((headerBytes + entry)) $((headerBytes + codeEnd))" | scan8088 "$packed" "$headerBytes" || bad=1
# The program runs where the unpacker put it, as far above the load
# segment as it needs more memory than in one piece.
worstMemory=$((worstMemory + memory - fullMemory))

name=$(basename "$exe")
echo "$name: $fullSize bytes on disk (at most 49152); only 8088 instructions in its $ownBytes bytes of own code and $libraryBytes of library code ($skipped bytes of text among them skipped)"
echo "HDCPROBE.EXE: $fileSize bytes on disk, $name packed (at most 49152); DOS loads its first part of $loadSize bytes; only 8088 instructions in the $((codeEnd - entry)) bytes of its code"
echo "HDCPROBE.EXE: $memory bytes of memory to run, PSP included (at most 131072; $name: $fullMemory); $worstMemory with a full 64 KB data group"
[ "$fullSize" -le 49152 ] || { echo "$exe: larger than 48 KB" >&2; bad=1; }
[ "$fileSize" -le 49152 ] || { echo "$packed: larger than 48 KB" >&2; bad=1; }
[ "$memory" -le 131072 ] || { echo "$packed: needs more than 128 KB of memory" >&2; bad=1; }
[ "$worstMemory" -le 131072 ] || { echo "$packed: could grow past 128 KB of memory" >&2; bad=1; }
[ "$bad" -eq 0 ] || exit 1
