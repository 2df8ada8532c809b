/*
 * Joins two one-byte images into one four-byte image and splits such an image back into two. Both
 * members take row views on the calling thread and then let row bands run on threads, which touch
 * the pixels only through those views. pack builds a separate image and moves it into place at the
 * end, so a failed allocation leaves the record as it was. unpack_rg writes into the caller's
 * images and replaces them only when their size differs.
 */
#pragma once

// The bodies of zo::image_unified<Impl>::pack and unpack_rg, included only by the units that
// instantiate them (image_unified_pack.cpp for S4 and C; zo/io/image_freeimage_pack.cpp for F).

#include "zo/core/timer.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_pack.h"
#include "zo/image/image_unified.h"
#include "zo/image/image_unified_rotated_impl.h"

#include <QDebug>
#include <QString>

#include <iostream>
#include <utility>

namespace zo {

template <typename Impl>
template <typename I, std::enable_if_t<is_four_byte_store<I>, int>>
void image_unified<Impl>::pack(const image_unified<image_simple<1, unsigned char>>& red,
                               const image_unified<image_simple<1, unsigned char>>& green)
{
    timer timing("pack", true, geometry_detail::store_byte_count(*this));
    // The red image alone sets the size of the result.
    image_unified packed(red.width, red.height);
    const image_rows packed_rows = rows_of(packed);
    // Empty rows mean a failed allocation only if red has a size. A red image without pixels goes
    // on, and the record then becomes empty too.
    if (packed_rows.is_empty() && red.width > 0 && red.height > 0) {
        // The crossbreed's constructor has reported it already.
        if constexpr (!std::is_same<Impl, image_crossbreed>::value)
            qWarning().noquote() << QString("%1 could not allocate a %2 x %3 image; the image is unchanged")
                                        .arg(Q_FUNC_INFO)
                                        .arg(red.width)
                                        .arg(red.height);
        return;
    }
    advise_huge_pages(packed_rows);
    const image_rows red_rows = rows_of(red);
    // A green image of another size is replaced by an empty view, so its rows are never read with
    // red's dimensions. With red at 640 x 480 and green at 320 x 240, green is left out
    // altogether.
    const image_rows green_rows =
        green.width == red.width && green.height == red.height ? rows_of(green) : image_rows();
    if (!packed_rows.is_empty()) {
        image_threaded_process<Impl, 0>(
            packed, packed.rect(),
            [packed_rows, red_rows, green_rows](image_unified&, QRect band) {
                pack_rows(packed_rows, red_rows, green_rows, band.top(), band.bottom());
            },
            false);
    }
    *this = std::move(packed);
}

template <typename Impl>
template <typename I, std::enable_if_t<is_four_byte_store<I>, int>>
void image_unified<Impl>::unpack_rg(image_unified<image_simple<1, unsigned char>>& red,
                                    image_unified<image_simple<1, unsigned char>>& green) const
{
    using s1_record = image_unified<image_simple<1, unsigned char>>;
    timer timing("unpack_rg", true, geometry_detail::store_byte_count(*this));
    const int n = this->bytes_per_pixel();
    if constexpr (!is_image_simple<Impl>::value) {
        // Returns before red and green are touched, so both keep their former size and content.
        if (n == 0)
            return;
        // Reading 4-byte pixels from narrower rows would run past the last one.
        if (n != 1 && n != 4) {
            std::cout << "unpack_rg does not support images with " << n
                      << " bytes per pixel. Only 1 and 4 bytes per pixel are supported." << std::endl;
            return;
        }
    }
    const QRect area = rect();
    // An image that already has the right size keeps its block and is overwritten in place.
    if (red.width != area.width() || red.height != area.height())
        red = s1_record(area.width(), area.height());
    if (green.width != area.width() || green.height != area.height())
        green = s1_record(area.width(), area.height());
    // The views must be taken after the assignments above, since these may replace the blocks that
    // the views point into.
    const image_rows image = rows_of(*this);
    const image_rows red_rows = rows_of(red);
    const image_rows green_rows = rows_of(green);
    if (!image.is_empty()) {
        // This form takes only an area, not an image to hand to the bands, which suits a const
        // member that just reads its own pixels.
        image_threaded_process<0>(
            area,
            [n, image, red_rows, green_rows](QRect band) {
                if (n == 1)
                    unpack_rows_bpp1(image, red_rows, band.top(), band.bottom());
                else
                    unpack_rows_bpp4(image, red_rows, green_rows, band.top(), band.bottom());
            },
            false);
    }
    // The one-byte branch writes only red. Without this fill, green would keep old content or the
    // undefined bytes of a new block.
    if (n == 1)
        green.fill(pixel<1, unsigned char>{{0}});
}

} // namespace zo
