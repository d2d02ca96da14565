#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file.

The picture is a green shield with a dark outline and a white check mark, clear
down to 16 x 16 pixels and in 16 colours. The icon holds nine images: 16, 32 and
48 pixels square, each in 16 colours (4-bit), 256 colours (8-bit) and 32-bit
colour with alpha. Only the Python standard library is used; the result is
committed, so the build needs nothing of this script.

Usage: scripts/make-icon.py [output, default resources/cadclean.ico]
"""

import math
import pathlib
import struct
import sys

SIZES = (16, 32, 48)
DEPTHS = (4, 8, 32)
SUPERSAMPLING = 8

OUTLINE = (16, 48, 16)
FILL = (0, 170, 0)
CHECK = (255, 255, 255)

# The 16 colours of the classic Windows palette.
PALETTE_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# A 6 x 6 x 6 colour cube, then black for the 40 unused entries.
PALETTE_256 = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE_256 += [(0, 0, 0)] * (256 - len(PALETTE_256))


def shield_half_width(y, inset):
    """Half the shield's width at height y (0 top, 1 bottom), shrunk by inset."""
    top, shoulder, tip = 0.06 + inset, 0.50, 0.95 - inset * 1.6
    if y < top or y > tip:
        return -1.0
    if y <= shoulder:
        return 0.38 - inset
    t = (y - shoulder) / (tip - shoulder)
    return (0.38 - inset) * (1.0 - t * t)


def inside_shield(x, y, inset=0.0):
    return abs(x - 0.5) <= shield_half_width(y, inset)


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


CHECK_POINTS = ((0.29, 0.50), (0.45, 0.67), (0.73, 0.31))
CHECK_HALF_THICKNESS = 0.075
OUTLINE_WIDTH = 0.08


def on_check(x, y):
    (ax, ay), (bx, by), (cx, cy) = CHECK_POINTS
    return min(distance_to_segment(x, y, ax, ay, bx, by),
               distance_to_segment(x, y, bx, by, cx, cy)) <= CHECK_HALF_THICKNESS


def colour_at(x, y):
    """RGBA of one sample of the picture, in unit coordinates."""
    if not inside_shield(x, y):
        return None
    if not inside_shield(x, y, OUTLINE_WIDTH):
        return OUTLINE
    return CHECK if on_check(x, y) else FILL


def render(size):
    """Rows top to bottom of (r, g, b, a) pixels, averaged over the samples."""
    rows = []
    n = SUPERSAMPLING
    for row in range(size):
        pixels = []
        for column in range(size):
            totals, covered = [0, 0, 0], 0
            for sy in range(n):
                for sx in range(n):
                    sample = colour_at((column + (sx + 0.5) / n) / size, (row + (sy + 0.5) / n) / size)
                    if sample is not None:
                        covered += 1
                        for i in range(3):
                            totals[i] += sample[i]
            if covered == 0:
                pixels.append((0, 0, 0, 0))
            else:
                rgb = tuple(round(t / covered) for t in totals)
                pixels.append(rgb + (round(255 * covered / (n * n)),))
        rows.append(pixels)
    return rows


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - rgb[k]) ** 2 for k in range(3)))


def pack_rows(rows, bits_per_pixel, pixel_values):
    """Bottom-up rows of a DIB, each padded to a multiple of four bytes."""
    out = bytearray()
    for row in reversed(rows):
        bits = 0
        count = 0
        line = bytearray()
        for pixel in row:
            for value in pixel_values(pixel):
                bits = (bits << bits_per_pixel) | value
                count += bits_per_pixel
                while count >= 8:
                    count -= 8
                    line.append((bits >> count) & 0xFF)
        if count:
            line.append((bits << (8 - count)) & 0xFF)
        line += bytes(-len(line) % 4)
        out += line
    return bytes(out)


def image(rows, depth):
    """One icon image: BITMAPINFOHEADER, palette, colour bits, transparency mask."""
    size = len(rows)
    opaque = lambda pixel: pixel[3] >= 128
    if depth == 32:
        palette = []
        colour = pack_rows(rows, 8, lambda p: (p[2], p[1], p[0], p[3]))
    else:
        palette = PALETTE_16 if depth == 4 else PALETTE_256
        colour = pack_rows(rows, depth, lambda p: (nearest(palette, p[:3]) if opaque(p) else 0,))
    mask = pack_rows(rows, 1, lambda p: (0 if opaque(p) else 1,))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0, len(colour) + len(mask), 0, 0, 0, 0)
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + quads + colour + mask


def icon_file():
    images = []
    for size in SIZES:
        rows = render(size)
        for depth in DEPTHS:
            images.append((size, depth, image(rows, depth)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, data = b"", b""
    for size, depth, bits in images:
        colour_count = 16 if depth == 4 else 0
        entries += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, depth, len(bits), offset + len(data))
        data += bits
    return directory + entries + data


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "resources" / "cadclean.ico"
    output.write_bytes(icon_file())


if __name__ == "__main__":
    main()
