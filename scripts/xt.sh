#!/bin/bash
# scripts/xt.sh [--bios FILE] [--card xtide|ibm-hdc|rom|fault]
#               [--option-rom FILE] [--rom-at SEG]
#               [--fail FN=ST | --fail FN@CYL=ST | --hang FN | --hang FN@CYL]...
#               [--hook 0D|0A|none]
#               [--disk IMAGE | --chs C,H,S] [--dos freedos|msdos2]
#               [--floppy-size 360|720 | --floppy IMAGE] [--write-protect]
#               [--floppy-free BYTES] [--program EXE] [--place WHERE]
#               [--out DIR] [-- DOS-SWITCHES...]
#
# Boots a DOS floppy with HDCPROBE.EXE (build-dos/HDCPROBE.IMG unless told
# otherwise) on MAME's IBM 5160 (an 8088 at 4.77 MHz, 640 KB, CGA, the XT
# floppy controller), headless, and runs HDCPROBE with DOS-SWITCHES
# (default /FILE /NOPAUSE), one key in its input.
#
#   --bios FILE        motherboard BIOS, ending at FFFFFh (up to 128 KB: of
#                      one over 64 KB the last 64 KB, at F0000h; default
#                      xt/roms/pcxtbios-3.1.bin, the Turbo XT BIOS)
#   --card CARD        a card in the XT, with the --option-rom and --rom-at
#                      that follow it; give it again for a second card:
#                        xtide    MAME's XT-IDE, which drives the disk; its
#                                 EEPROM holds the XTIDE Universal BIOS
#                                 (default xt/roms/ide_xt-v2.0.0b3.bin) at
#                                 C000 to FC00 in steps of 0400 (default C800)
#                        ibm-hdc  MAME's IBM Fixed Disk Adapter, which drives
#                                 the disk; its ROM (no default) is at C800
#                        rom      a ROM-only card (16 KB socket) at C800,
#                                 CC00, D000, D400, D800 or DC00
#                        fault    the fault card (xt/faultcard/fault.asm,
#                                 assembled with nasm) on the ROM-only card,
#                                 after a catalogued controller's stand-in
#                                 (or alone: --hook below): drives 80h and
#                                 81h of --chs's geometry, healthy, their
#                                 sectors zeros, until DOS starts the
#                                 program; then the faults below
#                      without any --card: the rom card with
#                      xt/roms/standin-25920437.bin (a catalogued
#                      controller's ROM, no code) at C800 and the xtide
#                      card at D000, so that the report has all five parts
#   --option-rom FILE  the card's ROM
#   --rom-at SEG       where the card puts it (hex segment)
#   --fail FN=ST       with --card fault: every INT 13h call of function FN
#                      on drive 80h or 81h answers status ST (both hex, ST
#                      not 00; for 00 that includes the resets between tests)
#   --fail FN@CYL=ST   only seeks (0C) or reads (02) at cylinder CYL (decimal)
#   --hang FN, --hang FN@CYL   such a call never returns (interrupts on)
#                      --fail and --hang repeat; the first that matches counts
#   --hook VECTOR      with --card fault: the vector its ROM points at its
#                      handler: 0D (IRQ 5; the default, its ROM at CA000h
#                      behind the stand-in), 0A (IRQ 2) or none (a card its
#                      BIOS polls); with 0A or none its ROM is alone at
#                      C8000h, 8 KB, with the CRC-32 of a catalogued ROM
#                      that does the same: B5ABDBF7 (Western Digital, on
#                      IRQ 2) or E9A9E92D (Seagate ST11M/11R BIOS 1.7)
#   --disk IMAGE       raw disk image (512-byte sectors, cylinder, head,
#                      sector order) for the disk card's drive 0, at most
#                      what the geometry holds; the run works on a copy
#   --chs C,H,S        that drive's geometry (default 306,4,17); without
#                      --disk the drive is blank
#   --dos DOS          the boot floppy's DOS: freedos (default; the floppy
#                      build-dos/HDCPROBE.IMG) or msdos2 (MS-DOS 2.00 from
#                      xt/msdos2/, made with build-dos/HDCPROBE.EXE at each
#                      run); with --floppy, the DOS on that floppy (msdos2
#                      for any DOS before 3.3, which has no @ECHO)
#   --floppy-size KB   the DOS build's FreeDOS floppy of that size: 360
#                      (default, build-dos/HDCPROBE.IMG, in a 5.25" drive)
#                      or 720 (build-dos/HDCP720.IMG, in a 3.5" double-
#                      density drive)
#   --floppy IMAGE     another DOS boot floppy with HDCPROBE.EXE on it, in
#                      a 3.5" drive if it is a 720 KB image, else a 5.25"
#                      one (the XT's controller reads neither 1.2 MB nor
#                      1.44 MB floppies); the
#                      run works on a copy
#   --write-protect    the floppy write-protected (as root, MAME then runs
#                      as the user nobody)
#   --floppy-free BYTES  the floppy filled so that BYTES (rounded up to
#                      whole clusters) stay free for the report
#   --program EXE      the program put on the floppy as HDCPROBE.EXE
#                      instead of the DOS build's (build-dos/HDCONE.EXE is
#                      the same program in one piece, as DOS loaded it
#                      whole before it had a small first part)
#   --place WHERE      where the program lies and how the batch file starts
#                      it: root (A:\HDCPROBE.EXE, the default), renamed
#                      (A:\PROBE.EXE, started as PROBE), drive-b (alone on a
#                      second floppy in drive B:, started as B:HDCPROBE from
#                      A:), path (in A:\BIN, which PATH names), subdir (in
#                      A:\TOOLS, the current directory then, where the
#                      report lands)
#   --out DIR          where the results go (default xt-out in the current
#                      directory); a previous run's files there are
#                      removed first, any others are kept
#
# Prints the program's lines as they finally stand on the XT's screen (in
# colour on a terminal), then the emulated time of the run and of each
# section, DOS's load of it and the times from Enter (the batch line
# before it) to its banner and to Part 1, and the floppy writes the run
# made (INT 13h calls and sectors).
# DIR holds screen.txt, screen-colour.txt, HDCPROBE.TXT (read back from the
# floppy), final.txt (the whole last screen) and screen.png (its picture),
# the cells, times.txt, floppy.txt (every floppy call from RAM: time,
# function, AL, CX, DX), mame.log and, with --card fault, faultcard.rom
# (the card's socket image as built, for hdcprobe --option-rom). Exit
# status: 0 the program ran to its end with exit code 0, 1 it did not (one
# line says why), 2 a bad option or file, 3 a tool is missing.
# Limits: XT_SECONDS emulated seconds (default 300), XT_WALL seconds of
# wall time (default 600). XT_STOP=MARKER+SECONDS switches the XT off that
# long after a screen text shows (markers part1 to part5, and step1 to
# step10 for section 5's steps, e.g. part5+1, as when a hung machine is
# switched off): DOS never closes HDCPROBE.TXT, and
# DIR gets what the floppy holds then; the exit status is 0 when the
# machine was switched off as asked. A run stopped so, or at the emulated
# limit, prints its lines as they stand then, writes screen.txt and
# times.txt, and says last why it stopped. Every option and file is
# checked before a previous run's files in DIR are removed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
me=xt.sh
fail() { echo "$me: $*" >&2; exit 2; }

