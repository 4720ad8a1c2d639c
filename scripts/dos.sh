#!/bin/sh
# Builds HDCPROBE.EXE, the probe for DOS, into build-dos/ with Open Watcom
# v2: the installation named by $WATCOM when it is set, else the one in
# ${XDG_CACHE_HOME:-$HOME/.cache}/hdcprobe/open-watcom, else an archive
# ../shared/toolchains/open-watcom-*.tar.xz beside the clone (as CI keeps
# one), unpacked once there. Without any, it says where to get one. A
# build that no source is newer than is kept.
# Exit status: 0 built, 3 no toolchain (the DOS build is skipped), else a
# failed build or check.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
root=$(pwd)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/hdcprobe/open-watcom
find_watcom() {
  if [ -n "$WATCOM" ]; then
    if [ -x "$WATCOM/binl64/wpp" ]; then return 0; fi
    echo "WATCOM=$WATCOM holds no binl64/wpp: not an Open Watcom v2 installation for Linux" >&2
    return 1
  fi
  if [ -x "$cache/binl64/wpp" ]; then
    WATCOM=$cache
    return 0
  fi
  archive=$(ls "$root"/../shared/toolchains/open-watcom-*.tar.xz 2>/dev/null | head -1)
  [ -n "$archive" ] || return 1
  say "unpacking $(basename "$archive") into $(dirname "$cache") ..."
  mkdir -p "$(dirname "$cache")"
  # Unpacked aside and moved in whole, so a run beside this one never
  # sees half a toolchain.
  tmp=$(mktemp -d "$(dirname "$cache")/unpack-XXXXXX")
  tar -C "$tmp" -xJf "$archive"
  if [ ! -x "$cache/binl64/wpp" ]; then
    rm -rf "$cache"
    mv "$tmp/open-watcom" "$cache" || true
  fi
  rm -rf "$tmp"
  WATCOM=$cache
  [ -x "$WATCOM/binl64/wpp" ]
}

if ! find_watcom; then
  cat >&2 <<END
Open Watcom v2 not found, so the DOS build is skipped. It is free: from the
Releases of github.com/open-watcom/open-watcom-v2, take ow-snapshot.tar.gz of
the Current-build release (every host and target, DOS 16-bit among them) and
unpack it where this script looks,
  mkdir -p $cache && tar -C $cache -xzf ow-snapshot.tar.gz
or anywhere else and set WATCOM to that folder (the one holding binl64/).
END
  exit 3
fi
export WATCOM
export PATH="$WATCOM/binl64:$PATH" INCLUDE="$WATCOM/h"

# A build folder made with another toolchain is started afresh.
if [ -f $dos_build/CMakeCache.txt ] && ! grep -qF "=$WATCOM/binl64/wcl" $dos_build/CMakeCache.txt; then
  rm -rf $dos_build
fi
# Every file on the floppy is dated by the last commit (mtools takes
# SOURCE_DATE_EPOCH), so that one commit always gives the same image.
if [ -z "$SOURCE_DATE_EPOCH" ]; then
  SOURCE_DATE_EPOCH=$(git -c safe.directory='*' log -1 --format=%ct 2>/dev/null || true)
fi
[ -n "$SOURCE_DATE_EPOCH" ] && export SOURCE_DATE_EPOCH TZ=UTC0
# Stamped with the time the build started, as scripts/common.sh's build
# does, and holding that date: a new commit dates the floppy's files anew.
# Without mtools there is no floppy to look for.
stamp=$dos_build/.built-dos
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${SOURCE_DATE_EPOCH:-}" ] && [ -f $dos_build/HDCPROBE.EXE ] &&
   { [ -f $dos_build/HDCP1440.IMG ] || ! command -v mformat >/dev/null 2>&1; } &&
   [ -z "$(find cmake $(probe_folders) dos tests/dos xt/freedos scripts/dos.sh scripts/common.sh -newer "$stamp" 2>/dev/null |
           head -n 1)" ]; then
  say "$dos_build/HDCPROBE.EXE is up to date"
  exit 0
