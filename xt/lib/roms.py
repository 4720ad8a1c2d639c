#!/usr/bin/env python3
"""Lays out a ROM folder for MAME's ibm5160 and the cards scripts/xt.sh fits.

MAME loads only its own dumps by name, but takes a file of the expected
name with another checksum (it warns "WRONG CHECKSUMS" and runs). So the
chosen images go in under those names:
  ibm5160/68x4370.u19, ibm5160/62x0890.u18   the 64 KB at F0000h-FFFFFh: the
        motherboard BIOS, padded in front with FFh to end at FFFFFh (of a
        128 KB image, its last 64 KB)
  ibm5160/5788005.u33   CGA character ROM: blank (the text is read from
        video memory, so the glyphs never matter)
  ibm5160/4584751.m1    the keyboard's 8048 program: a stand-in (below)
  xtide/ide_xt.bin,v2.0.0_beta3   the XT-IDE card's EEPROM, 8 KB
  isa_hdc/wdbios.rom    the IBM Fixed Disk Adapter's ROM, 8 KB
  lba_enhancer/lbaenhancer.bin    a ROM-only card, 16 KB
Option ROMs are padded with FFh to their socket. One line per image.

usage: roms.py ROMDIR --bios FILE [--xtide FILE] [--hdc FILE] [--rom FILE]"""
import argparse
import os
import sys
import zlib


def crc(b):
    return "%08X" % (zlib.crc32(b) & 0xFFFFFFFF)


def fail(message):
    print("xt.sh: " + message, file=sys.stderr)
    sys.exit(2)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        fail("%s: %s" % (path, e.strerror))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def keyboard_standin():
    """A 1 KB program for the keyboard's 8048 that only answers the BIOS's
    keyboard reset (clock held low for more than about 3 ms, then let go)
    with the self-test byte AAh, in the XT protocol (a start bit 1, then 8
    data bits from the lowest; data on BUS bit 5, clock on BUS bit 6). The
    PC's own program is not public, and without an answer the BIOS stops
    at a keyboard error. It scans no keys: keys come from a file."""
    code = {
        0x000: [0x04, 0x10],              # JMP start
        0x003: [0x93],                    # RETR (external interrupt, never enabled)
        0x007: [0x93],                    # RETR (timer interrupt, never enabled)
        0x010: [0x15, 0x35,               # start: DIS I, DIS TCNTI
                0x23, 0x60, 0x02],        #   MOV A,#60h; OUTL BUS,A (data and clock high)
        0x015: [0x36, 0x15,               # idle: JT0 idle (wait for the clock line low)
                0xBA, 0x01],              #   MOV R2,#1
        0x019: [0xBB, 0xFF],              # outer: MOV R3,#255
        0x01B: [0x36, 0x15,               # inner: JT0 idle (let go early: no reset)
                0xEB, 0x1B,               #   DJNZ R3,inner
                0xEA, 0x19],              #   DJNZ R2,outer
        0x021: [0x26, 0x21,               # rel: JNT0 rel (wait until it is let go)
                0xBA, 0x02],              #   MOV R2,#2
        0x025: [0xBB, 0x80],              # d0o: MOV R3,#128
        0x027: [0xEB, 0x27,               # d0i: DJNZ R3,d0i
                0xEA, 0x25,               #   DJNZ R2,d0o  (about 1.5 ms)
                0x23, 0xAA,               #   MOV A,#AAh
                0x14, 0x40,               #   CALL send
                0x04, 0x15],              #   JMP idle
        0x040: [0xAC,                     # send: MOV R4,A
                0x23, 0x60, 0x14, 0x60,   #   start bit 1: MOV A,#60h; CALL bit
                0xBD, 0x08],              #   MOV R5,#8
        0x047: [0xFC, 0x12, 0x4E,         # sloop: MOV A,R4; JB0 one
                0x23, 0x40, 0x04, 0x50],  #   MOV A,#40h; JMP sbit
        0x04E: [0x23, 0x60],              # one: MOV A,#60h
        0x050: [0x14, 0x60,               # sbit: CALL bit
                0xFC, 0x77, 0xAC,         #   MOV A,R4; RR A; MOV R4,A
                0xED, 0x47,               #   DJNZ R5,sloop
                0x23, 0x60, 0x02, 0x83],  #   MOV A,#60h; OUTL BUS,A; RET
        0x060: [0x02, 0xBE, 0x08],        # bit: OUTL BUS,A; MOV R6,#8
        0x063: [0xEE, 0x63,               # d1: DJNZ R6,d1
                0x53, 0xBF, 0x02,         #   ANL A,#BFh; OUTL BUS,A (clock low)
                0xBE, 0x08],
        0x06A: [0xEE, 0x6A,               # d2: DJNZ R6,d2
                0x43, 0x40, 0x02,         #   ORL A,#40h; OUTL BUS,A (clock high)
                0xBE, 0x08],
        0x071: [0xEE, 0x71, 0x83],        # d3: DJNZ R6,d3; RET
    }
    rom = bytearray(1024)
    for addr, b in code.items():
        rom[addr:addr + len(b)] = bytes(b)
    return bytes(rom)


