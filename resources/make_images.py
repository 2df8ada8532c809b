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

# ---- Tint wheel, 140 x 140: hue by angle (0 = red at the top, counter-clockwise, as the widget
# maps it), saturation rising to the rim, on transparency outside radius 69 around (70, 70); the
# widget hit-tests this alpha, so its corners pass clicks to the arc beside it.
def hsv_to_rgb(h, s, v):
    h = (h % 360.0) / 60.0
    i = int(h)
    f = h - i
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    r, g, b = ((v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q))[i % 6]
    return tuple(int(round(c * 255)) for c in (r, g, b))


wheel = Raster(140, 140)
for y in range(140):
    for x in range(140):
        dx, dy = x - 70, y - 70
        d = math.hypot(dx, dy)
        a = max(0.0, min(1.0, 70.0 - d))
        if a <= 0:
            continue
        hue = (270.0 - math.degrees(math.atan2(dy, dx))) % 360.0
        s = min(1.0, d / 69.0)
        rgb = hsv_to_rgb(hue, s, 0.62 + 0.26 * s)
        if d > 67.0:                         # a dark rim sets the wheel off the panel
            rgb = tuple(int(round(c * 0.45)) for c in rgb)
        wheel.set(x, y, rgb + (int(round(255 * a)),))
wheel.save("images/master_xy_background.png")

# ---- Saturation arc, 86 x 119, drawn into the widget's rectangle (10, 20)-(95, 138): a band
# 12 px wide that follows the arrow's path x = 35 - 20 sin(pi s), grey at the bottom (s = 0) and
# a full spectrum at the top (s = 1).
arc = Raster(86, 119)
for y in range(119):
    wy = y + 20                              # widget row
    along = (133.0 - wy) / 106.0              # the arrow's parameter; beyond 0..1 the curve runs on
    s = max(0.0, min(1.0, along))
    centre = 35.0 - 20.0 * math.sin(math.pi * along) + 8.0 - 10.0   # image column of the band's middle
    for x in range(86):
        cover = max(0.0, min(1.0, 6.5 - abs(x + 0.5 - centre)))
        if wy < 21 or wy > 137:
            cover = 0.0
        if cover <= 0:
            continue
        across = (x + 0.5 - (centre - 6.0)) / 12.0
        vivid = hsv_to_rgb(360.0 * max(0.0, min(1.0, across)), 0.85, 0.85)
        grey = (108, 108, 108)
        rgb = tuple(int(round(g + (v - g) * s)) for g, v in zip(grey, vivid))
        arc.set(x, y, rgb + (int(round(255 * cover)),))
arc.save("images/global_saturation_background.png")


# ---- Main window. Tool icons are white shapes on transparency, 20 x 20 (the size the top bar
# draws them): the buttons tint them grey, and white or their own colours under the mouse.
def window_icon(inside, size=(20, 20), colour=(255, 255, 255, 255)):
    r = Raster(*size)
    paint_shape(r, inside, colour)
    return r


def gear(x, y):
    d = math.hypot(x - 10, y - 10)
    a = math.atan2(y - 10, x - 10)
    tooth = math.cos(8 * a) > 0.2
    return (d <= 6.5 or (tooth and d <= 9.0)) and d >= 2.6


window_icon(gear).save("images/icon_gear_wheel.png")


