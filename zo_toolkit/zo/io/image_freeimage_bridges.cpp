// The bridge from zo::image_freeimage to the QImage-backed store. It is a constructor of
// zo::image_crossbreed, but lives here because only this folder may see FreeImage.

#include "zo/image/image_crossbreed.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_threaded_process.h"
#include "zo/io/image_freeimage.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstring>

namespace zo {

namespace {

// One row of 16-bit R, G, B, A samples to 8-bit B, G, R, A: the high byte of each sample, as
// FreeImage's own 32-bit conversion takes it.
void rgba16_row_to_bgra8(const FIRGBA16* in, unsigned char* out, int width)
{
    for (int x = 0; x < width; ++x, ++in, out += 4) {
        out[0] = static_cast<unsigned char>(in->blue >> 8);
        out[1] = static_cast<unsigned char>(in->green >> 8);
        out[2] = static_cast<unsigned char>(in->red >> 8);
        out[3] = static_cast<unsigned char>(in->alpha >> 8);
    }
}

} // namespace

image_crossbreed::image_crossbreed(const image_freeimage& source)
{
    const int bytes = source.bytes_per_pixel();
    const bool rgba16 = bytes == 8 && FreeImage_GetImageType(source.bitmap) == FIT_RGBA16;
    // The working forms are copied in row bands straight from the source; any other depth goes
    // through a 32-bit conversion of its own first, and the source stays as it is.
    FIBITMAP* converted = nullptr;
    FIBITMAP* pixels = source.bitmap;
    if (pixels && bytes != 4 && !rgba16)
        pixels = converted = FreeImage_ConvertTo32Bits(source.bitmap);
    const int w = static_cast<int>(FreeImage_GetWidth(pixels));
    const int h = static_cast<int>(FreeImage_GetHeight(pixels));
    *this = image_crossbreed(w, h); // reports when the QImage can't be had
    if (!isNull() && w > 0 && h > 0) {
        // The source's rows are taken on this thread; a shared QImage is detached here once.
        unsigned char* const target = QImage::bits();
        const std::ptrdiff_t target_stride = static_cast<std::ptrdiff_t>(w) * 4;
        advise_huge_pages(image_rows{target, target_stride, w, h, 4});
        const unsigned char* const first = FreeImage_GetScanLine(pixels, 0);
        const std::ptrdiff_t source_stride = static_cast<std::ptrdiff_t>(FreeImage_GetPitch(pixels));
        const bool wide = pixels == source.bitmap && rgba16;
        // Rows are top-down in both; no colour transform.
        image_threaded_process<0>(QRect(0, 0, w, h), [=](QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                const unsigned char* in = first + source_stride * y;
                unsigned char* out = target + target_stride * y;
                if (wide)
                    rgba16_row_to_bgra8(reinterpret_cast<const FIRGBA16*>(in), out, w);
                else
                    std::memcpy(out, in, static_cast<std::size_t>(target_stride));
            }
        });
    }
    if (converted)
        FreeImage_Unload(converted);
}

} // namespace zo
