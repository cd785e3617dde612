#!/usr/bin/env python3
"""Writes the plate qualification wizard's pictures: one 900 x 600 PNG per step hint (the
scanner, the plate, the red laser line and an arrow for the motion, on a light blue
background), the wizard's window icon (32 x 32 and 16 x 16) and the profile configuration
panel's thirteen device icons (48 x 48 and 32 x 32)."""
import math
import struct
import sys
import zlib

BACKGROUND = (204, 226, 246)
PLATE_TOP = (236, 236, 232)
PLATE_FRONT = (170, 172, 176)
PLATE_SIDE = (140, 142, 148)
SCANNER = [(70, 74, 84), (48, 52, 60), (96, 100, 112)]
LASER = (225, 0, 0)
ARROW = (24, 64, 160)


class Picture:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.pixels = [[colour] * width for _ in range(height)]

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.width and 0 <= y < self.height:
            if alpha >= 1:
                self.pixels[y][x] = colour
            else:
                old = self.pixels[y][x]
                self.pixels[y][x] = tuple(round(o + (c - o) * alpha) for o, c in zip(old, colour))

    def polygon(self, points, colour, alpha=1.0):
        """Fills the polygon (even-odd, pixel centres)."""
        top = max(0, int(min(y for _, y in points)))
        bottom = min(self.height - 1, int(max(y for _, y in points)) + 1)
        for y in range(top, bottom + 1):
            yc = y + 0.5
            xs = []
            for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(max(0, math.ceil(a - 0.5)), min(self.width, math.ceil(b - 0.5))):
                    self.blend(x, y, colour, alpha)

    def line(self, a, b, width, colour):
        (x0, y0), (x1, y1) = a, b
        length = math.hypot(x1 - x0, y1 - y0) or 1.0
        nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def arrow(self, a, b, width, colour, both=False):
        (x0, y0), (x1, y1) = a, b
        length = math.hypot(x1 - x0, y1 - y0)
        ux, uy = (x1 - x0) / length, (y1 - y0) / length
        head = width * 3

        def tip(x, y, dx, dy):
            self.polygon([(x, y), (x - dx * head * 1.4 - dy * head, y - dy * head * 1.4 + dx * head),
                          (x - dx * head * 1.4 + dy * head, y - dy * head * 1.4 - dx * head)], colour)

        start = (x0 + ux * head * 1.2, y0 + uy * head * 1.2) if both else a
        self.line(start, (x1 - ux * head * 1.2, y1 - uy * head * 1.2), width, colour)
        tip(x1, y1, ux, uy)
        if both:
            tip(x0, y0, -ux, -uy)

    def png(self, path, alpha=None):
        rows = []
        for y, row in enumerate(self.pixels):
            line = bytearray([0])
            for x, rgb in enumerate(row):
                line += bytes(rgb)
                if alpha is not None:
                    line.append(alpha[y][x])
            rows.append(bytes(line))
        kind = 6 if alpha is not None else 2

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, kind, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
        if path:
            with open(path, "wb") as f:
                f.write(data)
        return data


class View:
    """An oblique view of the plate's world: x right, y away from the user, z up (millimetres)."""

    def __init__(self, cx, cy, scale):
        self.cx, self.cy, self.scale = cx, cy, scale

    def __call__(self, p):
        x, y, z = p
        return (self.cx + self.scale * (x + 0.45 * y), self.cy - self.scale * (z + 0.32 * y))


def rotate(p, tilt_x, tilt_y):
    """Turns p about the x axis by tilt_x and then about the y axis by tilt_y (degrees)."""
    x, y, z = p
    a = math.radians(tilt_x)
    y, z = y * math.cos(a) - z * math.sin(a), y * math.sin(a) + z * math.cos(a)
    b = math.radians(tilt_y)
    x, z = x * math.cos(b) + z * math.sin(b), -x * math.sin(b) + z * math.cos(b)
    return (x, y, z)


