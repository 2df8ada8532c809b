/*
 * Draws lines, polygons and rectangle outlines straight into the rows of an image. Lines are
 * clipped first, so their stepping loops write without testing bounds. Polygons and the soft body
 * of thick lines share one scanline path: crossed_rows gives the rows, row_crossings the sorted
 * edge crossings of each row, and for_each_span cuts their pairs to the image width. From there a
 * polygon copies its value over each span, while the smooth line works out a coverage for each
 * pixel and blends. No state is kept between calls.
 */
#include "zo/image/image_draw.h"

#include "zo/image/pixel_runs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zo {

namespace {

// Truncation toward zero that never leaves the int range: beyond it the nearest end, NaN INT_MIN
// (far outside, so a clipped point stays outside).
int truncate_saturated(float v)
{
    // A NaN fails both range tests below and would reach the cast, where its conversion to int is
    // undefined.
    if (std::isnan(v))
        return INT_MIN;
    // The limit is 2^31 because a float can't hold INT_MAX exactly. -2^31 is exact and a valid
    // int, so the lower test leaves it to the cast.
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

// Halves away from zero, saturated to the int range (the caller never passes NaN).
int round_saturated(float v)
{
    return truncate_saturated(std::round(v));
}

// Does no bounds check: x and y must already lie inside the image. The column offset is widened
// before the multiplication, so that it can't overflow an int.
unsigned char* pixel_address(const image_rows& rows, int x, int y)
{
    return rows.row(y) + static_cast<std::ptrdiff_t>(x) * rows.bytes_per_pixel;
}

void put_pixel(const image_rows& rows, int x, int y, const unsigned char* value)
{
    std::memcpy(pixel_address(rows, x, y), value, static_cast<std::size_t>(rows.bytes_per_pixel));
}

// Pixels first .. end - 1 of row y set to value (alpha_only: byte 3 alone).
void set_span(const image_rows& rows, int y, int first, int end, const unsigned char* value, bool alpha_only)
{
    unsigned char* p = pixel_address(rows, first, y);
    const std::int64_t count = end - first;
    if (alpha_only) {
        for (std::int64_t i = 0; i < count; ++i)
            p[i * 4 + 3] = value[3];
    } else {
        fill_run(p, count, value, rows.bytes_per_pixel);
    }
}

// A crossing of a row limited to -1 .. width: the spans the pairs give are the same as with the
// unlimited value (a >= width stops the row, b <= 0 skips the pair, the rest is cut to 0 .. width),
// and the conversion to int never leaves its range.
int limited_crossing(double x, int width)
{
    if (x <= -1.0)
        return -1;
    if (x >= static_cast<double>(width))
        return width;
    return static_cast<int>(x);
}

// How a crossing becomes a column: 2.5 gives 2 with truncate and 3 with halves_away. Polygon fills
// use the first, the quad around a smooth line the second.
enum class crossing_rounding { truncate, halves_away };

// The rows a polygon's edges can cross: an edge counts on rows min_y + 1 .. max_y of its ends.
struct row_range {
    int first = 0;
    int last = -1;
};

// Needs at least one point. Ends at y = 2 and y = 5 give rows 3 to 5. A flat polygon at y = 4
// gives first = 5 and last = 4, so the caller's loop doesn't run.
row_range crossed_rows(const QPoint* points, int n, int height)
{
    std::int64_t min_y = points[0].y();
    std::int64_t max_y = points[0].y();
    for (int i = 1; i < n; ++i) {
        min_y = std::min<std::int64_t>(min_y, points[i].y());
        max_y = std::max<std::int64_t>(max_y, points[i].y());
    }
    row_range range;
    range.first = static_cast<int>(std::max<std::int64_t>(0, min_y + 1));
    range.last = static_cast<int>(std::min<std::int64_t>(height - 1, max_y));
    return range;
}

// The sorted crossings of row y with the closed polygon (edge j to its previous point k), in
// crossings, which grows as the row needs.
void row_crossings(const QPoint* points, int n, int y, int width, crossing_rounding rounding,
                   std::vector<int>& crossings)
{
    crossings.clear();
    for (int j = 0; j < n; ++j) {
        const int k = j == 0 ? n - 1 : j - 1;
        const int yj = points[j].y();
        const int yk = points[k].y();
        // The half-open test counts a corner where the outline carries on downwards once, and a
        // peak or dip twice or not at all. Each row so gets an even number of crossings, which the
        // pairing relies on. A horizontal edge fails both halves, which also keeps the division
        // below from dividing by zero.
        if (!((yj < y && y <= yk) || (yk < y && y <= yj)))
            continue;
        // Linear interpolation along the edge: from (0, 0) to (10, 4), row 1 gives 1 / 4 * 10 + 0
        // = 2.5.
        const double x = (static_cast<double>(y) - yj) / (static_cast<double>(yk) - yj)
                * (static_cast<double>(points[k].x()) - points[j].x())
            + points[j].x();
        crossings.push_back(limited_crossing(rounding == crossing_rounding::truncate ? x : std::round(x), width));
    }
    std::sort(crossings.begin(), crossings.end());
}

// Calls span(a, b) for the pixels a .. b - 1 of each pair of sorted crossings inside 0 .. width.
template <typename Span>
void for_each_span(const std::vector<int>& crossings, int width, Span span)
{
    // With width 8, the crossings -1, 3, 5, 8 give the spans 0 to 2 and 5 to 7. The crossings must
    // be sorted, since the first pair that starts at or beyond the width ends the loop.
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        int a = crossings[i];
        int b = crossings[i + 1];
        if (a >= width)
            break;
        if (b <= 0)
            continue;
        a = std::max(a, 0);
        b = std::min(b, width);
        span(a, b);
    }
}

// Blends value into the pixel p with coverage f (1 .. 1024).
void blend(unsigned char* p, const unsigned char* value, int bytes_per_pixel, int f)
{
    switch (bytes_per_pixel) {
    case 1:
        // The two weights add up to 1024: with f = 512, a pixel of 100 and a value of 200 give
        // 150.
        p[0] = static_cast<unsigned char>(((1024 - f) * p[0] + f * value[0]) / 1024);
        return;
    case 3: {
        // The mean of the three bytes replaces each of them, so a value of 255, 0, 0 blends as 85,
        // 85, 85.
        const int grey = (value[0] + value[1] + value[2]) / 3;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>((f * grey + (1024 - f) * p[c]) / 1024);
        return;
    }
    default:
        break;
    }
    const int alpha = value[3];
    // Erasing scales the pixel's alpha by what is left of the coverage and keeps its colour bytes:
    // alpha 200 with f = 256 becomes 768 * 200 / 1024 = 150.
    if (alpha == 0) {
        p[3] = static_cast<unsigned char>(((1024 - f) * p[3]) / 1024);
        return;
    }
    // Coverage scales the value's alpha: f = 512 with alpha 255 gives 127.5, cut to 127.
    const unsigned char sa =
        static_cast<unsigned char>(static_cast<float>(f) * (1.0f / 1024.0f) * static_cast<float>(alpha));
    const float n = static_cast<float>(sa) / 255.0f;
    // Only sa = 255 passes this test, as 254 / 255 is about 0.996. The pixel is then replaced
    // without any rounding.
    if (n > 0.999f) {
        p[0] = value[0];
        p[1] = value[1];
        p[2] = value[2];
        p[3] = sa;
        return;
    }
    // Only sa = 0 gets here. Returning also avoids dividing by zero below when the pixel itself is
    // fully transparent.
    if (n < 0.001f)
        return;
    // d is the share of the old pixel that still shows through. Dividing by n + d makes the two
    // weights add up to 1, so the colour bytes of a fully transparent pixel (d = 0) have no
    // influence.
    const float d = (static_cast<float>(p[3]) / 255.0f) * (1.0f - n);
    const float inv = 1.0f / (n + d);
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<unsigned char>((static_cast<float>(value[c]) * n + static_cast<float>(p[c]) * d) * inv);
    p[3] = static_cast<unsigned char>(255.0f * (n + d));
}

} // namespace

