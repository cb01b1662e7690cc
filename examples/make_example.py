#!/usr/bin/env python3
"""Draws the example picture (a checkered ball over a grid, with a colour bar) as a PPM on
stdout, in 32 colours, so that `ilbm convert` makes a 5-plane ILBM page of it:

    python3 examples/make_example.py > example.ppm
    build/default/tools/ilbm convert example.ppm examples/example.iff --depth 5
"""
import math
import sys

WIDTH, HEIGHT = 320, 200
BACKGROUND, GRID, SHADOW = (170, 170, 170), (153, 0, 153), (102, 102, 102)
SHADOW_GRID = (85, 0, 85)
BAR = [(255, 17 * i, 0) for i in range(8)] + [(255 - 34 * i, 255, 34 * i) for i in range(8)]
BALL_X, BALL_Y, RADIUS = 150, 88, 62


def ball_colour(x, y):
    """Red and white checks on a sphere, in three shades lit from the upper left."""
    dx, dy = (x - BALL_X) / RADIUS, (y - BALL_Y) / RADIUS
    dz = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
    longitude = math.atan2(dx, dz) + 0.35
    latitude = math.asin(max(-1.0, min(1.0, dy)))
    check = (int(math.floor(longitude * 8 / math.pi)) + int(math.floor(latitude * 8 / math.pi))) % 2
    light = max(0.0, -0.5 * dx - 0.5 * dy + 0.7 * dz)
    shade = 2 if light > 0.75 else 1 if light > 0.35 else 0
    red = ((119, 0, 0), (187, 0, 0), (255, 34, 34))[shade]
    white = ((153, 153, 153), (204, 204, 204), (255, 255, 255))[shade]
    return white if check else red


def pixel(x, y):
    if y >= HEIGHT - 16:
        return BAR[x * len(BAR) // WIDTH]
    if (x - BALL_X) ** 2 + (y - BALL_Y) ** 2 < RADIUS ** 2:
        return ball_colour(x, y)
    in_shadow = (x - BALL_X - 24) ** 2 + ((y - BALL_Y - 10) * 1.0) ** 2 < RADIUS ** 2
    on_grid = x % 16 == 0 or (y < HEIGHT - 16 and y % 16 == 0)
    if on_grid:
        return SHADOW_GRID if in_shadow else GRID
    return SHADOW if in_shadow else BACKGROUND


def main():
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rows.extend(pixel(x, y))
    sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(rows))


if __name__ == "__main__":
    main()
