#!/usr/bin/env python3
"""faultcard.py CARD OUT C,H,S HOOK [STANDIN] [KIND:FN:ST:CYL...]: the fault card's socket image.

CARD is the assembled xt/faultcard/fault.asm (2 KB). Its table gets the
drives' geometry, the vector HOOK its handler goes into, and the faults in
the order given, each KIND (fail or hang), FN and ST in hex, CYL decimal or
'-' for every call.

HOOK 0D (IRQ 5): OUT is the stand-in STANDIN (a catalogued controller's
identity at the socket's start, so that the report gets past section 3)
followed by the card, which the BIOS's scan finds on the next 2 KB
boundary; the card's checksum byte makes its 8-bit sum 00h.

HOOK 0A (IRQ 2) or none (a card its BIOS polls): no stand-in; OUT is the
card alone, at the socket's start, declared and padded to 8 KB, its sum 00h
and its CRC-32 that of a catalogued ROM that does the same: B5ABDBF7
(Western Digital, which hooks INT 0Ah when jumpered to IRQ 2) or E9A9E92D
(Seagate ST11M/11R BIOS 1.7, which polls)."""
import sys
import zlib

from standin import force_crc_and_sum

MAXFAULTS = 16
KINDS = {"fail": 1, "hang": 2}
HOOKS = {"0D": (0x0D, None), "0A": (0x0A, 0xB5ABDBF7), "none": (0, 0xE9A9E92D)}


def fail(message):
    print("xt.sh: " + message, file=sys.stderr)
    sys.exit(2)


def main():
    if len(sys.argv) < 5 or sys.argv[4] not in HOOKS:
        fail("faultcard.py CARD OUT C,H,S 0D|0A|none [STANDIN] [KIND:FN:ST:CYL...]")
    card = bytearray(open(sys.argv[1], "rb").read())
    out = sys.argv[2]
    cyls, heads, spt = (int(v) for v in sys.argv[3].split(","))
    vector, crc = HOOKS[sys.argv[4]]
    rest = sys.argv[5:]
    standin = None
    if crc is None:
        if not rest:
            fail("faultcard.py: hook 0D needs the stand-in")
        standin = open(rest[0], "rb").read()
        rest = rest[1:]
        if len(standin) % 2048 or standin[:2] != b"\x55\xaa" or standin[2] * 512 != len(standin):
            fail("%s: not an option ROM of whole 2 KB blocks" % sys.argv[5])
    faults = rest
    if len(card) != 2048 or card[:3] != b"\x55\xaa\x04":
        fail("%s: not the fault card's 2 KB image" % sys.argv[1])
    if len(faults) > MAXFAULTS:
        fail("the fault card holds %d faults, not %d" % (MAXFAULTS, len(faults)))
    at = card.find(b"FAULTTAB")
    if at < 0 or card.find(b"FAULTTAB", at + 1) >= 0:
        fail("%s: no single fault table in it" % sys.argv[1])
    at += 8
    card[at:at + 5] = cyls.to_bytes(2, "little") + bytes([heads, spt, vector])
    at += 5
    for f in faults:
        kind, fn, st, cyl = f.split(":")
        cylinder = 0xFFFF if cyl == "-" else int(cyl)
        card[at:at + 5] = bytes([KINDS[kind], int(fn, 16), int(st, 16)]) + cylinder.to_bytes(2, "little")
        at += 5
    assert card[at] == 0
    if standin is not None:
        card[-1] = (-sum(card[:-1])) & 0xFF
        open(out, "wb").write(standin + bytes(card))
        return
    rom = card + b"\xff" * (0x2000 - len(card))
    rom[2] = 0x10
    # Two bytes to try before the four that force the CRC-32, until the
    # sum is 00h too (one try in 256 on average).
    if not force_crc_and_sum(rom, 0x1FFA, 2, crc, 0):
        fail("faultcard.py: no checksum bytes found")
    assert zlib.crc32(bytes(rom)) & 0xFFFFFFFF == crc
    open(out, "wb").write(bytes(rom))


if __name__ == "__main__":
    main()
