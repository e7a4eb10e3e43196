#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's icon: a blue tile with a waveform whose last bars are
stretched, and a small plus/minus mark; as ui/resources/varnelo.png and, the
same shapes as vectors, ui/resources/varnelo.svg (sharp at every size).
  scripts/make-icon.py [OUT.png [OUT.svg]]"""
import math
import struct
import sys
import zlib

SIZE = 128


def blend(dst, src, alpha):
    return tuple(round(d * (1 - alpha) + s * alpha) for d, s in zip(dst, src))


def bars():
    """The waveform's bars: (left x, height on each side of the middle, colour)."""
    x, i = 18, 0
    while x < SIZE - 20:
        h = 8 + 30 * abs(math.sin(i * 0.55)) * (0.6 + 0.4 * math.sin(i * 0.21))
        yield x, h, (255, 255, 255) if x < 70 else (255, 214, 90)
        x += 6 if x < 70 else 8
        i += 1


MID = SIZE // 2 + 4


def svg():
    radius, margin = 22, 6
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">',
        '<defs><linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#286ec8"/><stop offset="1" stop-color="#143c82"/></linearGradient></defs>',
        f'<rect x="{margin}" y="{margin}" width="{SIZE - 2 * margin - 1}" height="{SIZE - 2 * margin - 1}" '
        f'rx="{radius}" fill="url(#tile)"/>',
    ]
    for x, h, colour in bars():
        top, bottom = int(MID - h), int(MID + h)
        parts.append(f'<rect x="{x}" y="{top}" width="3" height="{bottom - top}" fill="#{bytes(colour).hex()}"/>')
    parts.append('<path d="M93 21h15v3H93zM99 15h3v15h-3zM93 35h15v3H93z" fill="#ffffff"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def draw():
    px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    radius, margin = 22, 6
    top = (40, 110, 200)
    bottom = (20, 60, 130)
    for y in range(SIZE):
        for x in range(SIZE):
            # Rounded square, with a soft edge one pixel wide.
            cx = min(max(x, margin + radius), SIZE - 1 - margin - radius)
            cy = min(max(y, margin + radius), SIZE - 1 - margin - radius)
            d = math.hypot(x - cx, y - cy) - radius
            if d < 1:
                a = 1.0 if d <= 0 else 1 - d
                t = y / (SIZE - 1)
                c = tuple(round(top[i] * (1 - t) + bottom[i] * t) for i in range(3))
                px[y][x] = c + (round(255 * a),)
    # Waveform bars: a sine envelope; the right-hand part spaced wider.
    for x, h, colour in bars():
        for yy in range(int(MID - h), int(MID + h)):
            for xx in range(x, x + 3):
                r, g, b, a = px[yy][xx]
                if a:
                    px[yy][xx] = blend((r, g, b), colour, 0.95) + (a,)
    # Plus/minus mark at the top right.
    for dx in range(-7, 8):
        for t in (-1, 0, 1):
            for (xx, yy) in ((100 + dx, 22 + t), (100 + t, 22 + dx), (100 + dx, 36 + t)):
                if abs(dx) <= 7:
                    px[yy][xx] = (255, 255, 255, 255)
    return px


def png(px):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "ui/resources/varnelo.png"
    with open(out, "wb") as f:
        f.write(png(draw()))
    with open(sys.argv[2] if len(sys.argv) > 2 else "ui/resources/varnelo.svg", "w") as f:
        f.write(svg())