def selection(x, y):
    on_edge = (2 <= x <= 18 and 2 <= y <= 18) and not (3.6 <= x <= 16.4 and 3.6 <= y <= 16.4)
    along = x if (y < 3.6 or y > 16.4) else y
    return on_edge and (int(along) // 3) % 2 == 0


window_icon(selection).save("images/icon_selection.png")


def angle(x, y):
    arm = seg_near(x, y, 3, 17, 18, 17, 1.0) or seg_near(x, y, 3, 17, 15, 4, 1.0)
    d = math.hypot(x - 3, y - 17)
    a = math.degrees(math.atan2(17 - y, x - 3))
    arc = abs(d - 8.5) <= 0.7 and 0 <= a <= 47
    return arm or arc


window_icon(angle).save("images/icon_angle.png")


def invert(x, y):
    d = math.hypot(x - 10, y - 10)
    return abs(d - 8) <= 0.9 or (d <= 8 and x >= 10)


window_icon(invert).save("images/icon_invert.png")


def hatching(x, y):
    in_box = 2 <= x <= 18 and 2 <= y <= 18
    frame = in_box and not (3.4 <= x <= 16.6 and 3.4 <= y <= 16.6)
    return frame or (in_box and (x + y) % 5 < 1.6)


window_icon(hatching, colour=(150, 156, 152, 255)).save("images/icon_hatching_off.png")
window_icon(hatching, colour=(235, 60, 50, 255)).save("images/icon_hatching_on.png")


def info(x, y):
    d = math.hypot(x - 10, y - 10)
    ring = abs(d - 8.3) <= 0.9
    dot = math.hypot(x - 10, y - 6) <= 1.3
    stem = abs(x - 10) <= 1.0 and 8.6 <= y <= 14.5
    return ring or dot or stem


window_icon(info).save("images/info_round.png")


# Menu icons, drawn in the text grey's complement (white); the window tints them itself.
def load_icon(x, y):                         # 48 x 44: an open folder with an arrow into it
    folder = (4 <= x <= 44 and 14 <= y <= 40) and not (7 <= x <= 41 and 17 <= y <= 37)
    tab = 4 <= x <= 18 and 10 <= y <= 14
    arrow = (abs(x - 24) <= 1.6 and 2 <= y <= 26) or (seg_near(x, y, 24, 30, 16, 21, 1.6)) or \
        (seg_near(x, y, 24, 30, 32, 21, 1.6))
    return folder or tab or arrow


window_icon(load_icon, (48, 44)).save("images/load.png")


def export_icon(x, y):                       # 40 x 55: a page with an arrow leaving it
    page = (4 <= x <= 36 and 14 <= y <= 52) and not (7 <= x <= 33 and 17 <= y <= 49)
    arrow = (abs(x - 20) <= 1.6 and 3 <= y <= 36) or seg_near(x, y, 20, 3, 11, 12, 1.6) or \
        seg_near(x, y, 20, 3, 29, 12, 1.6)
    return page or arrow


window_icon(export_icon, (40, 55)).save("images/icon_export.png")


# Nine-slice frames, 9 x 9 (3 px corners): a 1 px line in the frame grey with rounded corners;
# the flat-topped one has square top corners and no top line, so the sidebar box joins the bar.
def frame9(top_flat):
    r = Raster(9, 9)
    line = (99, 99, 99, 255)
    for i in range(9):
        if not top_flat:
            r.set(i, 0, line)
        r.set(i, 8, line)
        r.set(0, i, line)
        r.set(8, i, line)
    soft = (99, 99, 99, 90)
    corners = ((0, 8), (8, 8)) if top_flat else ((0, 0), (8, 0), (0, 8), (8, 8))
    for x, y in corners:
        r.set(x, y, (0, 0, 0, 0))
        r.set(1 if x == 0 else 7, y, soft)
        r.set(x, 1 if y == 0 else 7, soft)
    if top_flat:
        r.set(0, 0, line)
        r.set(8, 0, line)
    return r


frame9(False).save("images/border.png")
frame9(True).save("images/border_topflat.png")

# Small logo of the top bar, 307 x 27: a film strip with five warm frames.
small = Raster(307, 27)
small.rect(0, 2, 307, 23, (30, 28, 26, 255))
for k in range(38):
    small.rect(3 + k * 8, 4, 4, 3, (0, 0, 0, 0))
    small.rect(3 + k * 8, 20, 4, 3, (0, 0, 0, 0))
for k, tone in enumerate(((196, 120, 60), (215, 140, 70), (180, 105, 50), (205, 130, 64), (188, 112, 56))):
    small.rect(4 + k * 61, 8, 55, 11, tone + (255,))
small.save("images/logo_small.png")


# The program's icon as an ICNS file of two PNG-coded sizes (types ic07 and ic08), which Qt reads
# through its ICNS plug-in.
def app_icon(n):
    r = Raster(n, n)
    s = n / 128.0
    paint_shape(r, lambda x, y: abs(x - 64 * s) <= 56 * s and abs(y - 64 * s) <= 44 * s, (30, 28, 26, 255))
    paint_shape(r, lambda x, y: abs(x - 64 * s) <= 44 * s and abs(y - 64 * s) <= 28 * s, (205, 130, 64, 255))
    paint_shape(r, lambda x, y: math.hypot(x - 64 * s, y - 64 * s) <= 14 * s, (240, 240, 240, 255))
    for k in range(7):
        for yy in (24 * s, 98 * s):
            r.rect(int(16 * s + k * 14 * s), int(yy), int(8 * s), int(6 * s), (0, 0, 0, 0))
    return r


def png_bytes(r):
    tmp = os.path.join(ROOT, "icons", ".tmp.png")
    r.save("icons/.tmp.png")
    with open(tmp, "rb") as f:
        data = f.read()
    os.remove(tmp)
    return data


entries = b"".join(kind + struct.pack(">I", len(data) + 8) + data
                   for kind, data in ((b"ic07", png_bytes(app_icon(128))), (b"ic08", png_bytes(app_icon(256)))))
with open(os.path.join(ROOT, "icons", "icons.icns"), "wb") as f:
    f.write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)


# The thumbnail of a file the strip cannot read: a dim frame with a crossed-out picture, 112 x 80.
no_preview = Raster(112, 80, (35, 35, 35, 255))
paint_shape(no_preview, lambda x, y: box_outline(x, y, 0.5, 0.5, 111.5, 79.5, 1), (99, 99, 99, 255))
paint_shape(no_preview, lambda x, y: box_outline(x, y, 36, 22, 76, 58, 2)
            or seg_near(x, y, 40, 54, 52, 38, 2) or seg_near(x, y, 52, 38, 60, 48, 2)
            or seg_near(x, y, 60, 48, 64, 43, 2) or seg_near(x, y, 64, 43, 72, 54, 2)
            or ring(x, y, 66, 31, 3.5, 3.5, 1.5), (110, 116, 114, 255))
paint_shape(no_preview, lambda x, y: seg_near(x, y, 30, 64, 82, 16, 2.5), (150, 70, 64, 255))
no_preview.save("images/no_preview.png")
