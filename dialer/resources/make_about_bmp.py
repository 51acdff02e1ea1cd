#!/usr/bin/env python3
"""Writes about.bmp, the About picture of DialRes001: 401 x 301 pixels, 8-bit
colour with a 256-entry palette, a blue sky over a green band with the brand's bar.

  make_about_bmp.py OUT
"""
import struct
import sys

WIDTH, HEIGHT = 401, 301


def palette():
    entries = []
    for i in range(256):
        if i < 128:  # sky: dark to light blue
            entries.append((160 + i * 95 // 127, 64 + i, 16 + i // 2, 0))  # B, G, R, 0
        else:  # land: greens
            j = i - 128
            entries.append((40 + j // 4, 96 + j, 32 + j // 3, 0))
    return b"".join(struct.pack("<BBBB", *e) for e in entries)


def pixels():
    row_size = (WIDTH + 3) & ~3
    rows = []
    for y in range(HEIGHT):  # bottom-up
        row = bytearray(row_size)
        for x in range(WIDTH):
            if y < 100:
                row[x] = 128 + (x + y) % 128
            elif 180 <= y < 200 and 40 <= x < 360:
                row[x] = 0
            else:
                row[x] = (y - 100) * 127 // (HEIGHT - 100)
        rows.append(bytes(row))
    return b"".join(rows)


def main(out):
    pal, data = palette(), pixels()
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(data), 2835, 2835, 256,
                       0)
    with open(out, "wb") as f:
        f.write(header + info + pal + data)


if __name__ == "__main__":
    main(sys.argv[1])
