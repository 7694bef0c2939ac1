#!/usr/bin/python3
"""Decodes a written picture with PIL and compares it with the expected one.

Usage: check_picture.py FILE EXPECTED.ppm

Prints one line:
    <PIL format> <mode> <width> <height> <dpi x> <dpi y> <largest difference> <mean difference>
dpi is 0 0 when the file records none; the differences are over all
channels of all pixels, after converting the picture to RGB.
"""
import sys

from PIL import Image


def main():
    im = Image.open(sys.argv[1])
    im.load()
    expected = Image.open(sys.argv[2]).convert("RGB")
    dpi = im.info.get("dpi", (0, 0))
    rgb = im.convert("RGB")
    worst, total, count = 0, 0, 0
    if rgb.size == expected.size:
        for a, b in zip(rgb.getdata(), expected.getdata()):
            for u, v in zip(a, b):
                d = abs(u - v)
                worst = max(worst, d)
                total += d
                count += 1
    else:
        worst, total, count = 255, 255, 1
    print("%s %s %d %d %.2f %.2f %d %.3f" % (im.format, im.mode, im.size[0], im.size[1], float(dpi[0]),
                                             float(dpi[1]), worst, total / count))


if __name__ == "__main__":
    main()
