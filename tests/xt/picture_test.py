#!/usr/bin/env python3
"""xt/lib/picture.py on a made-up screen: a cell's glyph in its CGA
colours, where it belongs in a 640x400 PNG, the blink bit drawn steady,
and a missing font told as such.

usage: picture_test.py SOURCE_DIR"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# The VGA's 8x16 glyphs, a row a byte.
GLYPH_A = [0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00]
GLYPH_C9 = [0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36]


def decode(data):
    """Width, height and rows of RGB pixels of a palette PNG as the
    helper writes it (8-bit indices, no filters); every chunk's CRC is
    checked."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks = 8, {}
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        assert crc == zlib.crc32(kind + body), "bad CRC in %r" % kind
        chunks[kind] = chunks.get(kind, b"") + body
        pos += 12 + length
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour_type) == (8, 3), "not an 8-bit palette PNG"
    palette = [chunks[b"PLTE"][i:i + 3].hex().upper() for i in range(0, len(chunks[b"PLTE"]), 3)]
    raw = zlib.decompress(chunks[b"IDAT"])
    rows = []
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        assert line[0] == 0, "row %d filtered" % y
        rows.append([palette[i] for i in line[1:]])
    return width, height, rows


def main():
    source = sys.argv[1]
    helper = os.path.join(source, "xt", "lib", "picture.py")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        cells = bytearray(b" \x07" * 80 * 25)
        cells[(2 * 80 + 5) * 2:(2 * 80 + 5) * 2 + 2] = b"\x41\x1e"  # A, yellow on blue
        cells[(24 * 80 + 79) * 2:] = b"\xc9\xcf"  # blinking white on red
        path, out = os.path.join(work, "final.cells"), os.path.join(work, "screen.png")
        with open(path, "wb") as f:
            f.write(cells)
        subprocess.run([sys.executable, helper, path, out], check=True)
        with open(out, "rb") as f:
            width, height, rows = decode(f.read())
        if (width, height) != (640, 400):
            failures.append("%dx%d, not 640x400" % (width, height))
        else:
            for what, row, col, glyph, fg, bg in (
                    ("A at row 2, column 5", 2, 5, GLYPH_A, "FFFF55", "0000AA"),
                    ("C9h at row 24, column 79", 24, 79, GLYPH_C9, "FFFFFF", "AA0000"),
                    ("a blank at row 0, column 0", 0, 0, [0] * 16, "AAAAAA", "000000")):
                for y in range(16):
                    got = rows[row * 16 + y][col * 8:col * 8 + 8]
                    want = [fg if glyph[y] >> (7 - x) & 1 else bg for x in range(8)]
                    if got != want:
                        failures.append("%s, pixel row %d: %s, not %s" % (what, y, got, want))
                        break

        r = subprocess.run([sys.executable, helper, path, out, os.path.join(work, "none.psf")],
                           capture_output=True, text=True)
        if r.returncode == 0 or "none.psf: No such file" not in r.stderr:
            failures.append("a missing font: status %d, %r" % (r.returncode, r.stderr))
    for f in failures:
        print(f)
    if not failures:
        print("screen.png: the cells' glyphs in their CGA colours")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
