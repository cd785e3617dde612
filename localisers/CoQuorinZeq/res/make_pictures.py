#!/usr/bin/env python3
"""Writes the wizard's pictures as 1-bit BMP files: line drawings of the cone and the sphere
methods, their progress backgrounds and the numbered step pictures."""
import math
import struct
import sys


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[1] * width for _ in range(height)]  # 1 white, 0 black

    def dot(self, x, y, r=1):
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                px, py = int(x + dx), int(y + dy)
                if 0 <= px < self.width and 0 <= py < self.height:
                    self.pixels[py][px] = 0

    def line(self, x0, y0, x1, y1, r=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            t = i / n
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r)

    def circle(self, cx, cy, radius, r=1, start=0.0, end=360.0):
        n = int(2 * math.pi * radius) + 8
        for i in range(n + 1):
            a = math.radians(start + (end - start) * i / n)
            self.dot(cx + radius * math.cos(a), cy - radius * math.sin(a), r)

    def frame(self):
        w, h = self.width - 1, self.height - 1
        for x0, y0, x1, y1 in ((0, 0, w, 0), (w, 0, w, h), (w, h, 0, h), (0, h, 0, 0)):
            self.line(x0, y0, x1, y1, 0)

    def bars(self, count, x, y, height):
        for i in range(count):
            self.line(x + 14 * i, y, x + 14 * i, y + height, 2)

    def save(self, path):
        stride = ((self.width + 31) // 32) * 4
        rows = []
        for row in reversed(self.pixels):
            bits = bytearray(stride)
            for x, v in enumerate(row):
                if v:
                    bits[x // 8] |= 0x80 >> (x % 8)
            rows.append(bytes(bits))
        data = b"".join(rows)
        offset = 14 + 40 + 8
        header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 1, 0, len(data), 2835, 2835, 2, 2)
        palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
        with open(path, "wb") as f:
            f.write(header + info + palette + data)


def cone(p, cx, cy, size):
    p.line(cx - size, cy - size, cx, cy, 2)
    p.line(cx + size, cy - size, cx, cy, 2)
    p.line(cx - size, cy - size, cx + size, cy - size, 1)


def probe(p, cx, cy, length, degrees):
    a = math.radians(degrees)
    p.line(cx, cy, cx + length * math.sin(a), cy - length * math.cos(a), 3)
    p.circle(cx, cy, 8, 1)


def main(folder):
    p = Picture(240, 240)
    cone(p, 120, 190, 70)
    probe(p, 120, 182, 150, 25)
    p.frame()
    p.save(f"{folder}/cone.bmp")

    p = Picture(240, 240)
    p.circle(120, 160, 60, 2)
    probe(p, 120 + 68 * math.sin(math.radians(35)), 160 - 68 * math.cos(math.radians(35)), 120, 35)
    p.frame()
    p.save(f"{folder}/sphere.bmp")

    p = Picture(640, 560)
    cone(p, 202, 355 + 10, 120)
    p.circle(202, 355, 274, 0, -90.0, 90.0)
    p.line(202, 355, 202, 40, 0)
    p.save(f"{folder}/view_cone.bmp")

    for k in range(5):
        p = Picture(627, 478)
        p.circle(313, 300, 110, 2)
        p.line(60, 430, 566, 430, 1)
        p.bars(k + 1, 30, 30, 40)
        p.save(f"{folder}/sphere_view_{k + 1}.bmp")

    for k in range(3):
        p = Picture(290, 290)
        p.frame()
        cone(p, 145, 230, 80)
        probe(p, 145, 222, 170, [-30, 0, 30][k])
        p.bars(k + 1, 20, 20, 30)
        p.save(f"{folder}/step_{k + 1}.bmp")
    for k in range(5):
        p = Picture(290, 290)
        p.frame()
        p.circle(145, 190, 70, 2)
        probe(p, 145 + 78 * math.sin(math.radians(40 * k - 80)), 190 - 78 * math.cos(math.radians(40 * k - 80)), 120,
              40 * k - 80 if k % 2 == 0 else 40 * k - 80 + 90)
        p.bars(k + 1, 20, 20, 30)
        p.save(f"{folder}/sphere_step_{k + 1}.bmp")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