bios=$here/xt/roms/pcxtbios-3.1.bin
disk= chs=306,4,17 out=xt-out floppy= size= dos=freedos protect= free= hook= program= place=root
cards=() roms=() ats=() faults=()
# FN=ST, FN@CYL=ST (fail) or FN, FN@CYL (hang), as hdcprobe's --fail reads
# them: KIND:FN:ST:CYL for xt/lib/faultcard.py, CYL - for every call.
fault() {
  local kind=$1 value=$2 re='^([0-9A-Fa-f]{1,2})(@([0-9]{1,4}))?'
  if [ "$kind" = fail ]; then
    [[ $value =~ $re=([0-9A-Fa-f]{1,2})$ ]] && (( 16#${BASH_REMATCH[4]} != 0 )) &&
      { [ -z "${BASH_REMATCH[3]}" ] || (( 10#${BASH_REMATCH[3]} <= 1023 )); } ||
      fail "--fail '$value': not FN=ST or FN@CYL=ST (FN and ST hex, ST not 00, CYL decimal 0-1023)"
  else
    [[ $value =~ $re$ ]] && { [ -z "${BASH_REMATCH[3]}" ] || (( 10#${BASH_REMATCH[3]} <= 1023 )); } ||
      fail "--hang '$value': not FN or FN@CYL (FN hex, CYL decimal 0-1023)"
  fi
  local fn=$((16#${BASH_REMATCH[1]})) cyl=${BASH_REMATCH[3]:+$((10#${BASH_REMATCH[3]}))}
  if [ -n "$cyl" ] && [ "$fn" != 2 ] && [ "$fn" != 12 ]; then
    fail "--$kind '$value': a cylinder applies only to seeks (0C) and reads (02)"
  fi
  faults+=("$kind:$(printf %02X "$fn"):${BASH_REMATCH[4]:-00}:${cyl:--}")
}
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    --write-protect) protect=1; shift ;;
    --bios|--card|--option-rom|--rom-at|--disk|--chs|--dos|--floppy|--floppy-size|--floppy-free|--out|--fail|--hang|--hook|--program|--place)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case $1 in
        --bios) bios=$2 ;;
        --card)
          case $2 in xtide|ibm-hdc|rom|fault) ;; *) fail "--card is xtide, ibm-hdc, rom or fault, not '$2'" ;; esac
          cards+=("$2"); roms+=(""); ats+=("") ;;
        --option-rom|--rom-at)
          if [ ${#cards[@]} = 0 ]; then cards+=(xtide); roms+=(""); ats+=(""); fi
          i=$((${#cards[@]} - 1))
          if [ "$1" = --option-rom ]; then roms[$i]=$2; else ats[$i]=${2^^}; fi ;;
        --disk) disk=$2 ;;
        --chs) chs=$2 ;;
        --dos)
          case $2 in freedos|msdos2) ;; *) fail "--dos is freedos or msdos2, not '$2'" ;; esac
          dos=$2 ;;
        --floppy) floppy=$2 ;;
        --floppy-size)
          case $2 in 360|720) size=$2 ;; *) fail "--floppy-size is 360 or 720, not '$2'" ;; esac ;;
        --floppy-free)
          [[ $2 =~ ^[0-9]{1,9}$ ]] || fail "--floppy-free is a number of bytes, not '$2'"
          free=$((10#$2)) ;;
        --out) out=$2 ;;
        --program) program=$2 ;;
        --place)
          case $2 in root|renamed|drive-b|path|subdir) ;; *) fail "--place is root, renamed, drive-b, path or subdir, not '$2'" ;; esac
          place=$2 ;;
        --fail|--hang) fault "${1#--}" "$2" ;;
        --hook)
          case $2 in 0D|0d) hook=0D ;; 0A|0a) hook=0A ;; none) hook=none ;;
            *) fail "--hook is 0D, 0A or none, not '$2'" ;; esac ;;
      esac
      shift 2 ;;
    --) shift; break ;;
    -*) fail "unknown option $1 (see $me --help)" ;;
    *) break ;;
  esac
