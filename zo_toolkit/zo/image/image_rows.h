#pragma once

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_simple.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zo {

// Where the rows of an image lie in memory, taken once on the calling thread and then handed to
// worker threads. Row y starts at origin + y * stride, computed in 64 bits: images of 2 GiB and
// more are addressed correctly. The stride includes a FreeImage bitmap's alignment bytes at the
// end of each row (only 1- and 3-byte bitmaps whose rows are not a multiple of 4 bytes have them);
// the simple stores, the crossbreed and 32-bit bitmaps have none.
struct image_rows {
    unsigned char* origin = nullptr;   // the first byte of row 0, the top row; null without pixels
    std::ptrdiff_t stride = 0;         // bytes from the start of one row to the start of the next
    int width = 0;                     // pixels per row
    int height = 0;                    // rows
    int bytes_per_pixel = 0;           // 1, 3, 4 or 8; 0 for an empty FreeImage store

    unsigned char* row(int y) const { return origin + static_cast<std::ptrdiff_t>(y) * stride; }
    bool is_empty() const { return origin == nullptr || width <= 0 || height <= 0; }
};

template <typename Impl>
class image_unified;

// The rows of a pixel store. The crossbreed's pixels are reached through QImage::bits() const,
// which never detaches the image's data: the caller, on its own thread, makes sure the image owns
// its data alone before anything writes through the result. The FreeImage store is reached
// through its own members, so this header needs none of it.
template <typename Store>
image_rows store_rows(const Store& image)
{
    image_rows rows;
    if constexpr (is_image_simple<Store>::value) {
        rows.origin = reinterpret_cast<unsigned char*>(image.data);
        rows.width = image.width;
        rows.height = image.height;
        rows.bytes_per_pixel = image.bytes_per_pixel();
        rows.stride = static_cast<std::ptrdiff_t>(image.width) * rows.bytes_per_pixel;
    } else if constexpr (std::is_base_of<QImage, Store>::value) {
        const QImage& qimage = image;
        rows.origin = const_cast<unsigned char*>(qimage.bits());
        rows.width = qimage.width();
        rows.height = qimage.height();
        rows.bytes_per_pixel = qimage.depth() / 8;
        rows.stride = qimage.bytesPerLine();
    } else {
        rows.origin = image.scanline(0);
        rows.width = image.width();
        rows.height = image.height();
        rows.bytes_per_pixel = image.bytes_per_pixel();
        rows.stride = rows.origin ? image.pitch() : 0;
    }
    return rows;
}

// The rows of an image record's store.
template <typename Impl>
image_rows rows_of(const image_unified<Impl>& image)
{
    return store_rows<Impl>(image);
}

} // namespace zo
