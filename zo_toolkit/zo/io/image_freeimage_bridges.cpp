// The bridge from zo::image_freeimage to the QImage-backed store. It is a constructor of
// zo::image_crossbreed, but lives here because only this folder may see FreeImage.

#include "zo/image/image_crossbreed.h"
#include "zo/io/image_freeimage.h"

#include <FreeImage.h>

#include <cstring>

namespace zo {

image_crossbreed::image_crossbreed(const image_freeimage& source)
{
    // A 32-bit conversion of its own when the source has another depth; the source stays as it is.
    FIBITMAP* converted = nullptr;
    FIBITMAP* pixels = source.bitmap;
    if (pixels && source.bytes_per_pixel() != 4)
        pixels = converted = FreeImage_ConvertTo32Bits(source.bitmap);
    const int w = static_cast<int>(FreeImage_GetWidth(pixels));
    const int h = static_cast<int>(FreeImage_GetHeight(pixels));
    *this = image_crossbreed(w, h); // reports when the QImage can't be had
    if (!isNull() && w > 0 && h > 0) {
        // Both rows are exactly width * 4 bytes and top-down; no colour transform.
        std::memcpy(QImage::bits(), FreeImage_GetBits(pixels), static_cast<std::size_t>(w) * h * 4);
    }
    if (converted)
        FreeImage_Unload(converted);
}

} // namespace zo