done
switches=${*:-/FILE /NOPAUSE}
if [ -n "${XT_STOP:-}" ] && ! [[ $XT_STOP =~ ^(part[1-5]|step([1-9]|10))\+[0-9]+(\.[0-9]+)?$ ]]; then
  fail "XT_STOP is a marker (part1 to part5, step1 to step10), + and seconds, such as part5+1; not '$XT_STOP'"
fi
for name in XT_SECONDS XT_WALL; do
  if [ -n "${!name:-}" ] && ! [[ ${!name} =~ ^[0-9]+$ && $((10#${!name})) -gt 0 ]]; then
    fail "$name is a whole number of seconds, not '${!name}'"
  fi
done
[ ${#cards[@]} = 0 ] && { cards=(rom xtide); roms=("$here/xt/roms/standin-25920437.bin" ""); ats=("" D000); }
faultcard=
for c in "${cards[@]}"; do [ "$c" = fault ] && faultcard=1; done
if [ ${#faults[@]} -gt 0 ] && [ -z "$faultcard" ]; then fail "--fail and --hang need --card fault"; fi
if [ -n "$hook" ] && [ -z "$faultcard" ]; then fail "--hook needs --card fault"; fi

# --- the tools --------------------------------------------------------------
mame=${XT_MAME:-$(command -v mame || true)}
[ -n "$mame" ] || { [ -x /usr/games/mame ] && mame=/usr/games/mame; }
missing=
need() { echo "$me: $1 is not installed (apt-get install $2)" >&2; missing=1; }
[ -n "$mame" ] && [ -x "$mame" ] || need mame "mame mame-tools mtools"
command -v chdman >/dev/null || need "chdman (mame-tools)" "mame mame-tools mtools"
command -v mcopy >/dev/null || need "mcopy (mtools)" "mame mame-tools mtools"
command -v python3 >/dev/null || need python3 python3
# nasm assembles the fault card and MS-DOS 2.00's BIOS layer
if [ -n "$faultcard" ] || { [ -z "$floppy" ] && [ "$dos" = msdos2 ]; }; then command -v nasm >/dev/null || need nasm nasm; fi
[ -z "$protect" ] || [ "$(id -u)" != 0 ] || command -v setpriv >/dev/null || need "setpriv (util-linux)" util-linux
[ -z "$missing" ] || exit 3

# --- what goes in -----------------------------------------------------------
# A file to be read, or one line saying what it is instead.
need_file() {  # OPTION PATH
  if [ -d "$2" ]; then fail "$1 $2: a folder, not a file"
  elif [ -p "$2" ]; then fail "$1 $2: a FIFO (a named pipe); xt.sh reads ROMs and disks from regular files"
  elif [ -e "$2" ] && [ ! -f "$2" ]; then fail "$1 $2: not a regular file"
  elif [ ! -e "$2" ]; then fail "$1 $2: no such file"
  elif [ ! -r "$2" ]; then fail "$1 $2: cannot be read"
  fi
}
need_file --bios "$bios"
[ -z "$program" ] || need_file --program "$program"
if [ -e "$out" ] && [ ! -d "$out" ]; then fail "--out $out: not a folder"; fi
if ! made=$(mkdir -p -- "$out" 2>&1); then fail "--out $out: cannot make the folder: ${made##*: }"; fi
[ -w "$out" ] || fail "--out $out: cannot write there"
[[ $chs =~ ^([0-9]+),([0-9]+),([0-9]+)$ ]] || fail "--chs is C,H,S in decimal, not '$chs'"
cyl=$((10#${BASH_REMATCH[1]})) heads=$((10#${BASH_REMATCH[2]})) sectors=$((10#${BASH_REMATCH[3]}))
(( cyl >= 1 && cyl <= 1024 && heads >= 1 && heads <= 16 && sectors >= 1 && sectors <= 63 )) ||
  fail "--chs $chs: cylinders 1-1024, heads 1-16, sectors 1-63"
capacity=$((cyl * heads * sectors * 512))
if [ -n "$disk" ]; then
  need_file --disk "$disk"
  # as hdcprobe --disk-image takes an image
  size=$(stat -L -c %s "$disk")
  (( size > 0 )) || fail "--disk $disk: the file is empty"
  (( size % 512 == 0 )) || fail "--disk $disk: $size bytes is not a whole number of 512-byte sectors"
  (( size <= capacity )) || fail "--disk $disk: $size bytes, more than $chs holds ($capacity)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/hdcprobe-xt-XXXXXX")
trap 'rm -rf "$work"' EXIT

romargs=(--bios "$bios") slots=() dips=() diskcard= romcard=
for i in "${!cards[@]}"; do
  card=${cards[$i]} rom=${roms[$i]} at=${ats[$i]}
  if [ -n "$at" ]; then
    [[ $at =~ ^[0-9A-F]{1,4}$ ]] || fail "--rom-at is a hex segment such as C800, not '$at'"
    seg=$((16#$at))
  fi
  case $card in
    xtide|ibm-hdc)
      [ -z "$diskcard" ] || fail "one disk card only (xtide or ibm-hdc)"
      diskcard=$card ;;
    rom|fault)
      [ -z "$romcard" ] || fail "one ROM-only card only (rom or fault)"
      romcard=1 ;;
  esac
  case $card in
    xtide)
      rom=${rom:-$here/xt/roms/ide_xt-v2.0.0b3.bin} seg=${at:+$seg}; seg=${seg:-$((0xC800))}
      (( seg >= 0xC000 && seg <= 0xFC00 && seg % 0x400 == 0 )) || fail "--rom-at $at: the XT-IDE takes C000 to FC00 in steps of 0400"
      romargs+=(--xtide "$rom"); slots+=(-isa4 xtide)
      dips+=("<port tag=\":isa4:xtide:BIOS_BASE\" type=\"DIPSWITCH\" mask=\"15\" defvalue=\"2\" value=\"$(( (seg - 0xC000) / 0x400 ))\" />")
      # IRQ 5, as the card comes
      dips+=("<port tag=\":isa4:xtide:IRQ\" type=\"DIPSWITCH\" mask=\"7\" defvalue=\"5\" value=\"5\" />") ;;
    ibm-hdc)
      [ -n "$rom" ] || fail "--card ibm-hdc needs --option-rom (its ROM: no open one exists)"
      [ -z "$at" ] || [ "$seg" = $((0xC800)) ] || fail "--rom-at $at: the IBM Fixed Disk Adapter's ROM is at C800"
      romargs+=(--hdc "$rom"); slots+=(-isa4 hdc) ;;
    rom|fault)
      if [ "$card" = fault ]; then
        [ -z "$rom" ] || fail "--card fault takes no --option-rom: its ROM is built from xt/faultcard/fault.asm"
        rom=$work/faultcard.rom
        if ! nasm -f bin -o "$work/fault.bin" "$here/xt/faultcard/fault.asm" > "$work/nasm.log" 2>&1; then
          echo "$me: nasm could not assemble xt/faultcard/fault.asm: $(head -1 "$work/nasm.log")" >&2
          exit 1
        fi
        standin=("$here/xt/roms/standin-25920437.bin")
        [ "${hook:-0D}" = 0D ] || standin=()
        python3 "$here/xt/lib/faultcard.py" "$work/fault.bin" "$rom" "$cyl,$heads,$sectors" "${hook:-0D}" \
          "${standin[@]}" "${faults[@]}"
      fi
      [ -n "$rom" ] || fail "--card rom needs --option-rom"
      seg=${at:+$seg}; seg=${seg:-$((0xC800))}
      (( seg >= 0xC800 && seg <= 0xDC00 && seg % 0x400 == 0 )) || fail "--rom-at $at: the ROM card takes C800, CC00, D000, D400, D800 or DC00"
      romargs+=(--rom "$rom"); slots+=(-isa5 lba_enhancer)
      dips+=("<port tag=\":isa5:lba_enhancer:ROM_ADDRESS\" type=\"CONFIG\" mask=\"7\" defvalue=\"0\" value=\"$(( (seg - 0xC800) / 0x400 ))\" />") ;;
  esac
  need_file --option-rom "$rom"
done
if [ -z "$diskcard" ] && [ -n "$disk" ]; then fail "--disk needs a disk card (xtide or ibm-hdc)"; fi
# MAME's XT has the IBM Fixed Disk Adapter in that slot unless told otherwise
[ -n "$diskcard" ] || slots+=(-isa4 "")

# The floppy as given, or the one of the DOS build: FreeDOS's, or
# MS-DOS 2.00's made here with the build's HDCPROBE.EXE.
img=$floppy built=build-dos/HDCPROBE.IMG
[ "$size" != 720 ] || built=build-dos/HDCP720.IMG
if [ -n "$size" ] && [ -n "$floppy" ]; then fail "--floppy-size picks one of the build's floppies; --floppy's size is its own"; fi
if [ "$dos" = msdos2 ] && [ -z "$floppy" ]; then
  [ "${size:-360}" = 360 ] || fail "--floppy-size $size: the MS-DOS 2.00 floppy is a 360 KB one"
  built=build-dos/HDCPROBE.EXE
fi
[ -n "$floppy" ] || img=$here/$built
[ -n "$floppy" ] || [ "$dos" = freedos ] || [ -z "$program" ] || img=$program
export MTOOLS_SKIP_CHECK=1
drive=525dd
if [ -n "$floppy" ]; then
  need_file --floppy "$floppy"
  if ! said=$(mdir -i "$floppy" :: 2>&1 >/dev/null); then
    fail "--floppy $floppy: not a DOS floppy (mtools: $(echo "$said" | head -1))"
  fi
  mdir -i "$floppy" ::HDCPROBE.EXE >/dev/null 2>&1 || fail "--floppy $floppy: no HDCPROBE.EXE on it"
  case $(stat -L -c %s "$floppy") in
    737280) drive=35dd ;;
    1228800|1474560) fail "--floppy $floppy: a high-density floppy, which the XT's floppy controller cannot read" ;;
  esac
fi
[ "$size" != 720 ] || drive=35dd
if [ ! -f "$img" ]; then
  status=0
  sh "$here/scripts/dos.sh" || status=$?
  [ "$status" = 0 ] || { [ "$status" = 3 ] && echo "$me: no $built, and no Open Watcom to build it" >&2; exit 3; }
  [ -f "$img" ] || { echo "$me: scripts/dos.sh wrote no $built" >&2; exit 3; }
fi

# --- the machine ------------------------------------------------------------
# (everything is checked here before a previous run's files go, below)
python3 "$here/xt/lib/roms.py" "$work/roms" "${romargs[@]}" > "$work/roms.txt"

mkdir -p "$work/cfg"
{
  echo '<?xml version="1.0"?>'
  echo '<mameconfig version="10"><system name="ibm5160"><input>'
  printf '%s\n' "${dips[@]}"
  echo '</input></system></mameconfig>'
} > "$work/cfg/ibm5160.cfg"

disks=()
if [ -n "$diskcard" ]; then
  if [ -n "$disk" ]; then
    cp "$disk" "$work/disk.raw"
    truncate -s "$capacity" "$work/disk.raw"
    set -- -i "$work/disk.raw"
  else
    set --
  fi
  # uncompressed, so that the drive is writable
  if ! chdman createhd "$@" -o "$work/hd.chd" -chs "$cyl,$heads,$sectors" -ss 512 -c none > "$work/chdman.log" 2>&1; then
    echo "$me: chdman could not make the disk: $(tail -1 "$work/chdman.log")" >&2
    exit 1
  fi
  disks=(-hard1 "$work/hd.chd")
fi

# The floppy, its AUTOEXEC.BAT replaced: markers around the run, and one
# key in its input for the /FILE notice (once the input has ended every
# key wait returns at once).
if [ -n "$floppy" ] || [ "$dos" = freedos ]; then
  cp "$img" "$work/floppy.img"
else
  if ! sh "$here/xt/msdos2/build.sh" "$work/floppy.img" > "$work/msdos2.log" 2>&1; then
    echo "$me: xt/msdos2/build.sh could not make the MS-DOS 2.00 floppy: $(head -1 "$work/msdos2.log")" >&2
    exit 1
  fi
  # as build-dos/HDCPROBE.IMG has it: the clusters past DOS's files left
  # for the report, the program after them
  head -c 16384 /dev/zero > "$work/HOLE"
  mcopy -i "$work/floppy.img" "$work/HOLE" ::
  mcopy -i "$work/floppy.img" "$img" ::HDCPROBE.EXE
  mdel -i "$work/floppy.img" ::HOLE
fi
if [ -n "$program" ] && [ -n "$floppy" ]; then
  mcopy -o -i "$work/floppy.img" "$program" ::HDCPROBE.EXE
elif [ -n "$program" ] && [ "$dos" = freedos ]; then
  # in the build's place for it: the 16 KB left free for the report (as
  # scripts/dos.sh leaves them) held while it is written
  mdel -i "$work/floppy.img" ::HDCPROBE.EXE
  head -c 16384 /dev/zero > "$work/HOLE"
  mcopy -i "$work/floppy.img" "$work/HOLE" ::
  mcopy -i "$work/floppy.img" "$program" ::HDCPROBE.EXE
  mdel -i "$work/floppy.img" ::HOLE
fi
# Where the program lies, and what the batch file does first and types.
first= typed=HDCPROBE keys=KEYS.TXT report=::HDCPROBE.TXT flop2=()
case $place in
  renamed) mren -i "$work/floppy.img" ::HDCPROBE.EXE ::PROBE.EXE; typed=PROBE ;;
  drive-b)
    mcopy -n -i "$work/floppy.img" ::HDCPROBE.EXE "$work/HDCPROBE.EXE"
    mdel -i "$work/floppy.img" ::HDCPROBE.EXE
    mformat -C -i "$work/floppy2.img" -f 360 ::
    mcopy -i "$work/floppy2.img" "$work/HDCPROBE.EXE" ::
    typed=B:HDCPROBE flop2=(-flop2 "$work/floppy2.img") ;;
  path)
    mmd -i "$work/floppy.img" ::BIN
    mmove -i "$work/floppy.img" ::HDCPROBE.EXE ::BIN/HDCPROBE.EXE
    first='PATH A:\BIN\r\n' ;;
  subdir)
    mmd -i "$work/floppy.img" ::TOOLS
    mmove -i "$work/floppy.img" ::HDCPROBE.EXE ::TOOLS/HDCPROBE.EXE
    first='CD \TOOLS\r\n' keys='\KEYS.TXT' report=::TOOLS/HDCPROBE.TXT ;;
