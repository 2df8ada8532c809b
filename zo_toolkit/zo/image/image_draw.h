#pragma once

// Raster drawing on image rows, in place and on the calling thread: the bodies of the drawing
// members of zo::image_unified<Impl> (fill_polygon, draw_line, draw_line_smooth, draw_polyline)
// and of zo::draw_rect, compiled once for every pixel size.
//
// Common rules:
// - Coordinates are integers: x the column from the left, y the row from the top; an image of
//   W x H pixels covers 0..W-1 x 0..H-1. Anything outside is clipped or skipped, never rejected.
// - value points to one pixel of rows.bytes_per_pixel bytes (1, 3 or 4), written unchanged except
//   where the soft part of a smooth line blends it. In four-byte pixels byte 3 is alpha.
// - Nothing checks the pixel size against what a store should hold: the members refuse a
//   FreeImage bitmap or a QImage of other than 4 bytes per pixel before they call in here.
// - Every intermediate is range-safe: differences are taken in float, 64-bit integers or double,
//   and a float is only turned into an int when it fits (a NaN or a value beyond the int range
//   counts as outside the image).

#include "zo/image/image_rows.h"
#include "zo/image/pixel_argb.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

namespace zo {

// The Cohen-Sutherland region code of (x, y) against 0..xmax x 0..ymax: 1 left of 0, 2 right of
// xmax, 4 above 0, 8 below ymax; 0 inside.
int clip_outcode(int x, int y, int xmax, int ymax);

// Clips the segment (x0, y0)-(x1, y1) in place to 0..xmax x 0..ymax. True when nothing of it is
// left (the end points are then of no use); false when both end points now lie inside. Each
// crossing is computed in single precision from float differences, left to right, and truncated
// toward zero: bit 8 first (to y = ymax), then 4 (y = 0), 2 (x = xmax), 1 (x = 0). After eight
// replacements without an answer (only float rounding on coordinates near the int range gets
// there) the segment counts as gone.
bool clip_line(int& x0, int& y0, int& x1, int& y1, int xmax, int ymax);

// A one-pixel Bresenham line, both end points set, clipped to the image first.
void draw_line_rows(const image_rows& rows, int x0, int y0, int x1, int y1, const unsigned char* value);

// Fills the polygon (closed from the last point back to the first) by the even-odd rule and
// returns the number of pixels set (32 bits, wrapping). An edge counts on the row of its end with
// the larger y only; horizontal edges never count. Crossings are computed in double precision and
// truncated. alpha_only (four-byte pixels only) writes byte 3 alone.
std::uint32_t fill_polygon_rows(const image_rows& rows, const std::vector<QPoint>& points,
                                const unsigned char* value, bool alpha_only);

// A thick line with soft edges. radius_px is the distance from the segment at which coverage
// reaches 0, hardness the fraction of the radius that stays fully covered (at most 0.9999).
// radius <= 1: the one-pixel core only; 1 < radius < 4: the soft fill, then the core over it;
// radius >= 4: the soft fill only. The soft fill blends by coverage 0..1024: one byte linearly,
// three bytes towards the grey of value (the soft part is grey whatever colour is given), four
// bytes "over" compositing, or erasing alpha when value's alpha is 0. A radius that is not a
// finite number, or a NaN hardness, draws nothing.
void draw_line_smooth_rows(const image_rows& rows, int x0, int y0, int x1, int y1, const unsigned char* value,
                           float radius_px, float hardness);

// Calls visit(x, y) once for every pixel of the outline of rect intersected with the image (the
// image edge becomes a side): the first and last rows whole, the other rows their first and last
// pixel. Nothing when they do not meet.
template <typename Visit>
void for_each_outline_pixel(const image_rows& rows, const QRect& rect, Visit&& visit)
{
    if (rows.is_empty())
        return;
    const QRect r = rect & QRect(0, 0, rows.width, rows.height);
    if (r.bottom() < r.top() || r.right() < r.left())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if (y == r.top() || y == r.bottom()) {
            for (int x = r.left(); x <= r.right(); ++x)
                visit(x, y);
        } else {
            visit(r.left(), y);
            if (r.right() != r.left())
                visit(r.right(), y);
        }
    }
}

// The outline of rect intersected with the image (see for_each_outline_pixel) in colour. A
// pixel equal to keep in all four bytes stays. Four-byte pixels only.
void draw_rect_rows(const image_rows& rows, const QRect& rect, const pixel_argb& colour,
                    const std::optional<pixel_argb>& keep);

} // namespace zo