// Bits combine for corner regions: with xmax = ymax = 9, the point (-3, 12) gives 1 | 8 = 9.
int clip_outcode(int x, int y, int xmax, int ymax)
{
    int code = 0;
    if (x < 0)
        code |= 1;
    else if (x > xmax)
        code |= 2;
    if (y < 0)
        code |= 4;
    else if (y > ymax)
        code |= 8;
    return code;
}

bool clip_line(int& x0, int& y0, int& x1, int& y1, int xmax, int ymax)
{
    int c0 = clip_outcode(x0, y0, xmax, ymax);
    int c1 = clip_outcode(x1, y1, xmax, ymax);
    constexpr int max_replacements = 8;
    for (int replacements = 0;; ++replacements) {
        if ((c0 | c1) == 0)
            return false;
        // A bit set in both codes means that both ends lie beyond the same edge, so nothing
        // between them can be inside.
        if ((c0 & c1) != 0 || replacements == max_replacements)
            return true;
        // The first end is moved until it is inside, then the second. With xmax = ymax = 9, (-5,
        // 0)-(5, 10) first becomes (0, 5)-(5, 10), then (0, 5)-(4, 9).
        const bool first = c0 != 0;
        const int c = first ? c0 : c1;
        const float dx = static_cast<float>(x1) - static_cast<float>(x0);
        const float dy = static_cast<float>(y1) - static_cast<float>(y0);
        int x = 0;
        int y = 0;
        // The ends have no common bit here, so they differ in the coordinate whose difference is
        // the divisor. Should float rounding still make that difference 0, truncate_saturated
        // turns the infinity or NaN into an int.
        if (c & 8) {
            x = truncate_saturated((static_cast<float>(ymax) - static_cast<float>(y0)) * dx / dy + static_cast<float>(x0));
            y = ymax;
        } else if (c & 4) {
            x = truncate_saturated((0.0f - static_cast<float>(y0)) * dx / dy + static_cast<float>(x0));
            y = 0;
        } else if (c & 2) {
            x = xmax;
            y = truncate_saturated(dy * (static_cast<float>(xmax) - static_cast<float>(x0)) / dx + static_cast<float>(y0));
        } else {
            x = 0;
            y = truncate_saturated(dy * (0.0f - static_cast<float>(x0)) / dx + static_cast<float>(y0));
        }
        if (first) {
            x0 = x;
            y0 = y;
            c0 = clip_outcode(x0, y0, xmax, ymax);
        } else {
            x1 = x;
            y1 = y;
            c1 = clip_outcode(x1, y1, xmax, ymax);
        }
    }
}