def plate(p, view):
    w, d, t = 160, 110, 18
    top = [(-w, -d, 0), (w, -d, 0), (w, d, 0), (-w, d, 0)]
    front = [(-w, -d, 0), (w, -d, 0), (w, -d, -t), (-w, -d, -t)]
    side = [(w, -d, 0), (w, d, 0), (w, d, -t), (w, -d, -t)]
    for face, colour in ((front, PLATE_FRONT), (side, PLATE_SIDE), (top, PLATE_TOP)):
        p.polygon([view(q) for q in face], colour)


def scanner(p, view, at, tilt_x, tilt_y):
    """A box with a handle, its laser window at `at`, turned by the tilts."""
    def place(q):
        r = rotate(q, tilt_x, tilt_y)
        return view((at[0] + r[0], at[1] + r[1], at[2] + r[2]))

    def box(x0, x1, y0, y1, z0, z1):
        faces = [
            ([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], SCANNER[0]),
            ([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], SCANNER[1]),
            ([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], SCANNER[2]),
        ]
        for face, colour in faces:
            p.polygon([place(q) for q in face], colour)

    box(-45, 45, -18, 18, 0, 50)
    box(-12, 12, -10, 10, 50, 120)
    p.polygon([place(q) for q in [(-30, -18.5, 4), (30, -18.5, 4), (30, -18.5, 12), (-30, -18.5, 12)]], LASER)


def laser(p, view, source, a, b):
    p.polygon([view(source), view(a), view(b)], LASER, 0.3)
    p.line(view(a), view(b), 5, LASER)


def hint(step):
    p = Picture(900, 600, BACKGROUND)
    view = View(420, 400, 1.25)
    plate(p, view)
    across = [(-120, -20, 0), (120, -20, 0)]  # a line across the plate, left to right
    along = [(40, -90, 0), (40, 90, 0)]       # a line along it, near to far
    if step in (0, 1):
        # Over one side edge of the plate, its top and its side, moving along the edge.
        sign = -1 if step == 0 else 1
        x = 160 * sign
        source = (x + 10 * sign, -30, 140)
        scanner(p, view, source, 0, -20 * sign)
        laser(p, view, source, (x - 45 * sign, -30, 0), (x, -30, 0))
        laser(p, view, source, (x, -30, 0), (x, -30, -18))
        p.arrow(view((x + 70 * sign, -100, 20)), view((x + 70 * sign, 100, 20)), 9, ARROW)
    elif step in (2, 4, 5):
        # Across the plate, moving away; inclined forward or back.
        tilt = {2: 0, 4: -45, 5: 45}[step]
        source = (0, -20 - 170 * math.sin(math.radians(-tilt)), 170 * math.cos(math.radians(tilt)))
        scanner(p, view, source, tilt, 0)
        laser(p, view, source, *across)
        p.arrow(view((180, -80, 40)), view((180, 90, 40)), 9, ARROW)
    elif step in (3, 6, 7):
        # Along the plate, moving from right to left; inclined left or right.
        tilt = {3: 0, 6: -45, 7: 45}[step]
        source = (40 - 170 * math.sin(math.radians(tilt)), 0, 170 * math.cos(math.radians(tilt)))
        scanner(p, view, source, 0, tilt)
        laser(p, view, source, *along)
        p.arrow(view((150, -140, 30)), view((-150, -140, 30)), 9, ARROW)
    else:
        # Quickly up and down over the plate's middle.
        source = (0, -20, 150)
        scanner(p, view, source, 0, 0)
        laser(p, view, source, *across)
        p.arrow(view((-150, -20, 60)), view((-150, -20, 300)), 9, ARROW, both=True)
        for k in range(3):
            p.line(view((-195, -20, 120 + 40 * k)), view((-175, -20, 120 + 40 * k)), 5, ARROW)
    return p


