#!/bin/sh
# Builds what a person carries to an XT into dist/: HDCPROBE.ZIP, a
# FreeDOS package of HDCPROBE.EXE; hdcprobe-VERSION-floppy.zip with the
# boot floppy HDCPROBE.IMG; README.TXT, which both hold; SHA256SUMS.
# Runs scripts/dos.sh first (which keeps an up-to-date build), so it needs
# Open Watcom and mtools as that does. Every date inside is the last commit's, so two runs on one commit
# give the same bytes.
# Exit status: 0 written, 3 no Open Watcom or no mtools, else a failed
# build; whenever it fails, there is no dist/.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
# A dist/ of an earlier build is gone before anything can fail, and the
# new one appears whole or not at all.
rm -rf dist dist.new
sh scripts/dos.sh
if [ ! -f $dos_build/HDCPROBE.IMG ]; then
  say "no $dos_build/HDCPROBE.IMG (mtools is not installed: apt-get install mtools), so no dist/"
  exit 3
fi
if ! python3 dos/package.py $dos_build dist.new >&2; then
  rm -rf dist.new
  exit 1
fi
mv dist.new dist
say "dist/: HDCPROBE.ZIP, hdcprobe-*-floppy.zip, README.TXT and SHA256SUMS"
