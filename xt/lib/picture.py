#!/usr/bin/env python3
"""The XT's screen as a picture: 80 by 25 cells (160 bytes a line:
character, attribute) drawn in the CGA's 16 colours with a code page 437
font, written as a PNG.

usage: picture.py CELLS OUT.png [FONT]

FONT is a PC screen font (PSF 1, gzipped or not) with a Unicode
table; the default is console-data's default8x16.psf.gz, the VGA's 8x16
glyphs. Each byte of the screen is drawn with the glyph that the font's
table gives for its code page 437 character. The attribute's low nibble
is the foreground, bits 4-6 the background; bit 7 is the CGA's blink,
drawn steady."""
import gzip
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen import glyph  # noqa: E402

FONT = "/usr/share/consolefonts/default8x16.psf.gz"
COLUMNS, ROWS = 80, 25
# The CGA's colours as its monitor shows them: dark yellow is brown.
CGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


class Error(Exception):
    pass


def load_font(path):
    """Width, height and the 256 glyphs in code page 437 order, each a
    list of rows, a row a list of 0/1 pixels."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Error("%s: %s" % (path, e.strerror))
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    table = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count, width, size, start = (512 if mode & 1 else 256), 8, height, 4
        if mode & 2:
            pos, index = start + count * size, 0
            while pos + 2 <= len(data) and index < count:
                (u,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if u == 0xFFFF:
                    index += 1
                elif u != 0xFFFE:
                    table.setdefault(chr(u), index)
    else:
        raise Error("%s: not a PC screen font (PSF)" % path)
    if not table:
        raise Error("%s: the font has no Unicode table" % path)
    row_bytes = (width + 7) // 8
    glyphs = []
    for b in range(256):
        ch = glyph(b)
        if b == 0:
            ch = " "
        if ch not in table:
            raise Error("%s: no glyph for %r (code page 437 byte %02Xh)" % (path, ch, b))
        bits = data[start + table[ch] * size:start + (table[ch] + 1) * size]
        glyphs.append([[(bits[y * row_bytes + x // 8] >> (7 - x % 8)) & 1 for x in range(width)]
                       for y in range(height)])
    return width, height, glyphs


def png(width, height, rows, palette):
    """A palette PNG of 8-bit indices; rows are bytes, one per pixel."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(struct.pack(">I", c)[1:] for c in palette))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def draw(cells, font):
    width, height, glyphs = font
    if len(cells) < COLUMNS * ROWS * 2:
        cells = cells + b" \x07" * (COLUMNS * ROWS - len(cells) // 2)
    rows = []
    for r in range(ROWS):
        line = cells[r * 160:(r + 1) * 160]
        for y in range(height):
            out = bytearray()
            for c in range(COLUMNS):
                ch, attr = line[2 * c], line[2 * c + 1]
                fg, bg = attr & 0x0F, (attr >> 4) & 0x07
                out.extend(fg if bit else bg for bit in glyphs[ch][y])
            rows.append(bytes(out))
    return png(COLUMNS * width, ROWS * height, rows, CGA)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: picture.py CELLS OUT.png [FONT]")
    try:
        if len(sys.argv) == 3 and not os.path.exists(FONT):
            raise Error("%s: no such file (apt-get install console-data)" % FONT)
        font = load_font(sys.argv[3] if len(sys.argv) == 4 else FONT)
        with open(sys.argv[1], "rb") as f:
            cells = f.read(COLUMNS * ROWS * 2)
    except (Error, OSError) as e:
        sys.exit("picture.py: %s" % (e if isinstance(e, Error) else "%s: %s" % (e.filename, e.strerror)))
    with open(sys.argv[2], "wb") as f:
        f.write(draw(cells, font))


if __name__ == "__main__":
    main()
