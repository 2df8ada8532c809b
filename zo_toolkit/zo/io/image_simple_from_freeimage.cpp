// The simple stores built from a zo::image_freeimage. They are constructors of
// zo::image_simple, but live here because only this folder may see FreeImage.

#include "zo/image/image_simple.h"

#include "zo/core/exception.h"
#include "zo/io/image_freeimage.h"

#include <cstring>
#include <utility>

namespace zo {

template <int N, typename T>
image_simple<N, T>::image_simple(const image_freeimage& source)
{
    static_assert(sizeof(T) == 1, "FreeImage pixels are copied into byte stores only");
    const int n = source.bytes_per_pixel();
    if (N == 3 && n != 3)
        throw exception("ERROR: unsupported image conversion.");

    // Converted first: a failing conversion leaves before this store allocates anything.
    image_freeimage converted;
    const image_freeimage* rows = &source;
    if (source.bitmap && n != N) {
        converted = source;
        if (n == 0)
            converted.convert_to_32_bits();
        if (N == 1)
            converted.convert_to_8_bits();
        else
            converted.convert_to_32_bits();
        rows = &converted;
    }

    image_simple pixels(rows->width(), rows->height());
    const int width = rows->width();
    for (int y = 0; y < rows->height(); ++y) {
        const unsigned char* in = rows->scanline(y);
        auto* out = reinterpret_cast<unsigned char*>(pixels.data) + static_cast<std::ptrdiff_t>(y) * width * N;
        if constexpr (N == 3) {
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            std::memcpy(out, in, static_cast<std::size_t>(width) * N);
        }
    }
    *this = std::move(pixels);
}

template image_simple<1, unsigned char>::image_simple(const image_freeimage&);
template image_simple<3, unsigned char>::image_simple(const image_freeimage&);
template image_simple<4, unsigned char>::image_simple(const image_freeimage&);

} // namespace zo