def icon(size):
    """The window icon: the plate with the laser line across it, on a transparent ground."""
    p = Picture(size, size, (0, 0, 0))
    k = size / 32
    plate_top = [(3 * k, 20 * k), (21 * k, 20 * k), (29 * k, 12 * k), (11 * k, 12 * k)]
    plate_front = [(3 * k, 20 * k), (21 * k, 20 * k), (21 * k, 24 * k), (3 * k, 24 * k)]
    plate_side = [(21 * k, 20 * k), (29 * k, 12 * k), (29 * k, 16 * k), (21 * k, 24 * k)]
    shapes = [(plate_front, PLATE_FRONT), (plate_side, PLATE_SIDE), (plate_top, PLATE_TOP),
              ([(11 * k, 4 * k), (21 * k, 4 * k), (21 * k, 9 * k), (11 * k, 9 * k)], SCANNER[0]),
              ([(14 * k, 9 * k), (18 * k, 9 * k), (25 * k, 16 * k), (7 * k, 16 * k)], LASER)]
    alpha = [[0] * size for _ in range(size)]
    for points, colour in shapes:
        p.polygon(points, colour)
        mask = Picture(size, size, (0, 0, 0))
        mask.polygon(points, (255, 255, 255))
        for y in range(size):
            for x in range(size):
                if mask.pixels[y][x][0]:
                    alpha[y][x] = 255
    return p.png(None, alpha)


def ico(path, pictures):
    """An icon file whose entries are PNG pictures."""
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    entries, data = b"", b""
    for size, png in pictures:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(path, "wb") as f:
        f.write(header + entries + data)


BALLOON = (40, 110, 210)
BOLT = (250, 200, 20)
ARM = (200, 120, 30)
DARK = [(34, 36, 40), (20, 22, 26), (56, 58, 64)]
EMPTY = (1, 2, 3)  # the ground of an icon picture, left transparent


def balloon(p, k):
    """An information balloon at the top right: a blue bubble with a white "i"."""
    p.polygon([(27 * k + 10 * k * math.cos(a / 12 * math.pi), 12 * k + 9 * k * math.sin(a / 12 * math.pi))
               for a in range(24)], BALLOON)
    p.polygon([(28 * k, 19 * k), (34 * k, 19 * k), (30 * k, 25 * k)], BALLOON)
    p.line((27 * k, 10 * k), (27 * k, 18 * k), 3 * k, (255, 255, 255))
    p.line((27 * k, 5 * k), (27 * k, 7 * k), 3 * k, (255, 255, 255))


def bolt(p, k):
    """A lightning bolt at the top right."""
    p.polygon([(38 * k, 2 * k), (30 * k, 16 * k), (36 * k, 16 * k), (31 * k, 28 * k), (44 * k, 11 * k),
               (38 * k, 11 * k), (43 * k, 2 * k)], BOLT)


def controller(p, k):
    p.polygon([(4 * k, 22 * k), (30 * k, 22 * k), (30 * k, 44 * k), (4 * k, 44 * k)], SCANNER[2])
    p.polygon([(4 * k, 22 * k), (30 * k, 22 * k), (34 * k, 18 * k), (8 * k, 18 * k)], SCANNER[0])
    for y in (28, 34):
        p.line((8 * k, y * k), (26 * k, y * k), 2 * k, (210, 214, 222))
    p.polygon([(22 * k, 38 * k), (26 * k, 38 * k), (26 * k, 41 * k), (22 * k, 41 * k)], (40, 200, 60))


def line_scanner(p, k, colours=SCANNER):
    p.polygon([(6 * k, 20 * k), (28 * k, 20 * k), (28 * k, 32 * k), (6 * k, 32 * k)], colours[0])
    p.polygon([(10 * k, 32 * k), (24 * k, 32 * k), (24 * k, 36 * k), (10 * k, 36 * k)], colours[1])
    p.polygon([(17 * k, 36 * k), (19 * k, 36 * k), (30 * k, 46 * k), (6 * k, 46 * k)], LASER)


def handheld(p, k, colours=SCANNER):
    p.polygon([(6 * k, 18 * k), (26 * k, 18 * k), (30 * k, 26 * k), (10 * k, 26 * k)], colours[2])
    p.polygon([(10 * k, 26 * k), (30 * k, 26 * k), (30 * k, 30 * k), (10 * k, 30 * k)], colours[0])
    p.polygon([(14 * k, 30 * k), (20 * k, 30 * k), (18 * k, 46 * k), (12 * k, 46 * k)], colours[1])
    p.polygon([(24 * k, 30 * k), (26 * k, 30 * k), (38 * k, 44 * k), (30 * k, 46 * k)], LASER)