def option_rom(path, socket, dest, label):
    rom = read(path)
    if not rom or len(rom) > socket:
        fail("--option-rom %s: %d bytes; the %s socket holds 1 to %d" % (path, len(rom), label, socket))
    if rom[:2] != b"\x55\xaa":
        print("xt.sh: warning: %s does not begin with 55h AAh: the BIOS will not run it" % path,
              file=sys.stderr)
    write(dest, rom + b"\xff" * (socket - len(rom)))
    print("%-8s %-28s %6d bytes, CRC-32 %s%s" % (
        label, os.path.basename(path), len(rom), crc(rom),
        "" if len(rom) == socket else ", padded with FFh to %d" % socket))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("romdir")
    ap.add_argument("--bios", required=True)
    ap.add_argument("--xtide")
    ap.add_argument("--hdc")
    ap.add_argument("--rom")
    a = ap.parse_args()
    bios = read(a.bios)
    if not 0 < len(bios) <= 0x20000:
        fail("--bios %s: %d bytes; a BIOS image is 1 byte to 128 KB, as hdcprobe --bios takes it" % (a.bios, len(bios)))
    if len(bios) > 0x10000:
        # A 128 KB flash part: hdcprobe maps it at E0000h-FFFFFh, but MAME's
        # 5160 has ROM only at F0000h-FFFFFh, where its last 64 KB goes.
        below = bios[:-0x10000]
        print("xt.sh: note: --bios %s: %d bytes; the XT's BIOS area F0000h-FFFFFh takes its last 64 KB, and its "
              "first %d bytes (E0000h up, where hdcprobe --bios maps them) are left out%s" % (
                  a.bios, len(bios), len(below),
                  " (all FFh)" if below == b"\xff" * len(below) else ": code there does not run"), file=sys.stderr)
    d = os.path.join(a.romdir, "ibm5160")
    area = b"\xff" * (0x10000 - len(bios[-0x10000:])) + bios[-0x10000:]
    write(os.path.join(d, "68x4370.u19"), area[:0x8000])
    write(os.path.join(d, "62x0890.u18"), area[0x8000:])
    print("%-8s %-28s %6d bytes, CRC-32 %s" % ("BIOS", os.path.basename(a.bios), len(bios), crc(bios)))
    write(os.path.join(d, "5788005.u33"), bytes(0x2000))
    write(os.path.join(d, "4584751.m1"), keyboard_standin())
    if a.xtide:
        option_rom(a.xtide, 0x2000, os.path.join(a.romdir, "xtide", "ide_xt.bin,v2.0.0_beta3"), "XT-IDE")
    if a.hdc:
        option_rom(a.hdc, 0x2000, os.path.join(a.romdir, "isa_hdc", "wdbios.rom"), "IBM-HDC")
    if a.rom:
        option_rom(a.rom, 0x4000, os.path.join(a.romdir, "lba_enhancer", "lbaenhancer.bin"), "ROM card")


if __name__ == "__main__":
    main()
