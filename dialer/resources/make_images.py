#!/usr/bin/env python3
"""Draws the icons and pictures of the dialer's resource libraries into images/: icons of 32 x 32
and 16 x 16 pixels (32-bit colour with alpha and an AND mask) and 24-bit bitmaps. Shapes are
sampled 4 x 4 times per pixel so that their edges are smooth at small sizes.

  make_images.py OUTDIR
"""
import math
import os
import struct
import sys

SAMPLES = 4

GREY = (128, 128, 128)
DARK = (48, 48, 48)
WHITE = (255, 255, 255)
GREEN = (0, 150, 60)
RED = (200, 30, 30)
YELLOW = (240, 190, 0)
BLUE = (20, 70, 170)
SKY = (90, 150, 220)


class Canvas:
    """RGBA pixels, top row first; shapes given in a 0..1 square scaled to the canvas."""

    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        fill = (0, 0, 0, 0) if background is None else background + (255,)
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def shape(self, inside, colour):
        """Covers each pixel by the share of its samples for which inside(x, y) holds (x and y
        in 0..1 across the canvas)."""
        for py in range(self.h):
            for px in range(self.w):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = (px + (sx + 0.5) / SAMPLES) / self.w
                        y = (py + (sy + 0.5) / SAMPLES) / self.h
                        hits += inside(x, y)
                if hits:
                    self.blend(px, py, colour, hits / (SAMPLES * SAMPLES))

    def blend(self, x, y, colour, cover):
        r, g, b, a = self.px[y][x]
        a0 = a / 255
        a1 = cover + a0 * (1 - cover)
        if a1 == 0:
            return
        mix = [(c * cover + old * a0 * (1 - cover)) / a1 for c, old in zip(colour, (r, g, b))]
        self.px[y][x] = (round(mix[0]), round(mix[1]), round(mix[2]), round(a1 * 255))

    def circle(self, cx, cy, r, colour):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r, width, colour):
        self.shape(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2

        self.shape(inside, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                    hit = not hit
            return hit

        self.shape(inside, colour)


# Glyphs, drawn on any canvas in the unit square.

def badge(c, colour):
    c.circle(0.5, 0.5, 0.46, DARK)
    c.circle(0.5, 0.5, 0.42, colour)


def tick(c):
    c.line(0.28, 0.52, 0.44, 0.68, 0.11, WHITE)
    c.line(0.44, 0.68, 0.74, 0.34, 0.11, WHITE)


def cross(c):
    c.line(0.32, 0.32, 0.68, 0.68, 0.12, WHITE)
    c.line(0.68, 0.32, 0.32, 0.68, 0.12, WHITE)


def warning(c):
    c.polygon([(0.5, 0.04), (0.97, 0.92), (0.03, 0.92)], DARK)
    c.polygon([(0.5, 0.12), (0.9, 0.87), (0.1, 0.87)], YELLOW)
    c.line(0.5, 0.36, 0.5, 0.62, 0.1, DARK)
    c.circle(0.5, 0.75, 0.055, DARK)


def antenna(c, waves):
    c.line(0.5, 0.42, 0.5, 0.94, 0.1, DARK)
    c.line(0.3, 0.94, 0.7, 0.94, 0.1, DARK)
    c.circle(0.5, 0.36, 0.09, DARK)
    for r in (0.22, 0.34):
        c.shape(lambda x, y, r=r: abs(math.hypot(x - 0.5, y - 0.36) - r) <= 0.04
                and abs(x - 0.5) > abs(y - 0.36) * 0.6, waves)


def phone(c, screen):
    c.rect(0.3, 0.08, 0.7, 0.94, DARK)
    c.rect(0.35, 0.16, 0.65, 0.46, screen)
    for row in range(3):
        for col in range(3):
            c.circle(0.39 + col * 0.11, 0.58 + row * 0.11, 0.035, (200, 200, 200))
    c.line(0.62, 0.08, 0.62, 0.0, 0.06, DARK)


def icon_glyphs():
    return {
        "precall_idle": lambda c: (badge(c, BLUE), phone_small(c)),
        "precall_failed": lambda c: (badge(c, RED), cross(c)),
        "precall_warning": warning,
        "diag_not_run": lambda c: c.ring(0.5, 0.5, 0.42, 0.09, GREY),
        "diag_skipped": lambda c: (badge(c, GREY), c.line(0.3, 0.5, 0.7, 0.5, 0.12, WHITE)),
        "diag_passed": lambda c: (badge(c, GREEN), tick(c)),
        "diag_failed": lambda c: (badge(c, RED), cross(c)),
        "warning": warning,
        "tray_idle": lambda c: antenna(c, GREY),
        "tray_data": lambda c: antenna(c, GREEN),
        "icon133": lambda c: (badge(c, SKY), antenna_small(c)),
        "icon160": lambda c: (badge(c, GREEN), antenna_small(c)),
        "ce_app": lambda c: (badge(c, BLUE), antenna_small(c)),
        "ce_tray_idle": lambda c: antenna(c, GREY),
        "ce_tray_data": lambda c: antenna(c, GREEN),
    }


def phone_small(c):
    c.rect(0.38, 0.24, 0.62, 0.78, WHITE)
    c.rect(0.42, 0.3, 0.58, 0.48, BLUE)


def antenna_small(c):
    c.line(0.5, 0.45, 0.5, 0.78, 0.09, WHITE)
    c.circle(0.5, 0.4, 0.08, WHITE)
    c.shape(lambda x, y: abs(math.hypot(x - 0.5, y - 0.4) - 0.2) <= 0.035
            and abs(x - 0.5) > abs(y - 0.4) * 0.6, WHITE)


# File formats.

def dib_icon(c):
    """One icon image: BITMAPINFOHEADER with doubled height, 32-bit BGRA rows bottom-up, then the
    AND mask (1 where transparent)."""
    header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(c.px) for p in row)
    mask_stride = ((c.w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(c.px):
        line = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for c in images:
        data = dib_icon(c)
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def bmp(c):
    """A 24-bit bitmap file, rows bottom-up, alpha laid over the canvas's own background."""
    stride = (c.w * 3 + 3) & ~3
    rows = b""
    for row in reversed(c.px):
        line = bytearray()
        for r, g, b, a in row:
            k = a / 255  # over white where a glyph left the canvas clear
            line += bytes(round(v * k + 255 * (1 - k)) for v in (b, g, r))
        rows += bytes(line) + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + \
        info + rows


# Pictures.

def banner(w, h):
    c = Canvas(w, h, BLUE)
    for i in range(6):
        c.shape(lambda x, y, i=i: abs(y - 0.5 - 0.28 * math.sin(x * 6.0 + i * 0.5)) < 0.02,
                (90 + i * 25, 150 + i * 15, 230))
    c.rect(0.0, 0.86, 1.0, 1.0, GREEN)
    return c


def device_picture(w, h):
    c = Canvas(w, h, (236, 236, 236))
    phone(c, SKY)
    return c


def dot(w, h, colour):
    c = Canvas(w, h, (212, 208, 200))
    c.circle(0.5, 0.5, 0.42, DARK)
    c.circle(0.5, 0.5, 0.36, colour)
    return c


def arrow(w, h, up):
    c = Canvas(w, h, (212, 208, 200))
    points = [(0.5, 0.2), (0.85, 0.75), (0.15, 0.75)]
    if not up:
        points = [(x, 1 - y) for x, y in points]
    c.polygon(points, DARK)
    return c


# Command-bar buttons of the Windows CE dialogs: 16 x 15 images side by side on the light grey
# that the bar draws transparent.

BAR_GREY = (192, 192, 192)


def disk(c):
    c.rect(0.12, 0.1, 0.88, 0.9, BLUE)
    c.rect(0.28, 0.1, 0.72, 0.38, WHITE)
    c.rect(0.3, 0.58, 0.7, 0.9, DARK)


def bin_cross(c):
    c.line(0.22, 0.2, 0.78, 0.8, 0.16, RED)
    c.line(0.78, 0.2, 0.22, 0.8, 0.16, RED)


# Delete: a waste bin, so that it never looks like Cancel's cross on another bar.
def waste_bin(c):
    c.rect(0.38, 0.08, 0.62, 0.18, DARK)
    c.rect(0.14, 0.18, 0.86, 0.28, DARK)
    c.polygon([(0.2, 0.3), (0.8, 0.3), (0.72, 0.94), (0.28, 0.94)], GREY)
    for x in (0.38, 0.5, 0.62):
        c.line(x, 0.4, x, 0.84, 0.06, DARK)


def refresh(c):
    c.ring(0.5, 0.52, 0.32, 0.12, GREEN)
    c.rect(0.5, 0.1, 0.9, 0.45, BAR_GREY)
    c.polygon([(0.5, 0.05), (0.78, 0.22), (0.5, 0.39)], GREEN)


def padlock(c):
    c.ring(0.5, 0.36, 0.2, 0.09, DARK)
    c.rect(0.2, 0.42, 0.8, 0.92, YELLOW)
    c.circle(0.5, 0.62, 0.07, DARK)


def run(c):
    c.polygon([(0.25, 0.12), (0.82, 0.5), (0.25, 0.88)], GREEN)


def ok_tick(c):
    c.line(0.16, 0.52, 0.4, 0.78, 0.14, GREEN)
    c.line(0.4, 0.78, 0.86, 0.2, 0.14, GREEN)


def button_strip(draws, w=16, h=15):
    strip = Canvas(w * len(draws), h, BAR_GREY)
    for i, draw in enumerate(draws):
        c = Canvas(w, h, BAR_GREY)
        draw(c)
        for y in range(h):
            strip.px[y][i * w:(i + 1) * w] = c.px[y]
    return strip


def glyph_bitmap(w, h, draw):
    c = Canvas(w, h, (212, 208, 200))
    draw(c)
    return c


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, draw in icon_glyphs().items():
        images = []
        for size in (32, 16):
            c = Canvas(size, size)
            draw(c)
            images.append(c)
        with open(os.path.join(out, name + ".ico"), "wb") as f:
            f.write(ico(images))
    glyphs = icon_glyphs()
    pictures = {
        "banner": banner(280, 48),
        "ce_banner": banner(124, 48),
        "device": device_picture(104, 130),
        "ce_about": banner(316, 168),
        "active": dot(24, 20, GREEN),
        "inactive": dot(24, 20, GREY),
        "bitmap198": arrow(16, 16, True),
        "bitmap199": arrow(16, 16, False),
        "precall_idle": glyph_bitmap(32, 32, glyphs["precall_idle"]),
        "precall_failed": glyph_bitmap(32, 32, glyphs["precall_failed"]),
        "precall_warning": glyph_bitmap(32, 32, glyphs["precall_warning"]),
        # The main dialog's command bar: Connect, Disconnect.
        "ce_main_bar": button_strip([lambda c: (badge(c, GREEN), phone_small(c)),
                                      lambda c: (badge(c, RED), cross(c))], 16, 16),
        "ce_bar_settings": button_strip([disk, waste_bin]),
        "ce_bar_info": button_strip([refresh, padlock]),
        "ce_bar_diagnostics": button_strip([run]),
        "ce_bar_lock": button_strip([ok_tick, bin_cross]),
    }
    for name, c in pictures.items():
        with open(os.path.join(out, name + ".bmp"), "wb") as f:
            f.write(bmp(c))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
