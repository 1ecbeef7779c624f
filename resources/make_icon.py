#!/usr/bin/env python3
"""Draws the installer's icon, a spider in its web, as a 32 x 32 16-colour .ico file.

Run: python3 resources/make_icon.py resources/installer.ico
The output is the same byte for byte on every run, so the committed icon can be checked against it.
"""
import math
import struct
import sys

SIZE = 32
TRANSPARENT, BLACK, RED, SILVER, GREY, WHITE = -1, 0, 1, 7, 8, 15  # palette indexes

# The standard 16-colour palette as red, green, blue; the bitmap stores each as blue, green, red.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

def draw():
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]

    def plot(x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            pixels[y][x] = colour

    def line(x0, y0, x1, y1, colour):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            plot(round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t), colour)

    cx, cy = 15.5, 15.5
    spokes = 8
    corner = [(cx + math.cos(2 * math.pi * k / spokes + math.pi / 8),
               cy + math.sin(2 * math.pi * k / spokes + math.pi / 8)) for k in range(spokes)]
    for k in range(spokes):
        dx, dy = corner[k][0] - cx, corner[k][1] - cy
        line(cx, cy, cx + dx * 15.5, cy + dy * 15.5, GREY)
    for radius in (3.5, 7, 10.5, 14):
        for k in range(spokes):
            a, b = corner[k], corner[(k + 1) % spokes]
            line(cx + (a[0] - cx) * radius, cy + (a[1] - cy) * radius,
                 cx + (b[0] - cx) * radius, cy + (b[1] - cy) * radius, SILVER)

    # The spider, a little off the centre, with four legs a side.
    sx, sy = 19, 12
    for side in (-1, 1):
        for dy, reach in ((-2, -3), (-1, -1), (1, 1), (2, 3)):
            line(sx + side, sy + dy * 0.5, sx + side * 3, sy + dy, BLACK)
            line(sx + side * 3, sy + dy, sx + side * 4, sy + reach, BLACK)
    for y in range(sy - 2, sy + 4):
        for x in range(sx - 1, sx + 2):
            if (x - sx) ** 2 + (y - sy - 0.5) ** 2 <= 4.5:
                plot(x, y, BLACK)
    plot(sx, sy + 1, RED)
    plot(sx, sy + 2, RED)
    plot(sx - 1, sy - 2, WHITE)
    plot(sx + 1, sy - 2, WHITE)
    return pixels


def ico_bytes(pixels):
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(pixels):  # bottom-up, as bitmaps are stored
        xor = bytearray(SIZE // 2)
        mask = bytearray(SIZE // 8)
        for x, colour in enumerate(row):
            index = 0 if colour == TRANSPARENT else colour
            xor[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if colour == TRANSPARENT:
                mask[x // 8] |= 0x80 >> (x % 8)
        xor_rows.append(bytes(xor))
        and_rows.append(bytes(mask))
    xor_bits, and_bits = b"".join(xor_rows), b"".join(and_rows)
    # BITMAPINFOHEADER: the height counts the colour bitmap and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor_bits) + len(and_bits), 0, 0, 16, 0)
    image = header + colours + xor_bits + and_bits
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(ico_bytes(draw()))


if __name__ == "__main__":
    main()