def arm(p, k):
    p.polygon([(4 * k, 40 * k), (20 * k, 40 * k), (20 * k, 46 * k), (4 * k, 46 * k)], SCANNER[1])
    p.line((12 * k, 40 * k), (12 * k, 26 * k), 5 * k, ARM)
    p.line((12 * k, 26 * k), (28 * k, 16 * k), 5 * k, ARM)
    p.line((28 * k, 16 * k), (36 * k, 30 * k), 4 * k, ARM)
    p.line((36 * k, 30 * k), (36 * k, 38 * k), 2 * k, SCANNER[0])


def styli(p, k):
    for x, length in ((10, 34), (24, 40), (38, 28)):
        p.line((x * k, 4 * k), (x * k, (4 + length) * k), 3 * k, SCANNER[2])
        p.polygon([((x - 3) * k + 3 * k * math.cos(a / 8 * math.pi) + 3 * k, (4 + length) * k + 3 * k * math.sin(a / 8 * math.pi))
                   for a in range(16)], LASER)


def field_of_view(p, k):
    p.polygon([(18 * k, 8 * k), (30 * k, 8 * k), (42 * k, 38 * k), (6 * k, 38 * k)], (120, 200, 120))
    p.arrow((6 * k, 44 * k), (42 * k, 44 * k), 2 * k, ARROW, both=True)
    p.arrow((45 * k, 8 * k), (45 * k, 38 * k), 2 * k, ARROW, both=True)


def qualification_plate(p, k):
    p.polygon([(4 * k, 30 * k), (32 * k, 30 * k), (44 * k, 18 * k), (16 * k, 18 * k)], PLATE_TOP)
    p.polygon([(4 * k, 30 * k), (32 * k, 30 * k), (32 * k, 36 * k), (4 * k, 36 * k)], PLATE_FRONT)
    p.polygon([(32 * k, 30 * k), (44 * k, 18 * k), (44 * k, 24 * k), (32 * k, 36 * k)], PLATE_SIDE)
    p.polygon([(18 * k, 4 * k), (30 * k, 4 * k), (30 * k, 10 * k), (18 * k, 10 * k)], SCANNER[0])
    p.polygon([(23 * k, 10 * k), (25 * k, 10 * k), (38 * k, 24 * k), (10 * k, 24 * k)], LASER)


# The device icons of the profile configuration panel, by icon id.
DEVICE_ICONS = {
    1000: [controller, balloon], 1001: [controller, balloon], 1002: [line_scanner, balloon], 1003: [arm],
    1004: [styli], 1005: [arm, balloon], 1006: [line_scanner, bolt], 1007: [handheld, bolt],
    1008: [field_of_view], 1009: [handheld, balloon], 1010: [qualification_plate],
    1011: [lambda p, k: handheld(p, k, DARK), bolt], 1012: [lambda p, k: handheld(p, k, DARK), balloon],
}


def device_icon(parts, size):
    """One device icon on a transparent ground (48 x 48 design units scaled to size)."""
    p = Picture(size, size, EMPTY)
    for part in parts:
        part(p, size / 48)
    alpha = [[0 if rgb == EMPTY else 255 for rgb in row] for row in p.pixels]
    return p.png(None, alpha)


NAMES = ["side1", "side2", "horizontal", "horizontal90", "front45", "back45", "left45", "right45",
         "verticalfast"]


def main(folder):
    for step, name in enumerate(NAMES):
        hint(step).png(f"{folder}/hint_{name}.png")
    ico(f"{folder}/qualification.ico", [(32, icon(32)), (16, icon(16))])
    for number, parts in DEVICE_ICONS.items():
        ico(f"{folder}/device{number}.ico", [(48, device_icon(parts, 48)), (32, device_icon(parts, 32))])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