esac
printf 'x' > "$work/KEYS.TXT"
# The program's exit code shows in the end marker. DOS before 3.3 has no
# @, and shows its ECHO OFF before the run's lines. With /FILE the batch is
# the boot floppy's own (dos/AUTOEXEC.BAT), so that a report file that
# cannot be created is followed by its run for the screen alone: each of
# its HDCPROBE lines gets the switches (less /FILE where it has none) and
# the key.
echo_off='@ECHO OFF'
[ "$dos" = freedos ] || echo_off='ECHO OFF'
{
  printf '%s\r\n%bECHO XTH-BEGIN\r\n' "$echo_off" "$first"
  if [[ " ${switches^^} " == *" /FILE "* ]]; then
    screen_only=
    for word in $switches; do [ "${word^^}" = /FILE ] || screen_only="$screen_only $word"; done
    while IFS= read -r line; do
      case ${line^^} in
        "@ECHO OFF") ;;
        "HDCPROBE /FILE") printf '%s %s < %s\r\n' "$typed" "$switches" "$keys" ;;
        HDCPROBE) printf '%s%s < %s\r\n' "$typed" "$screen_only" "$keys" ;;
        *) printf '%s\r\n' "$line" ;;
      esac
    done < "$here/dos/AUTOEXEC.BAT"
  else
    printf '%s %s < %s\r\n' "$typed" "$switches" "$keys"
  fi
  printf '%b' 'IF ERRORLEVEL 1 GOTO XTHFAIL\r\nECHO XTH-END\r\nGOTO XTHDONE\r\n' \
    ':XTHFAIL\r\nECHO XTH-END ERRORLEVEL 1\r\n:XTHDONE\r\n'
} > "$work/AUTOEXEC.BAT"
# DOS gives a new file the lowest free clusters. KEYS.TXT takes the first,
# as a key file made on the floppy would; a 15 KB file holds the next ones
# while AUTOEXEC.BAT is replaced, so that HDCPROBE.TXT lands just past
# KEYS.TXT, as it would on the floppy as it was.
head -c 15360 /dev/zero > "$work/HOLE"
mcopy -o -i "$work/floppy.img" "$work/KEYS.TXT" ::
mcopy -i "$work/floppy.img" "$work/HOLE" ::
mcopy -o -i "$work/floppy.img" "$work/AUTOEXEC.BAT" ::
mdel -i "$work/floppy.img" ::HOLE
if [ -n "$free" ]; then
  # what the floppy holds free with no report on it, less BYTES in whole
  # clusters, goes to a file that takes the lowest of them
  mdel -i "$work/floppy.img" ::HDCPROBE.TXT 2>/dev/null || true
  cluster=$(minfo -i "$work/floppy.img" :: | awk '/^cluster size:/ { print $3 * 512 }')
  now=$(mdir -i "$work/floppy.img" :: | awk '/bytes free/ { gsub(/[^0-9]/, ""); print }')
  (( free <= now )) || fail "--floppy-free $free: the floppy has $now bytes free"
  head -c $(( (now - free) / cluster * cluster )) /dev/zero > "$work/FILL.DAT"
  mcopy -i "$work/floppy.img" "$work/FILL.DAT" ::
