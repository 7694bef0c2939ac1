#!/usr/bin/python3
"""Makes the picture files the reader tests decode, with independent tools
(PIL, ImageMagick, libtiff's tiffcp, and a BMP header written by hand here),
and the picture each should decode to.

Usage: make_pictures.py OUTDIR

Writes into OUTDIR the variants and a manifest.txt with one line per variant:
    <file> <expected.ppm> <largest channel difference> <largest mean difference>
The expected pictures are binary PPM (P6) files: what the source picture
looks like after the documented conversions (alpha put over white).
"""
import math
import os
import struct
import subprocess
import sys

from PIL import Image

CONVERT = "/usr/bin/convert"
TIFFCP = "/usr/bin/tiffcp"
W, H = 41, 29


def rgb_source():
    im = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            r = x * 255 // (W - 1)
            g = y * 255 // (H - 1)
            b = 255 - (r + g) // 2
            im.putpixel((x, y), (r, g, b))
    return im


def grey_source():
    im = Image.new("L", (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), (x * 5 + y * 3) % 256)
    return im


PALETTE16 = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
             (255, 0, 255), (128, 64, 32), (32, 128, 64), (64, 32, 128), (200, 100, 50), (50, 200, 100),
             (100, 50, 200), (17, 34, 51), (240, 230, 220)]


