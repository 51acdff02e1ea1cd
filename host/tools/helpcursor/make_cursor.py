#!/usr/bin/env python3
"""Turns a cursor drawn as text into a monochrome cursor file (.cur) of one image.

  make_cursor.py ART CURFILE

ART has one line per row, top row first, all of one width (a multiple of 8, at most 255) and
height (at most 255): X is black, - white, . see-through, @ black and the hot spot (exactly
one). Lines that start with ';' are comments.

The image is a 1-bit DIB of two colours (black, white) whose header gives twice the height,
its rows bottom-up, then the mask rows bottom-up (1 where the screen shows through), each row
padded to 4 bytes.
"""
import struct
import sys

PIXELS = {"X": (0, 0), "@": (0, 0), "-": (1, 0), ".": (0, 1)}  # (colour index, mask bit)


def read_art(path):
    with open(path, encoding="ascii") as f:
        rows = [line.rstrip("\n") for line in f if not line.startswith(";")]
    rows = [row for row in rows if row]
    if not rows:
        sys.exit(f"{path}: no rows")
    width, height = len(rows[0]), len(rows)
    if width % 8 or width > 255 or height > 255:
        sys.exit(f"{path}: {width} x {height} is not a cursor's size")
    hot = []
    for y, row in enumerate(rows):
        if len(row) != width:
            sys.exit(f"{path}: row {y} is {len(row)} wide, not {width}")
        for x, c in enumerate(row):
            if c not in PIXELS:
                sys.exit(f"{path}: row {y} has '{c}'")
            if c == "@":
                hot.append((x, y))
    if len(hot) != 1:
        sys.exit(f"{path}: {len(hot)} hot spots, not one")
    return rows, hot[0]


def plane(rows, which):
    """The rows bottom-up, one bit a pixel, most significant first, padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray((len(row) + 31) // 32 * 4)
        for x, c in enumerate(row):
            if PIXELS[c][which]:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def cursor(rows, hot):
    width, height = len(rows[0]), len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 1, 0, 0, 0, 0, 2, 2)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = header + palette + plane(rows, 0) + plane(rows, 1)
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", width, height, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    return head + entry + image


def main(art, out):
    rows, hot = read_art(art)
    with open(out, "wb") as f:
        f.write(cursor(rows, hot))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
