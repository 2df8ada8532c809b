#pragma once

// zo::pixel_rows: where an image's pixels lie, for the kernels that treat every store alike
// (rotation, scaling). Taken once on the calling thread; band functions on pool threads then read
// and write through it without touching the store, so a QImage is never detached and FreeImage's
// accessors are not called per pixel.

#include "zo/image/image_unified.h"

#include <cstddef>
#include <type_traits>

namespace zo {

struct pixel_rows {
    unsigned char* origin = nullptr;  // row 0, the top row; null for an empty image
    std::ptrdiff_t stride = 0;        // bytes from the start of one row to the next
    int width = 0;                    // pixels per row
    int height = 0;                   // rows
    int bytes_per_pixel = 0;

    unsigned char* row(int y) const { return origin + y * stride; }
    unsigned char* pixel(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel; }
    // Rows lie back to back without filler, so pixel (x, y) is element y * width + x of one array.
    bool is_packed() const { return stride == static_cast<std::ptrdiff_t>(width) * bytes_per_pixel; }
};

// The rows of any store: S its block (rows of width * N bytes), C its QImage through the const
// bits(), which never detaches (rows of bytesPerLine()), F its bitmap's scan lines top-down (rows
// of pitch() bytes). Writing through the view of a crossbreed is only allowed where the image owns
// its QImage data alone, as every image an operation creates does.
template <typename Impl>
pixel_rows pixel_rows_of(const image_unified<Impl>& image)
{
    pixel_rows rows;
    if constexpr (is_image_simple<Impl>::value) {
        rows.origin = reinterpret_cast<unsigned char*>(image.data);
        rows.width = image.width;
        rows.height = image.height;
        rows.bytes_per_pixel = image.bytes_per_pixel();
        rows.stride = static_cast<std::ptrdiff_t>(rows.width) * rows.bytes_per_pixel;
    } else if constexpr (std::is_same<Impl, image_crossbreed>::value) {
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
    if (!rows.origin || rows.width <= 0 || rows.height <= 0)
        rows = pixel_rows();
    return rows;
}

} // namespace zo
