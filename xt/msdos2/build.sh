#!/bin/sh
# build.sh [IMAGE]: builds IMAGE (default MSDOS2.IMG beside this script), a 360 KB boot floppy
# with the MS-DOS 2.00 kernel and shell (msdos/) over the free DOS BIOS layer in src/ (IO.SYS and
# the boot sector, nasm). Needs nasm and mtools. Every file on it is dated 1983-03-08 12:00, so
# two builds match byte for byte.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/MSDOS2.IMG}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
# mtools would date the files by it instead
unset SOURCE_DATE_EPOCH
(cd "$here/src" && nasm -o "$work/IO.SYS" bios/dosbios.asm && nasm -o "$work/boot.bin" boot/boot.asm)
printf 'FILES=20\r\nBUFFERS=20\r\n' > "$work/CONFIG.SYS"
cp "$here/msdos/MSDOS.SYS" "$here/msdos/COMMAND.COM" "$work/"
touch -d '1983-03-08 12:00' "$work/IO.SYS" "$work/CONFIG.SYS" "$work/MSDOS.SYS" "$work/COMMAND.COM"
rm -f "$out"
mformat -C -f 360 -N 0 -i "$out" ::
dd if="$work/boot.bin" of="$out" conv=notrunc status=none
# IO.SYS and MSDOS.SYS first and contiguous, as the boot sector loads IO.SYS from the first data sectors
mcopy -m -i "$out" "$work/IO.SYS" ::IO.SYS
mcopy -m -i "$out" "$work/MSDOS.SYS" ::MSDOS.SYS
mcopy -m -i "$out" "$work/COMMAND.COM" ::COMMAND.COM
mcopy -m -i "$out" "$work/CONFIG.SYS" ::CONFIG.SYS
mattrib -i "$out" +s +h +r ::IO.SYS ::MSDOS.SYS