void draw_line_rows(const image_rows& rows, int x0, int y0, int x1, int y1, const unsigned char* value)
{
    if (rows.is_empty() || clip_line(x0, y0, x1, y1, rows.width - 1, rows.height - 1))
        return;
    // Both ends are inside the image after clipping, so the int subtractions can't overflow.
    const std::int64_t dx = std::abs(x1 - x0);
    const std::int64_t dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx - dy;
    for (;;) {
        put_pixel(rows, x0, y0, value);
        // Tested after the write, so the last pixel is set and a line of length 0 still draws one.
        if (x0 == x1 && y0 == y1)
            return;
        // Both tests use the value from before the step, so x and y can move together. (0, 0)-(4,
        // 2) starts with err = 2 and sets (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
        const std::int64_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

std::uint32_t fill_polygon_rows(const image_rows& rows, const std::vector<QPoint>& points,
                                const unsigned char* value, bool alpha_only)
{
    if (rows.is_empty() || points.empty())
        return 0;
    const int n = static_cast<int>(points.size());
    const row_range range = crossed_rows(points.data(), n, rows.height);
    std::uint32_t count = 0;
    std::vector<int> crossings;
    crossings.reserve(static_cast<std::size_t>(std::min(n, 1024)));
    // The triangle (0, 0), (4, 0), (0, 4) covers rows 1 to 4 with 3, 2, 1 and 0 pixels, so the
    // count is 6 if the image holds them all.
    for (int y = range.first; y <= range.last; ++y) {
        row_crossings(points.data(), n, y, rows.width, crossing_rounding::truncate, crossings);
        for_each_span(crossings, rows.width, [&](int a, int b) {
            set_span(rows, y, a, b, value, alpha_only);
            count += static_cast<std::uint32_t>(b - a);
        });
    }
    return count;
}

void draw_line_smooth_rows(const image_rows& rows, int x0, int y0, int x1, int y1, const unsigned char* value,
                           float radius_px, float hardness)
{
    if (rows.is_empty() || !std::isfinite(radius_px) || std::isnan(hardness))
        return;
    if (clip_line(x0, y0, x1, y1, rows.width - 1, rows.height - 1))
        return;
    // Both ends lie inside the image now: their differences fit an int, their squares need 64 bits.
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const std::int64_t length_squared = static_cast<std::int64_t>(dx) * dx + static_cast<std::int64_t>(dy) * dy;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(length_squared)));
    // A segment of length 0 keeps this direction, so the quad below becomes an upright square
    // around the point.
    float ux = 1.0f;
    float uy = 0.0f;
    if (length != 0.0f) {
        ux = static_cast<float>(dx) / length;
        uy = static_cast<float>(dy) / length;
    }

    if (radius_px > 1.0f) {
        // The quad reaches one pixel beyond the radius on all sides, a margin for rounded corners
        // and for the row and column the fill rule leaves out. (10, 10)-(20, 10) with radius 2
        // gives the corners (7, 7), (23, 7), (23, 13), (7, 13), which fill rows 8 to 13 and
        // columns 7 to 22.
        const float j = radius_px + 1.0f;
        const float fx0 = static_cast<float>(x0);
        const float fy0 = static_cast<float>(y0);
        const float fx1 = static_cast<float>(x1);
        const float fy1 = static_cast<float>(y1);
        const QPoint quad[4] = {
            {round_saturated(fx0 + j * uy - j * ux), round_saturated(fy0 - j * ux - j * uy)},
            {round_saturated(fx1 + j * uy + j * ux), round_saturated(fy1 - j * ux + j * uy)},
            {round_saturated(fx1 - j * uy + j * ux), round_saturated(fy1 + j * ux + j * uy)},
            {round_saturated(fx0 - j * uy - j * ux), round_saturated(fy0 + j * ux - j * uy)},
        };
        // The cap keeps 1 - h above 0, since the falloff below divides by it.
        const float h = std::min(hardness, 0.9999f);
        const bool is_point = dx == 0 && dy == 0;
        const row_range range = crossed_rows(quad, 4, rows.height);
        std::vector<int> crossings;
        for (int y = range.first; y <= range.last; ++y) {
            row_crossings(quad, 4, y, rows.width, crossing_rounding::halves_away, crossings);
            for_each_span(crossings, rows.width, [&](int a, int b) {
                for (int x = a; x < b; ++x) {
                    float px = fx0;
                    float py = fy0;
                    if (!is_point) {
                        // Projects the pixel onto the segment to find its nearest point. For (10,
                        // 10)-(20, 10) and pixel (15, 12), t = 50 / 100 = 0.5, the nearest point
                        // is (15, 10) and d is 2. A negative t keeps the start point set above. A
                        // point has no length to divide by and skips this.
                        const std::int64_t numerator =
                            static_cast<std::int64_t>(x - x0) * dx + static_cast<std::int64_t>(y - y0) * dy;
                        const float t = static_cast<float>(numerator) / static_cast<float>(length_squared);
                        if (t > 1.0f) {
                            px = fx1;
                            py = fy1;
                        } else if (t >= 0.0f) {
                            px = fx0 + t * static_cast<float>(dx);
                            py = fy0 + t * static_cast<float>(dy);
                        }
                    }
                    const float ex = static_cast<float>(x) - px;
                    const float ey = static_cast<float>(y) - py;
                    const float d = std::sqrt(ex * ex + ey * ey);
                    float s = std::min(std::max(d / radius_px, 0.0f), 1.0f);
                    // With radius 10 and hardness 0.5, distance 4 gives s = -0.1 and full
                    // coverage, distance 7.5 gives 0.25 / 0.5 = 0.5 and f = 512, and distance 10
                    // gives f = 0, which leaves the pixel alone.
                    s = s - h;
                    if (s > 0.0f)
                        s = s / (1.0f - h);
                    int f = 1024;
                    if (!(s < 0.0f)) {
                        // 0 .. 1024; a NaN (hardness of -infinity) cuts nothing.
                        const float cut = s * 1024.0f;
                        f = 1024 - (cut > 0.0f ? static_cast<int>(std::min(cut, 1024.0f)) : 0);
                    }
                    if (f != 0)
                        blend(pixel_address(rows, x, y), value, rows.bytes_per_pixel, f);
                }
            });
        }
    }

    if (radius_px < 4.0f) {
        // The one-pixel core, unblended, over whatever the soft fill left.
        const int adx = std::abs(dx);
        const int ady = std::abs(dy);
        const bool x_major = adx >= ady;
        const std::int64_t major = x_major ? adx : ady;
        const std::int64_t minor = x_major ? ady : adx;
        const int sx = dx > 0 ? 1 : -1;
        const int sy = dy > 0 ? 1 : -1;
        // The sign of e decides between a diagonal step and a step along the longer axis. The loop
        // sets major + 1 pixels, both ends included, so a point gets one. The move after the last
        // write may leave the image but is not used.
        std::int64_t e = 2 * minor - major;
        int x = x0;
        int y = y0;
        for (std::int64_t i = 0; i <= major; ++i) {
            put_pixel(rows, x, y, value);
            if (e >= 0) {
                x += sx;
                y += sy;
                e += 2 * (minor - major);
            } else {
                if (x_major)
                    x += sx;
                else
                    y += sy;
                e += 2 * minor;
            }
        }
    }
}

void draw_rect_rows(const image_rows& rows, const QRect& rect, const pixel_argb& colour,
                    const std::optional<pixel_argb>& keep)
{
    for_each_outline_pixel(rows, rect, [&](int x, int y) {
        pixel_argb* p = reinterpret_cast<pixel_argb*>(pixel_address(rows, x, y));
        // Returns from the visitor only: this pixel is skipped and the walk along the outline goes
        // on. Without a keep colour every visited pixel is written.
        if (keep && *p == *keep)
            return;
        *p = colour;
    });
}

} // namespace zo
