#!/usr/bin/env python3
"""Draws the widget images under gui/ and the logos under images/ (run from anywhere).

The PNGs are committed; run this again after changing a drawing. Only the standard library is
used: each image is an RGBA (or RGB) byte raster written through zlib.
"""

import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))


class Raster:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = bytearray(bytes(fill) * (w * h))

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 4
            self.px[i:i + 4] = bytes(c)

    def rect(self, x0, y0, w, h, c):
        for y in range(max(0, y0), min(self.h, y0 + h)):
            for x in range(max(0, x0), min(self.w, x0 + w)):
                self.set(x, y, c)

    def blend(self, x, y, c):
        """Source-over of c onto the pixel (straight alpha)."""
        if not (0 <= x < self.w and 0 <= y < self.h):
            return
        i = (y * self.w + x) * 4
        dr, dg, db, da = self.px[i:i + 4]
        sr, sg, sb, sa = c
        a = sa + da * (255 - sa) / 255.0
        if a <= 0:
            return
        mix = lambda s, d: int(round((s * sa + d * da * (255 - sa) / 255.0) / a))
        self.px[i:i + 4] = bytes((mix(sr, dr), mix(sg, dg), mix(sb, db), int(round(a))))

    def save(self, rel, alpha=True):
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        rows = bytearray()
        stride = self.w * 4
        for y in range(self.h):
            row = self.px[y * stride:(y + 1) * stride]
            if not alpha:
                row = bytes(b for i, b in enumerate(row) if i % 4 != 3)
            rows += b"\0" + row
        colour_type = 6 if alpha else 2
        header = struct.pack(">IIBBBBB", self.w, self.h, 8, colour_type, 0, 0, 0)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                    + chunk(b"IEND", b""))


def coverage(inside, x, y, n=4):
    """Share of an n x n supersampled pixel for which inside(px, py) holds."""
    hits = 0
    for j in range(n):
        for i in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def paint_shape(r, inside, colour, x0=0, y0=0, x1=None, y1=None):
    x1 = r.w if x1 is None else x1
    y1 = r.h if y1 is None else y1
    for y in range(y0, y1):
        for x in range(x0, x1):
            a = coverage(inside, x, y)
            if a > 0:
                r.blend(x, y, colour[:3] + (int(round(colour[3] * a)),))


# ---- Nine-patch button borders, 9 x 9, cut with 3 px borders by the button templates.
def button(fill, bevel_hi, bevel_lo, pressed):
    r = Raster(9, 9, fill + (255,))
    for i in range(9):                       # black outline
        for x, y in ((i, 0), (i, 8), (0, i), (8, i)):
            r.set(x, y, (0, 0, 0, 255))
    for i in range(1, 8):                    # bevel inside the top and left edges, fading out
        g = int(round(bevel_hi + (bevel_lo - bevel_hi) * (i - 1) / 6))
        r.set(i, 1, (g, g, g, 255))
        r.set(1, i, (g, g, g, 255))
    if pressed:                              # soft corners
        for x, y in ((0, 0), (8, 0), (0, 8), (8, 8)):
            r.set(x, y, (0, 0, 0, 96))
    return r


button((36, 36, 36), 78, 55, False).save("gui/button/dark_normal.png")
button((15, 15, 15), 12, 8, True).save("gui/button/dark_pressed.png")
button((48, 50, 49), 95, 81, False).save("gui/button/header_normal.png")
button((26, 26, 26), 20, 14, True).save("gui/button/header_pressed.png")
Raster(9, 9).save("gui/button/blank_normal.png")
Raster(9, 9).save("gui/button/blank_pressed.png")


# ---- Check box indicators, 16 x 16: opaque when enabled, half transparent when disabled.
def checkbox(checked, alpha):
    frame, fill, mark = (99, 99, 99), (36, 36, 36), (198, 213, 210)
    if alpha < 255:
        mark = (129, 136, 133)
    r = Raster(16, 16, frame + (alpha,))
    r.rect(1, 1, 14, 14, fill + (alpha,))
    if checked:
        def tick(x, y):                      # two strokes of a check mark, 2 px wide
            def near(ax, ay, bx, by):
                dx, dy = bx - ax, by - ay
                t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
                return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= 1.1
            return near(3.5, 8.0, 6.5, 11.5) or near(6.5, 11.5, 12.5, 4.5)
        paint_shape(r, tick, mark + (alpha,), 1, 1, 15, 15)
    return r


checkbox(False, 255).save("gui/checkbox/unchecked.png", alpha=False)
checkbox(True, 255).save("gui/checkbox/checked.png", alpha=False)
checkbox(False, 128).save("gui/checkbox/disabled_unchecked.png")
checkbox(True, 128).save("gui/checkbox/disabled_checked.png")

# ---- Combo box arrow, 24 x 24: a small downward triangle in the text colour.
arrow = Raster(24, 24)
paint_shape(arrow, lambda x, y: 9.5 <= y <= 14.5 and abs(x - 12) <= 14.5 - y,
            (198, 213, 210, 255))
arrow.save("gui/combobox/arrow.png")

# ---- Fader knob, 38 x 38: a grey disc with a darker rim; scaled down to 19 x 19 when painted.
knob = Raster(38, 38)
paint_shape(knob, lambda x, y: math.hypot(x - 19, y - 19) <= 18, (20, 20, 20, 255))
paint_shape(knob, lambda x, y: math.hypot(x - 19, y - 19) <= 15.5, (150, 152, 151, 255))
paint_shape(knob, lambda x, y: math.hypot(x - 19, y - 19) <= 5, (198, 213, 210, 255))
knob.save("gui/fader/slider_knob.png")