fi

# MAME takes a floppy for write-protected when it cannot open the image
# for writing; root can open any, so MAME runs as nobody then, with the
# run's folder its own and the image root's.
watch=$here/xt/lib/watch.lua runas=()
if [ -n "$protect" ]; then
  chmod 444 "$work/floppy.img"
  if [ "$(id -u)" = 0 ]; then
    cp "$watch" "$work/watch.lua"
    watch=$work/watch.lua
    chown -R 65534:65534 "$work"
    chown 0:0 "$work/floppy.img"
    runas=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work")
    "${runas[@]}" test -w "$work" -a -r "$work/floppy.img" -a ! -w "$work/floppy.img" ||
      fail "--write-protect: MAME would run as nobody (uid 65534), who cannot reach $work; set TMPDIR to a folder it can"
  fi
fi

out=$(cd "$out" && pwd)
rm -f "$out"/{screen.txt,screen-colour.txt,screen.png,HDCPROBE.TXT,final.txt,times.txt,mame.log,roms.txt,faultcard.rom} \
      "$out"/{transcript,final,exit,program,after}.cells "$out"/{exit,timeline,status,floppy}.txt
cp "$work/roms.txt" "$out/"
[ -z "$faultcard" ] || cp "$work/faultcard.rom" "$out/"

