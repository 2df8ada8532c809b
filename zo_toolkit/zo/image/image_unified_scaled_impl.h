#pragma once

// The bodies of zo::image_unified<Impl>::scaled_fast and scaled_bilinear, included only by the
// units that instantiate them (image_unified_geometry.cpp for S1, S4 and C;
// zo/io/image_freeimage_geometry.cpp for F).

#include "zo/core/assert.h"
#include "zo/core/timer.h"
#include "zo/image/image_operation_names.h"
#include "zo/image/image_scale.h"
#include "zo/image/image_threaded_process.h"
#include "zo/image/image_unified.h"
#include "zo/image/image_unified_rotated_impl.h"

#include <cstring>
#include <functional>
#include <type_traits>

namespace zo {

namespace geometry_detail {

using rows_kernel = void (*)(const image_rows& source, const image_rows& result, int top, int bottom);

template <typename Impl>
constexpr bool is_freeimage = !is_image_simple<Impl>::value && !std::is_same<Impl, image_crossbreed>::value;

// kernel over every row of result, in row bands on the pool.
template <typename Impl>
void run_row_bands(image_unified<Impl>& result, const image_rows& source, rows_kernel kernel)
{
    const image_rows result_rows = rows_of(result);
    advise_huge_pages(result_rows);
    image_threaded_process<Impl, 0>(
        result, result.rect(),
        [source, result_rows, kernel](image_unified<Impl>&, QRect band) {
            kernel(source, result_rows, band.top(), band.bottom());
        },
        false);
}

// kernel over every row of result, in ranges of whole rows on threads started for the call.
template <typename Impl>
void run_row_ranges(image_unified<Impl>& result, const image_rows& source, rows_kernel kernel)
{
    const image_rows result_rows = rows_of(result);
    if (result_rows.is_empty())
        return;
    advise_huge_pages(result_rows);
    image_threaded_process<Impl, 0>(
        result, [source, result_rows, kernel](image_unified<Impl>&, unified_pixel_iterator<Impl> begin,
                                              unified_pixel_iterator<Impl> end, unsigned int) {
            const int top = static_cast<int>((begin.current - result_rows.origin) / result_rows.stride);
            const int end_row = static_cast<int>((end.current - result_rows.origin) / result_rows.stride);
            kernel(source, result_rows, top, end_row - 1);
        });
}

// A new image of the source's store and bytes per pixel. The passes write every pixel of it.
template <typename Impl>
image_unified<Impl> new_like(int width, int height, int bytes_per_pixel)
{
    if constexpr (is_freeimage<Impl>)
        return image_unified<Impl>(width, height, bytes_per_pixel);
    else
        return image_unified<Impl>(width, height);
}

// What scaled_bilinear returns when it computes nothing: S zeros (the store leaves a new block
// undefined), C opaque white, F zeros (FreeImage clears new bitmaps).
template <typename Impl>
image_unified<Impl> blanked(image_unified<Impl> image)
{
    if constexpr (is_image_simple<Impl>::value) {
        if (image.data)
            std::memset(image.data, 0, static_cast<std::size_t>(image.count) * image.bytes_per_pixel());
    } else if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        static_cast<QImage&>(image).fill(0xFFFFFFFFu);
    }
    return image;
}

} // namespace geometry_detail

template <typename Impl>
template <typename I, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int>>
image_unified<Impl> image_unified<Impl>::scaled_fast(int width, int height) const
{
    const QRect area = rect();
    if constexpr (geometry_detail::is_freeimage<Impl>) {
        if (area.width() <= 2 || area.height() <= 2)
            return *this;
        // Only the one-byte and four-byte kernels exist; refuse the rest before any work starts.
        const int bytes = this->bytes_per_pixel();
        assert_check(bytes == 1 || bytes == 4, image_simple_file_label, __LINE__,
                     unified_member_text<Impl>("scaled_fast(int, int) const").c_str(), "bpp_==4");
        image_unified result(width <= 0 ? 10 : width, height <= 0 ? 10 : height);
        if (bytes == 1)
            result.convert_to_bytes_per_pixel(1);
        geometry_detail::run_row_ranges(result, rows_of(*this),
                                        bytes == 1 ? &scale_nearest_rounding_bpp1 : &scale_nearest_fixed_point_bpp4);
        return result;
    } else {
        if (area.width() <= 0 || area.height() <= 0)
            return *this;
        geometry_detail::require_four_byte_pixels(*this, "scaled_fast(int, int) const");
        image_unified result(width <= 0 ? 1 : width, height <= 0 ? 1 : height);
        geometry_detail::run_row_bands(result, rows_of(*this), &scale_nearest_truncating);
        return result;
    }
}

template <typename Impl>
template <typename I, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int>>
image_unified<Impl> image_unified<Impl>::scaled_bilinear(int width, int height) const
{
    const int bytes = this->bytes_per_pixel();
    assert_check(bytes == 1 || bytes == 4, image_simple_file_label, 4682,
                 unified_member_text<Impl>("scaled_bilinear(int, int) const").c_str(), "bpp==1||bpp==4");
    if constexpr (std::is_same<Impl, image_crossbreed>::value)
        geometry_detail::require_four_byte_pixels(*this, "scaled_bilinear(int, int) const");

    const int result_width = width < 1 ? 10 : width;
    const int result_height = height < 1 ? 10 : height;
    image_unified result = geometry_detail::new_like<Impl>(result_width, result_height, bytes);
    const QRect area = rect();
    if (area.width() <= 0 || area.height() <= 0)
        return geometry_detail::blanked(std::move(result));
    const image_rows source = rows_of(*this);

    if (area.width() < width || area.height() < height) {
        timer timing("upscaling", true,
                     static_cast<std::uint64_t>(result_width) * static_cast<std::uint64_t>(result_height) * bytes);
        if (bytes == 1)
            geometry_detail::run_row_ranges(result, source, &upscale_bilinear_bpp1);
        else
            geometry_detail::run_row_bands(result, source, &upscale_bilinear_bpp4);
        return result;
    }

    // Averaging to a side below 1 would ask for an intermediate of no or negative width.
    if (width < 1 || height < 1)
        return geometry_detail::blanked(std::move(result));
    image_unified intermediate = geometry_detail::new_like<Impl>(width, area.height(), bytes);
    const image_rows intermediate_rows = rows_of(intermediate);
    const image_rows result_rows = rows_of(result);
    if (intermediate_rows.is_empty() || result_rows.is_empty())
        return result;
    const QRect intermediate_area(0, 0, width, area.height());
    image_threaded_process<Impl, 0>(
        intermediate, intermediate_area,
        [source, intermediate_rows](image_unified&, QRect band) {
            average_rows(source, intermediate_rows, band.top(), band.bottom());
        },
        false);
    image_threaded_process<Impl, 0>(
        intermediate, intermediate_area,
        [intermediate_rows, result_rows](image_unified&, QRect band) {
            average_columns(intermediate_rows, result_rows, band.left(), band.right());
        },
        true);
    return result;
}

} // namespace zo
