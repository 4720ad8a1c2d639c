#!/bin/sh
# Builds what a person carries to an XT into dist/: HDCPROBE.ZIP, a
# FreeDOS package of HDCPROBE.EXE; hdcprobe-VERSION-floppy.zip with the
# boot floppies (HDCPROBE.IMG, 360 KB, and HDCP720.IMG, HDCP1200.IMG,
# HDCP1440.IMG); README.TXT, which both hold; hdcprobe-web-VERSION.zip
# with the page; SHA256SUMS.
# Runs scripts/dos.sh and scripts/web.sh first (each keeps an up-to-date
# build), so it needs Open Watcom and mtools, and Emscripten, as they do. Every date inside is the last commit's, so two runs on one commit
# give the same bytes.
# Exit status: 0 written, 3 no Open Watcom or no mtools, else a failed
# build; whenever it fails, a dist/ of an earlier run is left as it was.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
# The new dist/ is made aside and put in place only once it is whole.
rm -rf dist.new
kept() {
  rm -rf dist.new
  [ ! -d dist ] || say "dist/ is left as it was, from an earlier run (its README.TXT names its version)"
}
trap 'status=$?; [ "$status" = 0 ] || kept; exit "$status"' EXIT
sh scripts/dos.sh
if [ ! -f $dos_build/HDCPROBE.IMG ]; then
  say "no $dos_build/HDCPROBE.IMG (mtools is not installed: apt-get install mtools), so no new dist/"
  exit 3
fi
sh scripts/web.sh
python3 dos/package.py $dos_build dist.new build-web/page >&2 || exit 1
rm -rf dist.old
[ ! -d dist ] || mv dist dist.old
mv dist.new dist
rm -rf dist.old
say "dist/: HDCPROBE.ZIP, hdcprobe-*-floppy.zip, hdcprobe-web-*.zip, README.TXT and SHA256SUMS"
