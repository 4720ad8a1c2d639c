#!/usr/bin/env python3
"""faultcard.py CARD STANDIN OUT C,H,S [KIND:FN:ST:CYL...]: the fault card's socket image.

CARD is the assembled xt/faultcard/fault.asm (2 KB). Its table gets the
drives' geometry and the faults in the order given, each KIND (fail or
hang), FN and ST in hex, CYL decimal or '-' for every call; then its
checksum byte makes its 8-bit sum 00h. OUT is the stand-in STANDIN (a
catalogued controller's identity at the socket's start, so that the report
gets past section 3) followed by the card, which the BIOS's scan finds on
the next 2 KB boundary."""
import sys

MAXFAULTS = 16
KINDS = {"fail": 1, "hang": 2}


def fail(message):
    print("xt.sh: " + message, file=sys.stderr)
    sys.exit(2)


def main():
    if len(sys.argv) < 5:
        fail("faultcard.py CARD STANDIN OUT C,H,S [KIND:FN:ST:CYL...]")
    card = bytearray(open(sys.argv[1], "rb").read())
    standin = open(sys.argv[2], "rb").read()
    cyls, heads, spt = (int(v) for v in sys.argv[4].split(","))
    faults = sys.argv[5:]
    if len(card) != 2048 or card[:3] != b"\x55\xaa\x04":
        fail("%s: not the fault card's 2 KB image" % sys.argv[1])
    if len(standin) % 2048 or standin[:2] != b"\x55\xaa" or standin[2] * 512 != len(standin):
        fail("%s: not an option ROM of whole 2 KB blocks" % sys.argv[2])
    if len(faults) > MAXFAULTS:
        fail("the fault card holds %d faults, not %d" % (MAXFAULTS, len(faults)))
    at = card.find(b"FAULTTAB")
    if at < 0 or card.find(b"FAULTTAB", at + 1) >= 0:
        fail("%s: no single fault table in it" % sys.argv[1])
    at += 8
    card[at:at + 4] = cyls.to_bytes(2, "little") + bytes([heads, spt])
    at += 4
    for f in faults:
        kind, fn, st, cyl = f.split(":")
        cylinder = 0xFFFF if cyl == "-" else int(cyl)
        card[at:at + 5] = bytes([KINDS[kind], int(fn, 16), int(st, 16)]) + cylinder.to_bytes(2, "little")
        at += 5
    assert card[at] == 0
    card[-1] = (-sum(card[:-1])) & 0xFF
    open(sys.argv[3], "wb").write(standin + bytes(card))


if __name__ == "__main__":
    main()