limit=${XT_SECONDS:-300} wall=${XT_WALL:-600}
started=$(date +%s.%N)
status=0
# (its stderr aside too: bash reports the crash below as it happens)
{ ( cd "$work" && XT_OUT="$work" XT_LIMIT="$limit" XT_STOP="${XT_STOP:-}" timeout -k 5 "$wall" "${runas[@]}" "$mame" ibm5160 -rompath "$work/roms" \
    "${slots[@]}" -isa3:fdc_xt:fdc:0 "$drive" "${disks[@]}" -flop1 "$work/floppy.img" "${flop2[@]}" -video none -sound none -nothrottle \
    -skip_gameinfo -nvram_directory "$work/nvram" -cfg_directory "$work/cfg" -snapshot_directory "$work/snap" \
    -seconds_to_run $((limit + 30)) -autoboot_script "$watch" ) > "$out/mame.log" 2>&1; } 2>/dev/null || status=$?
elapsed=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "MAME exit status $status after $elapsed s of wall time" >> "$out/mame.log"

# MAME refuses a run when a ROM it needs is missing, each named in its log
refused=$(grep -E 'NOT FOUND|required files are missing' "$out/mame.log" | grep -v 'WRONG' || true)
if [ -n "$refused" ] && [ ! -f "$work/status.txt" ]; then
  grep -E 'NOT FOUND' "$out/mame.log" | sed "s/^/$me: MAME refused a ROM: /" >&2 || true
  grep -qE 'NOT FOUND' "$out/mame.log" || echo "$me: MAME refused the ROMs: $(echo "$refused" | head -1)" >&2
  exit 1
