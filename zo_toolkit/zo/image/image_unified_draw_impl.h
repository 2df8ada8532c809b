/*
 * Turns the drawing calls of the record into calls on plain row views: each function takes the
 * rows of the image, passes the colour as raw bytes and leaves the pixel work to a shared row
 * routine. Stores whose pixel size is known only at run time are checked for 4-byte pixels before
 * their rows are written. draw_polyline is built from draw_line_smooth, while the other functions
 * go to their row routine directly.
 */
#pragma once

// The bodies of the drawing members of zo::image_unified<Impl> and of zo::draw_rect, included
// only by the units that instantiate them (image_unified_draw.cpp for S1, S3, S4 and C;
// zo/io/image_freeimage_draw.cpp for F).

#include "zo/core/assert.h"
#include "zo/image/image_draw.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_unified.h"

namespace zo {

namespace draw_detail {

// The pointer refers to the caller's object and is valid only while that lives. The callers here
// pass their own by-value parameter, which outlasts the row routine they call.
template <typename Pixel>
const unsigned char* bytes_of(const Pixel& value)
{
    return reinterpret_cast<const unsigned char*>(&value);
}

// F and C are drawn as 4-byte pixels: refuse any other size before a pixel is written. F checks
// through get, whose assertion that is; an image without pixels has nothing to refuse.
template <typename Impl>
void require_drawable(const image_unified<Impl>& image, const char* function)
{
    // A null crossbreed passes, as it has no pixels whose size could be wrong.
    if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        if (!image.isNull())
            assert_check(image.bytes_per_pixel() == 4, image_simple_file_label, __LINE__, function, "bpp_==4");
    } else if constexpr (!is_image_simple<Impl>::value) {
        if (image.width() > 0 && image.height() > 0)
            (void)image.get(0, 0);
    }
}

} // namespace draw_detail

template <typename Impl>
void image_unified<Impl>::draw_line(int x0, int y0, int x1, int y1, fill_pixel value)
{
    // The limits are the last valid indices, not the sizes: an image of 10 x 5 clips against 9 and
    // 4.
    const image_rows rows = rows_of(*this);
    if (rows.is_empty() || clip_line(x0, y0, x1, y1, rows.width - 1, rows.height - 1))
        return;
    // Checked only after the early return, so a call that ends there is not refused, whatever the
    // pixel size.
    draw_detail::require_drawable(*this, __PRETTY_FUNCTION__);
    draw_line_rows(rows, x0, y0, x1, y1, draw_detail::bytes_of(value));
}

// The condition tests I, the member's own parameter, because only that lets the compiler drop one
// overload quietly. Here alpha_only is fixed to false.
template <typename Impl>
template <typename I, std::enable_if_t<!is_four_byte_store<I>, int>>
std::uint32_t image_unified<Impl>::fill_polygon(const std::vector<QPoint>& points, fill_pixel value)
{
    return fill_polygon_rows(rows_of(*this), points, draw_detail::bytes_of(value), false);
}

template <typename Impl>
template <typename I, std::enable_if_t<is_four_byte_store<I>, int>>
std::uint32_t image_unified<Impl>::fill_polygon(const std::vector<QPoint>& points, fill_pixel value, bool alpha_only)
{
    draw_detail::require_drawable(*this, __PRETTY_FUNCTION__);
    return fill_polygon_rows(rows_of(*this), points, draw_detail::bytes_of(value), alpha_only);
}

template <typename Impl>
void image_unified<Impl>::draw_line_smooth(int x0, int y0, int x1, int y1, fill_pixel value, float radius_px,
                                           float hardness)
{
    draw_detail::require_drawable(*this, __PRETTY_FUNCTION__);
    draw_line_smooth_rows(rows_of(*this), x0, y0, x1, y1, draw_detail::bytes_of(value), radius_px, hardness);
}

template <typename Impl>
void image_unified<Impl>::draw_polyline(const std::vector<QPoint>& points, fill_pixel value, float radius_px,
                                        float hardness, bool closed)
{
    // Fewer than two points make no segment, so even the pixel size check is skipped.
    if (points.size() < 2)
        return;
    // Each segment repeats this check. Making it here first lets a refused crossbreed be reported
    // under draw_polyline's name.
    draw_detail::require_drawable(*this, __PRETTY_FUNCTION__);
    for (std::size_t i = 1; i < points.size(); ++i)
        draw_line_smooth(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y(), value, radius_px,
                         hardness);
    // Adds the segment from the last point to the first: four points give three segments when open
    // and four when closed. With two points it runs back over the segment already drawn.
    if (closed)
        draw_line_smooth(points.back().x(), points.back().y(), points.front().x(), points.front().y(), value,
                         radius_px, hardness);
}

template <typename Impl>
void draw_rect(image_unified<Impl>& image, const QRect& rect, const pixel_argb& colour,
               const std::optional<pixel_argb>& keep)
{
    static_assert(!is_image_simple<Impl>::value, "draw_rect draws on the FreeImage store and the crossbreed");
    draw_detail::require_drawable(image, __PRETTY_FUNCTION__);
    draw_rect_rows(rows_of(image), rect, colour, keep);
}

} // namespace zo
