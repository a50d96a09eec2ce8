#!/usr/bin/env python3
"""Draws the program's two icons and writes them as .ico files.

    python3 tools/mkicons.py src/resources

redraws src/resources/lumora.ico and book.ico, which are kept in the
repository: no build step runs this, so run it by hand after changing a
drawing here, and commit the icons it writes (the same drawing gives the
same bytes).

lumora.ico (icon 500): an open book under a large letter A on a blue tile,
at 32x32 and 16x16 with a 256-colour palette and at 48x48 and 32x32 with
an alpha channel; then, with alpha, the sizes that Windows asks for at
other scalings (small and large icon: 20 and 40 at 125 %, 24 and 48 at
150 %, 32 and 64 at 200 %).  book.ico (icon 502): an open book with the
letters a, b and c on its pages, at 48x48 and 32x32 with alpha, and at
64x64 for the About dialog at 200 %.  New sizes are added after the old
ones, whose pictures stay byte for byte as they were.  Plain Python only, so
the icons can be redrawn anywhere; the folder given (default: the current
one) receives both files.
"""
import math
import struct
import sys

SUB = 4  # samples per pixel edge


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def in_poly(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def in_round_rect(px, py, l, t, r, b, rad):
    cx = min(max(px, l + rad), r - rad)
    cy = min(max(py, t + rad), b - rad)
    return l <= px <= r and t <= py <= b and math.hypot(px - cx, py - cy) <= rad


def stroke(segs, width):
    return lambda x, y: any(seg_dist(x, y, *s) <= width / 2 for s in segs)


def ring(cx, cy, rad, width, gap_from=None, gap_to=None):
    def f(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - rad) > width / 2:
            return False
        if gap_from is None:
            return True
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return not (a >= gap_from or a <= gap_to)
    return f


LEFT_PAGE = [(0.50, 0.40), (0.14, 0.33), (0.14, 0.82), (0.50, 0.89)]
RIGHT_PAGE = [(0.50, 0.40), (0.86, 0.33), (0.86, 0.82), (0.50, 0.89)]
COVER = [(0.50, 0.44), (0.08, 0.37), (0.08, 0.88), (0.50, 0.95), (0.92, 0.88), (0.92, 0.37)]


def app_layers():
    """Icon 500: blue tile, white book, yellow A."""
    return [
        (lambda x, y: in_round_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18), (47, 95, 170)),
        (lambda x, y: in_poly(x, y, COVER), (25, 50, 100)),
        (lambda x, y: in_poly(x, y, LEFT_PAGE) or in_poly(x, y, RIGHT_PAGE), (250, 248, 235)),
        (stroke([(0.50, 0.40, 0.50, 0.89)], 0.04), (120, 120, 120)),
        (stroke([(0.30, 0.55, 0.50, 0.06), (0.50, 0.06, 0.70, 0.55), (0.37, 0.38, 0.63, 0.38)], 0.12),
         (255, 200, 30)),
    ]


def book_layers():
    """Icon 502: red book, cream pages, letters a b c."""
    return [
        (lambda x, y: in_poly(x, y, COVER), (190, 40, 45)),
        (lambda x, y: in_poly(x, y, LEFT_PAGE) or in_poly(x, y, RIGHT_PAGE), (255, 250, 230)),
        (stroke([(0.50, 0.40, 0.50, 0.89)], 0.03), (150, 120, 100)),
        (ring(0.28, 0.10 + 0.50, 0.09, 0.06), (30, 90, 180)),
        (stroke([(0.37, 0.48, 0.37, 0.70)], 0.06), (30, 90, 180)),
        (stroke([(0.60, 0.38, 0.60, 0.72)], 0.06), (40, 140, 60)),
        (ring(0.68, 0.62, 0.085, 0.06), (40, 140, 60)),
        (ring(0.50, 0.18, 0.12, 0.07, 320, 40), (230, 120, 20)),
    ]


def render(layers, size):
    """Returns rows (top first) of (r, g, b, a) tuples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) / size
                    y = (py + (sy + 0.5) / SUB) / size
                    col = None
                    for test, c in layers:
                        if test(x, y):
                            col = c
                    if col:
                        acc[0] += col[0]
                        acc[1] += col[1]
                        acc[2] += col[2]
                        acc[3] += 1
            n = SUB * SUB
            if acc[3]:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                            round(255 * acc[3] / n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def mask_bytes(rows, size):
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def image_32(rows, size):
    head = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    pix = b"".join(struct.pack("BBBB", p[2], p[1], p[0], p[3]) for row in reversed(rows) for p in row)
    return head + pix + mask_bytes(rows, size)


def image_8(rows, size):
    # The web-safe colour cube: every pixel snaps to its nearest level.
    levels = [0, 51, 102, 153, 204, 255]
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r in levels for g in levels for b in levels)
    palette += b"\0\0\0\0" * (256 - 216)
    snap = lambda v: min(range(6), key=lambda i: abs(levels[i] - v))
    stride = (size + 3) & ~3
    pix = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, p in enumerate(row):
            line[x] = snap(p[0]) * 36 + snap(p[1]) * 6 + snap(p[2]) if p[3] >= 128 else 0
        pix += bytes(line)
    head = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(pix), 0, 0, 256, 0)
    return head + palette + pix + mask_bytes(rows, size)


def write_ico(path, layers, formats):
    images = []
    for size, bpp in formats:
        rows = render(layers, size)
        images.append((size, bpp, image_8(rows, size) if bpp == 8 else image_32(rows, size)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_ico(folder + "/lumora.ico", app_layers(),
              [(32, 8), (16, 8), (48, 32), (32, 32), (20, 32), (24, 32), (40, 32), (64, 32)])
    write_ico(folder + "/book.ico", book_layers(), [(48, 32), (32, 32), (64, 32)])
