#!/usr/bin/env python3
"""Draws the panel's icon 128 (32 x 32 and 16 x 16) into panel.ico, with the dialer's drawing
and icon writer (dialer/resources/make_images.py).

  make_icon.py OUTFILE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "dialer", "resources"))
from make_images import BLUE, DARK, SKY, WHITE, Canvas, ico  # noqa: E402


def panel_glyph(c):
    # A settings card: a dark-edged blue page with two sliders.
    c.rect(0.08, 0.10, 0.92, 0.90, DARK)
    c.rect(0.13, 0.15, 0.87, 0.85, BLUE)
    for y, knob in ((0.36, 0.35), (0.64, 0.65)):
        c.line(0.22, y, 0.78, y, 0.06, SKY)
        c.circle(knob, y, 0.09, WHITE)


def main(out):
    images = []
    for size in (32, 16):
        c = Canvas(size, size)
        panel_glyph(c)
        images.append(c)
    with open(out, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main(sys.argv[1])
