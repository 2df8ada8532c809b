#pragma once

// The body of zo::image_unified<Impl>::rotated, included only by the units that instantiate it
// (image_unified_geometry.cpp for S1, S3, S4 and C; zo/io/image_freeimage_geometry.cpp for F).

#include "zo/core/assert.h"
#include "zo/core/simd_support.h"
#include "zo/core/timer.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_operation_names.h"
#include "zo/image/image_rotate.h"
#include "zo/image/image_threaded_process.h"
#include "zo/image/image_unified.h"

#include <cstdint>
#include <utility>

namespace zo {

namespace geometry_detail {

// width * height * bytes per pixel of a store (S: N, C: depth / 8, F: bits per pixel / 8).
template <typename Impl>
std::uint64_t store_byte_count(const image_unified<Impl>& image)
{
    const QRect r = image.rect();
    return static_cast<std::uint64_t>(r.width()) * static_cast<std::uint64_t>(r.height())
        * static_cast<std::uint64_t>(image.bytes_per_pixel());
}

// F and C hold 4-byte pixels for the kernels that read them as such; an empty C is no pixel size.
template <typename Impl>
void require_four_byte_pixels(const image_unified<Impl>& image, const char* member)
{
    if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        if (!image.isNull())
            assert_check(image.bytes_per_pixel() == 4, image_simple_file_label, __LINE__,
                         unified_member_text<Impl>(member).c_str(), "bpp_==4");
    } else if constexpr (!is_image_simple<Impl>::value) {
        assert_check(image.bytes_per_pixel() == 4, image_simple_file_label, __LINE__,
                     unified_member_text<Impl>(member).c_str(), "bpp_==4");
    }
}

} // namespace geometry_detail

template <typename Impl>
image_unified<Impl> image_unified<Impl>::rotated(float degrees, bool bilinear) const
{
    timer timing(unified_member_text<Impl>("rotated(float, bool) const"), true,
                 geometry_detail::store_byte_count(*this));
    if (degrees == 0.0f)
        return *this;
    geometry_detail::require_four_byte_pixels(*this, "rotated(float, bool) const");

    const QRect area = rect();
    image_unified destination(area.width(), area.height());
    const float angle = rotation_radians(degrees);
    const rotate_kernel kernel = simd_support::use_avx2() ? rotate_kernel::avx2 : rotate_kernel::plain;
    // Both views are taken here, on the calling thread; the bands only read and write through them.
    const image_rows source_rows = rows_of(*this);
    const image_rows destination_rows = rows_of(destination);
    advise_huge_pages(destination_rows);
    image_threaded_process<Impl, 0>(
        destination, destination.rect(),
        [source_rows, destination_rows, angle, bilinear, kernel](image_unified<Impl>&, QRect band) {
            rotate_band(source_rows, destination_rows, band, angle, bilinear, kernel);
        },
        false);
    return destination;
}

} // namespace zo
