#pragma once

// What the frame finder's pixel passes share: the rows of an image of the four stores they take,
// and the choice between the band runner's all-workers and one-worker instance.

#include "zo/core/assert.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_threaded_process.h"
#include "zo/image/image_unified.h"

#include <QImage>
#include <QRect>

#include <type_traits>

namespace zo {
namespace filters_detail {

// The rows of image, asserting the pixel size: the one-byte store has 1, every other store 4.
// Taken on the calling thread, before bands start.
template <typename Impl>
image_rows checked_rows(const image_unified<Impl>& image)
{
    const image_rows rows = rows_of(image);
    if constexpr (std::is_same<Impl, image_simple<1, unsigned char>>::value)
        ZO_ASSERT(rows.is_empty() || rows.bytes_per_pixel == 1);
    else
        ZO_ASSERT(rows.is_empty() || rows.bytes_per_pixel == 4);
    return rows;
}

// As checked_rows, for writing: a crossbreed first takes its own copy of pixel data it shares
// with another QImage, here on the calling thread, so that no band detaches it.
template <typename Impl>
image_rows writable_rows(image_unified<Impl>& image)
{
    const image_rows rows = checked_rows(image);
    if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        if (!rows.is_empty()) {
            static_cast<QImage&>(image).bits();
            return rows_of(image);
        }
    }
    return rows;
}

// fn(band) for the row bands of rect: every worker with multi_threaded, else one band on the
// one-worker pool. Both instances are those of the store Impl.
template <typename Impl, typename Fn>
void run_row_bands(const QRect& rect, bool multi_threaded, Fn&& fn)
{
    if (multi_threaded)
        image_threaded_process<Impl, 0>(rect, std::function<void(QRect)>(fn));
    else
        image_threaded_process<Impl, 1>(rect, std::function<void(QRect)>(fn));
}

} // namespace filters_detail
} // namespace zo