fi
rm -f "$stamp"
mkdir -p $dos_build
echo "${SOURCE_DATE_EPOCH:-}" > "$stamp.new"
say "building $dos_build/HDCPROBE.EXE ..."
quietly cmake -S dos -B $dos_build -G Ninja -DCMAKE_SYSTEM_NAME=DOS -DCMAKE_SYSTEM_PROCESSOR=I86 \
  -DCMAKE_CXX_COMPILER=wcl -DCMAKE_BUILD_TYPE=Release
# The Watcom rules record no header dependencies: build from clean. The
# budget figures are the one part of the output worth showing.
log=$(mktemp "${TMPDIR:-/tmp}/hdcprobe-dos-XXXXXX")
if ! cmake --build $dos_build --clean-first >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
grep -E '^HDC(PROBE|FULL).EXE: ' "$log" >&2 || true
rm -f "$log"

# The boot floppies for an XT: FreeDOS disks (boot sector, kernel and
# shell from xt/freedos/) with HDCPROBE.EXE, which AUTOEXEC.BAT runs with
# /FILE, so the report lands on the floppy; one for each drive an XT may
# have: HDCPROBE.IMG 360 KB (5.25" DD), HDCP720.IMG 720 KB (3.5" DD),
# HDCP1200.IMG 1.2 MB (5.25" HD), HDCP1440.IMG 1.44 MB (3.5" HD), the same
# files on each. mtools writes them: no root, no loop mount. Without
# mtools only the floppies are left out.
if ! command -v mformat >/dev/null 2>&1 || ! command -v mcopy >/dev/null 2>&1; then
  say "mtools is not installed (apt-get install mtools): the floppy images are not written"
  mv "$stamp.new" "$stamp"
  exit 0
fi
floppy=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-floppy-XXXXXX")
crlf() { sed 's/$/\r/' > "$floppy/$1"; }
crlf CONFIG.SYS <<'END'
SWITCHES=/N
FILES=20
BUFFERS=20
; No stack switchers: they would hook INT 08h-0Eh, and the report would
; show DOS's INT 0Dh vector instead of the disk controller's.
STACKS=0,0
SHELL=A:\COMMAND.COM A:\ /E:512 /P
END
crlf AUTOEXEC.BAT <dos/AUTOEXEC.BAT
# The README.TXT that the packages hold (dos/README.TXT, as dos/package.py
# writes it), and the licences of what the floppy carries, so that a copy
# of the floppy keeps them.
version=$(sed -n 's/^set(HDCPROBE_VERSION \([0-9.]*\))/\1/p' cmake/version.cmake)
sed "s/@VERSION@/$version/g" dos/README.TXT | crlf README.TXT
crlf LICENSE.TXT <LICENSE
crlf COPYING.TXT <xt/freedos/COPYING
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
# The clusters next to the FAT and the root directory are left free for
# HDCPROBE.TXT: DOS gives a new file the lowest free clusters, and every
# commit of the report writes the file, the FAT and the directory, so the
# head then moves a cylinder or two, not the width of the programs.
head -c 16384 /dev/zero >"$floppy/HOLE"
# NAME KB: mformat writes the BPB of that format (sectors a track, media
# byte, cluster, root directory and FAT sizes) over FreeDOS's boot sector,
# whose code reads the geometry from it.
image() {
  img=$floppy/$1
  quietly mformat -C -i "$img" -f "$2" -B xt/freedos/BOOT.BIN -v HDCPROBE -N 48444350 ::
  quietly mcopy -i "$img" "$floppy/HOLE" xt/freedos/KERNEL.SYS xt/freedos/COMMAND.COM "$floppy/CONFIG.SYS" \
    "$floppy/AUTOEXEC.BAT" $dos_build/HDCPROBE.EXE "$floppy/README.TXT" "$floppy/LICENSE.TXT" "$floppy/COPYING.TXT" ::
  quietly mdel -i "$img" ::HOLE
  mv "$img" $dos_build/$1
}
image HDCPROBE.IMG 360
image HDCP720.IMG 720
image HDCP1200.IMG 1200
image HDCP1440.IMG 1440
rm -rf "$floppy"
mv "$stamp.new" "$stamp"
say "FreeDOS boot floppies with HDCPROBE.EXE in $dos_build/: HDCPROBE.IMG, HDCP720.IMG, HDCP1200.IMG, HDCP1440.IMG"
