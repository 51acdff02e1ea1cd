#!/usr/bin/env python3
"""Draws the panel's icon 128 (32 x 32 and 16 x 16) into panel.ico and the About page's logo
(bitmap 173, 96 x 32, 24-bit) into logo.bmp, with the dialer's drawing, icon and bitmap writers
(dialer/resources/make_images.py).

  make_icon.py ICONFILE [LOGOFILE]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "dialer", "resources"))
from make_images import BLUE, DARK, SKY, WHITE, Canvas, bmp, ico  # noqa: E402


def panel_glyph(c):
    # A settings card: a dark-edged blue page with two sliders.
    c.rect(0.08, 0.10, 0.92, 0.90, DARK)
    c.rect(0.13, 0.15, 0.87, 0.85, BLUE)
    for y, knob in ((0.36, 0.35), (0.64, 0.65)):
        c.line(0.22, y, 0.78, y, 0.06, SKY)
        c.circle(knob, y, 0.09, WHITE)


def logo():
    # The settings card at the left on white, and three bands of the maker's blues.
    c = Canvas(96, 32, WHITE)
    card = Canvas(32, 32)
    panel_glyph(card)
    for y in range(32):
        for x in range(32):
            r, g, b, a = card.px[y][x]
            if a:
                c.blend(x, y, (r, g, b), a / 255)
    for i, colour in enumerate((BLUE, SKY, DARK)):
        c.rect(0.40, 0.18 + i * 0.24, 0.96 - i * 0.12, 0.30 + i * 0.24, colour)
    return c


def main(out, logo_out=None):
    images = []
    for size in (32, 16):
        c = Canvas(size, size)
        panel_glyph(c)
        images.append(c)
    with open(out, "wb") as f:
        f.write(ico(images))
    if logo_out:
        with open(logo_out, "wb") as f:
            f.write(bmp(logo()))


if __name__ == "__main__":
    main(*sys.argv[1:3])