fi
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "$me: MAME ran past $wall s of wall time and was stopped (XT_WALL)" >&2
  exit 1
fi
# Debian's MAME 0.251 at times crashes in its Lua teardown once the
# machine has stopped (exit status 139); its images are written by then,
# so the watcher's files, not the status, tell how the run went.
if [ ! -f "$work/status.txt" ]; then
  echo "$me: MAME ended (status $status) before the run did; see $out/mame.log" >&2
  exit 1
fi
cp "$work"/{transcript,final}.cells "$work"/{timeline,status,floppy}.txt "$out"/
[ -f "$work/exit.cells" ] && cp "$work/exit.cells" "$work/exit.txt" "$out"/
mcopy -n -i "$work/floppy.img" "$report" "$out/HDCPROBE.TXT" 2>/dev/null || true

colour=
[ -t 1 ] && [ -z "${NO_COLOR:-}" ] && [ -n "${TERM:-}" ] && [ "$TERM" != dumb ] && colour=--color
python3 "$here/xt/lib/screen.py" "$out" $colour
# The final screen as a picture; without its font only the picture is missing.
python3 "$here/xt/lib/picture.py" "$out/final.cells" "$out/screen.png" || true
echo "MAME: $elapsed s of wall time"

# A stopped run says last why it stopped, and where its last screen is.
state=$(cat "$work/status.txt")
shown="the last screen is in $out/final.txt"
[ ! -f "$out/screen.png" ] || shown="$shown and $out/screen.png"
if [ "$state" = power-off ]; then
  echo "switched off at $XT_STOP, as XT_STOP asked; $shown"
  exit 0
fi
if [ "$state" = time-limit ]; then
  if ! grep -q '^batch-begin ' "$out/timeline.txt"; then
    why="and nothing booted: DOS never ran the floppy's AUTOEXEC.BAT"
  elif ! grep -q '^banner ' "$out/timeline.txt"; then
    why="and HDCPROBE never started"
  elif [ ! -f "$work/exit.txt" ]; then
    why="before HDCPROBE ended"
  else
    why="before the batch file ended"
  fi
  echo "$me: the emulated XT ran past its limit of $limit s (XT_SECONDS) $why; $shown" >&2
  exit 1
fi
if [ -n "${XT_STOP:-}" ]; then
  echo "$me: the run ended before $XT_STOP: the XT was not switched off" >&2
  exit 1
fi
if [ ! -f "$work/exit.txt" ]; then
  echo "$me: HDCPROBE did not run to its end on the XT; $shown" >&2
  exit 1
fi
if grep -qE '^ ?XTH-END ERRORLEVEL 1' "$out/final.txt"; then
  echo "$me: HDCPROBE ended with an exit code of 1 or more; its own line on the XT's screen says why" >&2
  exit 1
fi
