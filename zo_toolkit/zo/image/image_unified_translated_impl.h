#pragma once

// The bodies of zo::image_unified<Impl>::translated and scaled_and_translated_fast, included only
// by the units that instantiate them (image_unified_geometry.cpp for S1, S3, S4 and C;
// zo/io/image_freeimage_geometry.cpp for F).

#include "zo/core/exception.h"
#include "zo/core/timer.h"
#include "zo/image/image_translate.h"
#include "zo/image/image_unified_rotated_impl.h"
#include "zo/image/image_unified_scaled_impl.h"

#include <climits>
#include <cmath>
#include <string>

namespace zo {

namespace geometry_detail {

// (int)v truncated toward zero, held to the int range; NaN gives 0 (every position is NaN then,
// so nothing is sampled whatever the offset).
inline int truncate_to_int(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

// Runs the offset sampler over every row of result, in row bands on the pool.
template <typename Impl>
void sample_offset(image_unified<Impl>& result, const image_unified<Impl>& source, int ox, int oy, float s)
{
    const image_rows source_rows = rows_of(source);
    const image_rows result_rows = rows_of(result);
    if (result_rows.is_empty())
        return;
    advise_huge_pages(result_rows);
    image_threaded_process<Impl, 0>(
        result, result.rect(),
        [source_rows, result_rows, ox, oy, s](image_unified<Impl>&, QRect band) {
            sample_offset_rows(source_rows, result_rows, band.top(), band.bottom(), ox, oy, s);
        },
        false);
}

} // namespace geometry_detail

template <typename Impl>
image_unified<Impl> image_unified<Impl>::translated(int dx, int dy, fill_pixel fill) const
{
    if (dx == 0 && dy == 0)
        return *this;
    const QRect area = rect();
    if (area.width() > 0 && area.height() > 0)
        geometry_detail::require_four_byte_pixels(*this, "translated(int, int, zo::pixel_argb) const");
    image_unified result(area.width(), area.height());
    const image_rows source_rows = rows_of(*this);
    const image_rows result_rows = rows_of(result);
    if (result_rows.is_empty())
        return result;
    advise_huge_pages(result_rows);
    // The fill and the copy in one pass: each row gets its uncovered ends filled around its one
    // block copy, which leaves exactly what filling everything first and copying after would.
    image_threaded_process<Impl, 0>(
        result, result.rect(),
        [source_rows, result_rows, dx, dy, fill](image_unified<Impl>&, QRect band) {
            translate_rows(source_rows, result_rows, band.top(), band.bottom(), dx, dy,
                           reinterpret_cast<const unsigned char*>(&fill));
        },
        false);
    return result;
}

template <typename Impl>
template <typename I, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int>>
image_unified<Impl> image_unified<Impl>::scaled_and_translated_fast(int ox, int oy, int width, int height, float s,
                                                                    bool centre) const
{
    const QRect area = rect();
    if constexpr (geometry_detail::is_freeimage<Impl>) {
        const int bytes = this->bytes_per_pixel();
        const std::uint64_t byte_count = static_cast<std::uint64_t>(std::max(area.width(), width))
            * static_cast<std::uint64_t>(std::max(area.height(), height)) * static_cast<std::uint64_t>(bytes);
        timer timing(unified_member_text<Impl>("scaled_and_translated_fast(int, int, int, int, float, bool) const")
                         + " " + std::to_string(width) + "x" + std::to_string(height),
                     true, byte_count);
        const int result_width = width < 1 ? 10 : width;
        const int result_height = height < 1 ? 10 : height;
        if (area.width() <= 2 || area.height() <= 2) {
            image_unified black(result_width, result_height);
            black.fill(pixel_argb(0xFF000000u));
            return black;
        }
        if (centre) {
            ox = geometry_detail::truncate_to_int(static_cast<float>(-(area.width() / 2)) * s
                                                  + static_cast<float>(result_width / 2));
            oy = geometry_detail::truncate_to_int(static_cast<float>(-(area.height() / 2)) * s
                                                  + static_cast<float>(result_height / 2));
        }
        // Checked before the result is made: nothing to release on the way out.
        if (bytes != 1 && bytes != 4)
            throw exception("ERROR: only 1 and 4 BPP supported");
        image_unified result(result_width, result_height, bytes);
        geometry_detail::sample_offset(result, *this, ox, oy, s);
        return result;
    } else {
        (void)centre;
        if (area.width() > 0 && area.height() > 0)
            geometry_detail::require_four_byte_pixels(
                *this, "scaled_and_translated_fast(int, int, int, int, float, bool) const");
        image_unified result(width <= 0 ? 2 : width, height <= 0 ? 2 : height);
        geometry_detail::sample_offset(result, *this, ox, oy, s);
        return result;
    }
}

} // namespace zo
