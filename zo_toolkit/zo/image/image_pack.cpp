#include "zo/image/image_pack.h"

#include <cstdint>
#include <cstring>

namespace zo {

void pack_rows(const image_rows& packed, const image_rows& red, const image_rows& green, int top, int bottom)
{
    const bool has_green = !green.is_empty();
    for (int y = top; y <= bottom; ++y) {
        std::uint32_t* out = reinterpret_cast<std::uint32_t*>(packed.row(y));
        const unsigned char* r = red.row(y);
        if (has_green) {
            const unsigned char* g = green.row(y);
            for (int x = 0; x < packed.width; ++x) {
                const std::uint32_t word = 0xFF000000u | static_cast<std::uint32_t>(r[x]) << 16
                    | static_cast<std::uint32_t>(g[x]) << 8;
                std::memcpy(out + x, &word, 4);
            }
        } else {
            for (int x = 0; x < packed.width; ++x) {
                const std::uint32_t word = 0xFF000000u | static_cast<std::uint32_t>(r[x]) << 16;
                std::memcpy(out + x, &word, 4);
            }
        }
    }
}

void unpack_rows_bpp4(const image_rows& image, const image_rows& red, const image_rows& green, int top, int bottom)
{
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* in = image.row(y);
        unsigned char* r = red.row(y);
        unsigned char* g = green.row(y);
        for (int x = 0; x < image.width; ++x) {
            r[x] = in[4 * x + 2];
            g[x] = in[4 * x + 1];
        }
    }
}

void unpack_rows_bpp1(const image_rows& image, const image_rows& red, int top, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        std::memcpy(red.row(y), image.row(y), static_cast<std::size_t>(image.width));
}

} // namespace zo
