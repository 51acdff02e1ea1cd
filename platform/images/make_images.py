#!/usr/bin/env python3
"""Writes the platform library's pictures into this folder:

  banner.bmp              240 x 53, 8 bits per pixel: the dialog's banner (bitmap 116)
  brand.bmp               16 x 16, 4 bits: the brand glyph alone (bitmap 124)
  brand_active.bmp        the glyph with a red-and-yellow burst at the top right (bitmap 123)
  brand_lost.bmp          the glyph with a white cloud at the top right (bitmap 122)
  tray.ico, tray_active.ico, tray_lost.ico
                          16 x 16, 16 colours: the taskbar icons 114, 113 and 112 (112 is the
                          glyph alone, as 114)

The glyph is a blue disc with a white "H" and a yellow speed stroke; black is the background,
which the brand window draws transparent and the icons mask out.

  make_images.py [FOLDER]
"""
import os
import struct
import sys

# The sixteen colours of the 4-bit images, as (R, G, B).
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GREY, RED, YELLOW, BLUE, WHITE = 0, 4, 7, 8, 9, 11, 12, 15

# The letters of the banner, 5 x 7.
FONT = {
    "H": ["X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "V": ["X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "N": ["X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"],
}


def glyph():
    """The 16 x 16 brand glyph, top row first, as colour indexes."""
    g = [[BLACK] * 16 for _ in range(16)]
    cx, cy, r = 6.5, 9.0, 6.3
    for y in range(16):
        for x in range(16):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= r:
                g[y][x] = NAVY if d > r - 1.0 else BLUE
    # The white H inside the disc.
    for y in range(6, 13):
        g[y][4] = g[y][9] = WHITE
    for x in range(4, 10):
        g[9][x] = WHITE
    # The speed stroke under it.
    for x in range(3, 11):
        g[14][x] = YELLOW if g[14][x] != BLACK else g[14][x]
    return g


def burst(g):
    """A red star with a yellow heart at the top right: optimisation active."""
    cx, cy = 12.5, 3.0
    for y in range(0, 7):
        for x in range(9, 16):
            dx, dy = abs(x - cx), abs(y - cy)
            if dx + dy <= 1.5:
                g[y][x] = YELLOW
            elif dx + dy <= 3.0 and (dx < 0.6 or dy < 0.6 or abs(dx - dy) < 0.6):
                g[y][x] = RED
    return g


def cloud(g):
    """A white cloud at the top right: the server was lost."""
    rows = {1: "..XX...", 2: ".XXXXX.", 3: "XXXXXXX", 4: "XXXXXXX", 5: ".XXXXX."}
    for y, row in rows.items():
        for i, c in enumerate(row):
            if c == "X":
                g[y][9 + i] = WHITE if y < 5 else SILVER
    return g


def palette16():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in VGA)


def rows4(image):
    """4-bit rows, bottom-up, each padded to 4 bytes."""
    out = b""
    for row in reversed(image):
        data = bytes((row[i] << 4) | row[i + 1] for i in range(0, len(row), 2))
        out += data + b"\0" * ((4 - len(data) % 4) % 4)
    return out


def info_header(width, height, bits, colours, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835,
                       colours, 0)


def bmp(width, height, bits, palette, pixels):
    colours = len(palette) // 4
    header_size = 14 + 40 + len(palette)
    info = info_header(width, height, bits, colours, len(pixels))
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    return file_header + info + palette + pixels


def ico(image):
    pixels = rows4(image)
    mask = b""
    for row in reversed(image):  # 1 = transparent: the black background
        bits = 0
        for x, c in enumerate(row):
            if c == BLACK:
                bits |= 0x8000 >> x
        mask += struct.pack(">H", bits) + b"\0\0"
    dib = info_header(16, 32, 4, 0, len(pixels) + len(mask)) + palette16() + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 16, 16, 16, 0, 1, 4, len(dib), 6 + 16)
    return directory + entry + dib


def banner():
    width, height = 240, 53
    # Palette: 0-63 a blue gradient, then white, yellow, the glyph's colours, a shadow.
    pal = [(8 + i, 24 + i * 2, 96 + i * 2) for i in range(64)]
    extra = {"white": (255, 255, 255), "yellow": (255, 214, 0), "navy": (0, 0, 128),
             "blue": (0, 64, 255), "shadow": (4, 12, 48), "red": (230, 0, 0)}
    index = {}
    for name, colour in extra.items():
        index[name] = len(pal)
        pal.append(colour)
    pal += [(0, 0, 0)] * (256 - len(pal))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal)

    img = [[min(63, 63 - y * 63 // (height - 1) + x // 40) for x in range(width)]
           for y in range(height)]
    # The glyph, three times its size, at the left.
    map16 = {NAVY: index["navy"], BLUE: index["blue"], WHITE: index["white"],
             YELLOW: index["yellow"]}
    g = glyph()
    ox, oy = 8, 1
    for y in range(16):
        for x in range(16):
            if g[y][x] != BLACK:
                for dy in range(3):
                    for dx in range(3):
                        img[oy + y * 3 + dy][ox + x * 3 + dx] = map16[g[y][x]]
    # The name in white block letters with a shadow, and a yellow rule under it.
    text, scale, spacing = "HALVORAN", 3, 3
    tx, ty = 66, 12
    for layer, shift in (("shadow", 2), ("white", 0)):
        x0 = tx + shift
        for ch in text:
            for y, row in enumerate(FONT[ch]):
                for x, c in enumerate(row):
                    if c == "X":
                        for dy in range(scale):
                            for dx in range(scale):
                                img[ty + shift + y * scale + dy][x0 + x * scale + dx] = \
                                    index[layer]
            x0 += 5 * scale + spacing
    rule_end = tx + len(text) * (5 * scale + spacing) - spacing
    for y in (38, 39):
        for x in range(tx, rule_end):
            img[y][x] = index["yellow"]
    for x in range(tx, rule_end, 6):  # the rule runs into speed dashes
        for y in (43, 44):
            for dx in range(3):
                if x + dx < rule_end:
                    img[y][x + dx] = index["white"]

    pixels = b""
    row_size = (width + 3) & ~3
    for row in reversed(img):
        pixels += bytes(row) + b"\0" * (row_size - width)
    return bmp(width, height, 8, palette, pixels)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    plain, active, lost = glyph(), burst(glyph()), cloud(glyph())
    files = {
        "banner.bmp": banner(),
        "brand.bmp": bmp(16, 16, 4, palette16(), rows4(plain)),
        "brand_active.bmp": bmp(16, 16, 4, palette16(), rows4(active)),
        "brand_lost.bmp": bmp(16, 16, 4, palette16(), rows4(lost)),
        "tray.ico": ico(plain),
        "tray_active.ico": ico(active),
        "tray_lost.ico": ico(plain),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
