#pragma once

// Images of the four stores the frame finder takes, written and read pixel by pixel.

#include "zo/image/image_rows.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace filters_test {

using s1 = zo::image_simple<1, unsigned char>;
using s4 = zo::image_simple<4, unsigned char>;
using c = zo::image_crossbreed;
using f = zo::image_freeimage;
using stores = ::testing::Types<s1, s4, c, f>;

template <typename Impl>
constexpr bool is_one_byte = std::is_same<Impl, s1>::value;

// A pixel as a 32-bit word 0xAARRGGBB; the one-byte store holds only the low byte (B).
using pixel_of_xy = std::function<std::uint32_t(int x, int y)>;

template <typename Impl>
void set_pixel(zo::image_unified<Impl>& image, int x, int y, std::uint32_t value)
{
    const zo::image_rows rows = zo::rows_of(image);
    unsigned char* p = rows.row(y) + static_cast<std::ptrdiff_t>(x) * rows.bytes_per_pixel;
    if (rows.bytes_per_pixel == 1)
        *p = static_cast<unsigned char>(value);
    else
        std::memcpy(p, &value, 4);
}

template <typename Impl>
std::uint32_t pixel_at(const zo::image_unified<Impl>& image, int x, int y)
{
    const zo::image_rows rows = zo::rows_of(image);
    const unsigned char* p = rows.row(y) + static_cast<std::ptrdiff_t>(x) * rows.bytes_per_pixel;
    if (rows.bytes_per_pixel == 1)
        return *p;
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

template <typename Impl>
zo::image_unified<Impl> make_image(int width, int height, const pixel_of_xy& pixel)
{
    zo::image_unified<Impl> image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            set_pixel(image, x, y, pixel(x, y));
    return image;
}

// A grey pixel: the byte itself, or B = G = R = level with the given alpha.
inline std::uint32_t grey(unsigned level, unsigned alpha = 0x80)
{
    return alpha << 24 | level << 16 | level << 8 | level;
}

// The colour part of a pixel (the one-byte store's byte, else B, G, R).
inline std::uint32_t colour_of(std::uint32_t pixel, bool one_byte)
{
    return one_byte ? pixel & 0xFFu : pixel & 0xFFFFFFu;
}

} // namespace filters_test
