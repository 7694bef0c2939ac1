#!/usr/bin/python3
"""Draws the program's small pictures: the anchor-point markers and the crop
handles (resources/data/Data/Arrow/) and the tool cursors
(resources/cursors/Cur_0.png .. Cur_6.png, 32 x 32, hot spots in
engine/tmorphview/Cursors.cpp). Run it again after changing a drawing."""
import os
from PIL import Image, ImageDraw

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
ARROW = os.path.join(ROOT, "data", "Data", "Arrow")
CURSORS = os.path.join(ROOT, "cursors")
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


def marker(path, fill):
    # A round marker with a dark ring, drawn large and scaled down smoothly.
    big = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.ellipse((4, 4, 59, 59), fill=(20, 20, 20, 230))
    d.ellipse((12, 12, 51, 51), fill=fill)
    d.ellipse((22, 18, 34, 28), fill=(255, 255, 255, 150))
    big.resize((16, 16), Image.LANCZOS).save(path)


def handle(path, number):
    # A square crop handle; corners (1, 3, 6, 8) filled, edges hollow.
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((2, 2, 13, 13), fill=(255, 255, 255, 255) if number in (1, 3, 6, 8) else (40, 160, 255, 255),
                outline=(0, 0, 0, 255))
    d.rectangle((3, 3, 12, 12), outline=(0, 0, 0, 120))
    img.save(path)


def arrow(d):
    # The standard pointer with its tip at (0, 0).
    pts = [(0, 0), (0, 17), (4, 13), (7, 20), (10, 19), (7, 12), (12, 12)]
    d.polygon(pts, fill=WHITE, outline=BLACK)


def sign(d, x, y, minus=False, move=False):
    if move:
        d.line((x - 6, y, x + 6, y), fill=BLACK, width=2)
        d.line((x, y - 6, x, y + 6), fill=BLACK, width=2)
        for tip in [((x - 7, y), (x - 4, y - 3), (x - 4, y + 3)), ((x + 7, y), (x + 4, y - 3), (x + 4, y + 3)),
                    ((x, y - 7), (x - 3, y - 4), (x + 3, y - 4)), ((x, y + 7), (x - 3, y + 4), (x + 3, y + 4))]:
            d.polygon(tip, fill=BLACK)
        return
    d.rectangle((x - 5, y - 5, x + 5, y + 5), fill=WHITE, outline=BLACK)
    d.line((x - 3, y, x + 3, y), fill=BLACK, width=2)
    if not minus:
        d.line((x, y - 3, x, y + 3), fill=BLACK, width=2)


def magnifier(d, minus):
    # Lens centred on the hot spot (15, 13).
    d.ellipse((7, 5, 23, 21), fill=WHITE, outline=BLACK, width=2)
    d.line((21, 19, 29, 27), fill=BLACK, width=4)
    d.line((11, 13, 19, 13), fill=BLACK, width=2)
    if not minus:
        d.line((15, 9, 15, 17), fill=BLACK, width=2)


def hand(d, closed):
    # A hand around the hot spot (13, 11).
    d.rounded_rectangle((5, 9, 21, 24), radius=5, fill=WHITE, outline=BLACK)
    if closed:
        for x in (7, 11, 15):
            d.rounded_rectangle((x, 6, x + 4, 12), radius=2, fill=WHITE, outline=BLACK)
    else:
        for x, top in ((6, 2), (10, 0), (14, 1), (18, 4)):
            d.rounded_rectangle((x, top, x + 4, 13), radius=2, fill=WHITE, outline=BLACK)
        d.rounded_rectangle((19, 13, 26, 18), radius=2, fill=WHITE, outline=BLACK)


def cursor(index):
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if index in (0, 3, 4):
        arrow(d)
        sign(d, 21, 22, minus=(index == 4), move=(index == 0))
    elif index in (1, 2):
        magnifier(d, minus=(index == 2))
    else:
        hand(d, closed=(index == 5))
    img.save(os.path.join(CURSORS, "Cur_%d.png" % index))


def main():
    os.makedirs(ARROW, exist_ok=True)
    os.makedirs(CURSORS, exist_ok=True)
    marker(os.path.join(ARROW, "Yellow.png"), (255, 214, 0, 255))
    marker(os.path.join(ARROW, "Green.png"), (40, 220, 70, 255))
    for n in range(1, 9):
        handle(os.path.join(ARROW, "%d.png" % n), n)
    for i in range(7):
        cursor(i)


if __name__ == "__main__":
    main()