def palette_source():
    im = Image.new("P", (W, H))
    flat = []
    for c in PALETTE16:
        flat.extend(c)
    im.putpalette(flat + [0] * (768 - len(flat)))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), (x // 6 + (y // 5) * 7) % 16)
    return im


def rgba_source():
    im = rgb_source().convert("RGBA")
    for y in range(H):
        for x in range(W):
            r, g, b, _ = im.getpixel((x, y))
            a = (0, 64, 128, 255)[(x // 4) % 4]
            im.putpixel((x, y), (r, g, b, a))
    return im


def over_white(im):
    """Unassociated alpha over white, as a float blend rounded."""
    im = im.convert("RGBA")
    out = Image.new("RGB", im.size)
    for y in range(im.size[1]):
        for x in range(im.size[0]):
            r, g, b, a = im.getpixel((x, y))
            out.putpixel((x, y), tuple(int(math.floor(c * a / 255 + 255 * (255 - a) / 255 + 0.5)) for c in (r, g, b)))
    return out


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def top_down_bmp(im, path):
    """A 24-bit BMP with a negative height: rows stored top row first."""
    w, h = im.size
    stride = (w * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in range(h):
        row = bytearray()
        for x in range(w):
            r, g, b = im.getpixel((x, y))
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def bmp_compression(path):
    with open(path, "rb") as f:
        head = f.read(34)
    return struct.unpack("<I", head[30:34])[0]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)

    rgb, grey, pal, rgba = rgb_source(), grey_source(), palette_source(), rgba_source()
    rgb.save(p("src_rgb.png"))
    pal.save(p("src_pal.png"))
    rgba.save(p("src_rgba.png"))
    rgb.save(p("exp_rgb.ppm"))
    grey.convert("RGB").save(p("exp_grey.ppm"))
    pal.convert("RGB").save(p("exp_pal.ppm"))
    over_white(rgba).save(p("exp_rgba.ppm"))
    bw = grey.point(lambda v: 255 if v >= 128 else 0).convert("1", dither=Image.Dither.NONE)
    bw.convert("RGB").save(p("exp_bw.ppm"))
    trns = pal.copy()
    trns.info["transparency"] = 3
    over_white(trns).save(p("exp_trns.ppm"))
    # Palette pictures with transparency index 3: that colour turns white.

    manifest = []

    def add(name, expected, tol_max=0, tol_mean=0.0):
        manifest.append("%s %s %d %.2f" % (name, expected, tol_max, tol_mean))

    # JPEG
    rgb.save(p("jpeg_baseline.jpg"), quality=95)
    add("jpeg_baseline.jpg", "exp_rgb.ppm", 40, 3.0)
    grey.save(p("jpeg_grey.jpg"), quality=95)
    add("jpeg_grey.jpg", "exp_grey.ppm", 40, 3.0)
    run(CONVERT, p("src_rgb.png"), "-quality", "95", "-interlace", "Plane", p("jpeg_progressive.jpg"))
    add("jpeg_progressive.jpg", "exp_rgb.ppm", 40, 3.0)
    run(CONVERT, p("src_rgb.png"), "-colorspace", "CMYK", "-quality", "95", p("jpeg_cmyk_im.jpg"))
    add("jpeg_cmyk_im.jpg", "exp_rgb.ppm", 40, 3.0)
    rgb.convert("CMYK").save(p("jpeg_cmyk_pil.jpg"), quality=95)
    add("jpeg_cmyk_pil.jpg", "exp_rgb.ppm", 40, 3.0)

    # PNG
    run(CONVERT, p("src_rgb.png"), "-define", "png:color-type=2", "PNG24:" + p("png_rgb.png"))
    add("png_rgb.png", "exp_rgb.ppm")
    grey.save(p("png_grey.png"))
    add("png_grey.png", "exp_grey.ppm")
    bw.save(p("png_bw.png"))
    add("png_bw.png", "exp_bw.ppm")
    pal.save(p("png_palette.png"))
    add("png_palette.png", "exp_pal.ppm")
    pal.save(p("png_palette_trns.png"), transparency=3)
    add("png_palette_trns.png", "exp_trns.ppm")
    rgba.save(p("png_rgba.png"))
    add("png_rgba.png", "exp_rgba.ppm", 1, 0.5)
    grey_alpha = Image.merge("LA", (grey, rgba.getchannel("A")))
    grey_alpha.save(p("png_grey_alpha.png"))
    over_white(grey_alpha).save(p("exp_grey_alpha.ppm"))
    add("png_grey_alpha.png", "exp_grey_alpha.ppm", 1, 0.5)
    run(CONVERT, p("src_rgb.png"), "-depth", "16", "PNG48:" + p("png_rgb16.png"))
    add("png_rgb16.png", "exp_rgb.ppm", 1, 0.5)
    grey.point(lambda v: v * 257, "I").convert("I;16").save(p("png_grey16.png"))
    add("png_grey16.png", "exp_grey.ppm", 1, 0.5)
    run(CONVERT, p("src_rgb.png"), "-interlace", "PNG", "PNG24:" + p("png_interlaced.png"))
    add("png_interlaced.png", "exp_rgb.ppm")

    # TIFF
    rgb.save(p("tiff_rgb.tif"))
    add("tiff_rgb.tif", "exp_rgb.ppm")
    run(CONVERT, p("src_rgb.png"), "-compress", "LZW", p("tiff_lzw.tif"))
    add("tiff_lzw.tif", "exp_rgb.ppm")
    run(CONVERT, p("src_rgb.png"), "-compress", "JPEG", "-quality", "95", p("tiff_jpeg.tif"))
    add("tiff_jpeg.tif", "exp_rgb.ppm", 40, 3.0)
    grey.save(p("tiff_grey.tif"))
    add("tiff_grey.tif", "exp_grey.ppm")
    pal.save(p("tiff_palette.tif"))
    add("tiff_palette.tif", "exp_pal.ppm")
    run(CONVERT, p("src_rgb.png"), "-depth", "16", p("tiff_rgb16.tif"))
    add("tiff_rgb16.tif", "exp_rgb.ppm", 1, 0.5)
    rgb.convert("CMYK").save(p("tiff_cmyk.tif"))
    add("tiff_cmyk.tif", "exp_rgb.ppm", 1, 0.5)
    rgba.save(p("tiff_rgba.tif"))
    add("tiff_rgba.tif", "exp_rgba.ppm", 2, 0.5)
    rgb.save(p("tiff_multipage.tif"), save_all=True, append_images=[grey.convert("RGB")])
    add("tiff_multipage.tif", "exp_rgb.ppm")
    run(CONVERT, p("src_rgb.png"), "-endian", "MSB", p("tiff_bigendian.tif"))
    add("tiff_bigendian.tif", "exp_rgb.ppm")
    run(TIFFCP, "-t", "-w", "16", "-l", "16", p("tiff_rgb.tif"), p("tiff_tiled.tif"))
    add("tiff_tiled.tif", "exp_rgb.ppm")

    # BMP
    rgb.save(p("bmp_24.bmp"))
    add("bmp_24.bmp", "exp_rgb.ppm")
    pal.save(p("bmp_8.bmp"))
    add("bmp_8.bmp", "exp_pal.ppm")
    bw.save(p("bmp_1.bmp"))
    add("bmp_1.bmp", "exp_bw.ppm")
    run(CONVERT, p("src_pal.png"), "-type", "Palette", "-compress", "RLE", "BMP3:" + p("bmp_rle8.bmp"))
    if bmp_compression(p("bmp_rle8.bmp")) != 1:
        sys.exit("bmp_rle8.bmp is not run-length encoded")
    add("bmp_rle8.bmp", "exp_pal.ppm")
    top_down_bmp(rgb, p("bmp_topdown.bmp"))
    add("bmp_topdown.bmp", "exp_rgb.ppm")
    run(CONVERT, p("src_rgba.png"), "BMP:" + p("bmp_32alpha.bmp"))
    add("bmp_32alpha.bmp", "exp_rgba.ppm", 1, 0.5)

    with open(p("manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