# ---- Vertical fader film strips: 121 frames 40 px apart; frame i shows the knob at i / 120 of
# the travel from the bottom, in the part (i * 40 + 9, 10, 22, 230).
def fader_strip(center_mark):
    r = Raster(4840, 250)
    groove = (255, 255, 255, 40)
    for i in range(121):
        fx, fy = i * 40 + 9, 10
        r.rect(fx + 4, fy, 14, 230, groove)
        if center_mark:
            r.rect(fx, fy + 114, 22, 2, (198, 213, 210, 160))
        ky = fy + int(round((230 - 35) * (1 - i / 120)))
        r.rect(fx, ky, 22, 35, (20, 20, 20, 255))
        r.rect(fx + 1, ky + 1, 20, 33, (127, 127, 127, 255))
        r.rect(fx + 1, ky + 1, 20, 1, (170, 170, 170, 255))
        r.rect(fx + 3, ky + 17, 16, 1, (36, 36, 36, 255))
    return r


fader_strip(True).save("gui/fader/fader_normal_center_mark_vertical.png")
fader_strip(False).save("gui/fader/fader_normal_no_center_mark_vertical.png")

# ---- Image view background: 20 x 20, grey 128 at top left and bottom right, white elsewhere.
checker = Raster(20, 20, (255, 255, 255, 255))
checker.rect(0, 0, 10, 10, (128, 128, 128, 255))
checker.rect(10, 10, 10, 10, (128, 128, 128, 255))
checker.save("gui/graphics_view/background.png", alpha=False)

# ---- Logo, 458 x 140: a strip of film with three frames, on transparency.
logo = Raster(458, 140)
paint_shape(logo, lambda x, y: 8 <= x <= 450 and 20 <= y <= 120, (30, 28, 26, 255), 0, 0, 458, 140)
for k in range(22):
    hx = 16 + k * 20
    logo.rect(hx, 26, 10, 8, (0, 0, 0, 0))
    logo.rect(hx, 106, 10, 8, (0, 0, 0, 0))
for k, tone in enumerate(((196, 120, 60), (215, 140, 70), (180, 105, 50))):
    logo.rect(24 + k * 142, 40, 126, 60, tone + (255,))
    paint_shape(logo, lambda x, y, c=24 + k * 142 + 63: math.hypot(x - c, y - 70) <= 20, (240, 240, 240, 255),
                24 + k * 142, 40, 24 + k * 142 + 126, 100)
logo.save("images/logo.png")

# ---- Head band behind the logo in the about dialog (97 px high, tiled): a dark vertical ramp.
head = Raster(480, 97)
for y in range(97):
    g = int(round(47 - 24 * y / 96))
    head.rect(0, y, 480, 1, (g, g, g, 255))
head.save("images/Head.png", alpha=False)

# ---- Image area bar icons, 16 x 16, white on transparency (the buttons tint them).
def icon(inside):
    r = Raster(16, 16)
    paint_shape(r, inside, (255, 255, 255, 255))
    return r


def seg_near(x, y, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width


def ring(x, y, cx, cy, rx, ry, width):
    d = math.hypot((x - cx) / rx, (y - cy) / ry)
    return abs(d - 1.0) * min(rx, ry) <= width


def in_box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def box_outline(x, y, x0, y0, x1, y1, w):
    return in_box(x, y, x0, y0, x1, y1) and not in_box(x, y, x0 + w, y0 + w, x1 - w, y1 - w)


# Clipboard: a board with a clip on top.
icon(lambda x, y: box_outline(x, y, 2.5, 3, 13.5, 15, 1.5) or in_box(x, y, 5.5, 1, 10.5, 4.5)
     or in_box(x, y, 5, 8, 11, 9) or in_box(x, y, 5, 11, 11, 12)).save("images/icon_paste.png")
# Arrows: a chevron pointing left or right.
icon(lambda x, y: seg_near(x, y, 10.5, 2.5, 5, 8, 1.4) or seg_near(x, y, 5, 8, 10.5, 13.5, 1.4)
     ).save("images/icon_arrow_left.png")
icon(lambda x, y: seg_near(x, y, 5.5, 2.5, 11, 8, 1.4) or seg_near(x, y, 11, 8, 5.5, 13.5, 1.4)
     ).save("images/icon_arrow_right.png")
# Load: an open folder.
icon(lambda x, y: box_outline(x, y, 1, 4, 15, 14, 1.5) or in_box(x, y, 1, 2.5, 7, 4.5)).save("images/icon_load.png")
# Save: an arrow down into a tray.
icon(lambda x, y: in_box(x, y, 7, 1, 9, 9) or seg_near(x, y, 4, 6, 8, 10, 1.2) or seg_near(x, y, 12, 6, 8, 10, 1.2)
     or in_box(x, y, 1.5, 12.5, 14.5, 14.5) or in_box(x, y, 1.5, 9.5, 3.5, 14.5) or in_box(x, y, 12.5, 9.5, 14.5, 14.5)
     ).save("images/icon_save.png")
# Eye, open (showing the result) and struck through (showing the original).
def eye(x, y):
    upper = seg_near(x, y, 1, 8, 8, 3.5, 1.0) or seg_near(x, y, 8, 3.5, 15, 8, 1.0)
    lower = seg_near(x, y, 1, 8, 8, 12.5, 1.0) or seg_near(x, y, 8, 12.5, 15, 8, 1.0)
    return upper or lower or math.hypot(x - 8, y - 8) <= 2.6


icon(eye).save("images/icon_eye_active.png")
icon(lambda x, y: (eye(x, y) and not seg_near(x, y, 2, 14, 14, 2, 1.6)) or seg_near(x, y, 2.5, 13.5, 13.5, 2.5, 0.8)
     ).save("images/icon_eye_inactive.png")
