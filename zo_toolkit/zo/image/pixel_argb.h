#pragma once

#include <cstdint>
#include <type_traits>

namespace zo {

// One 32-bit pixel as the four-byte stores hold it: bytes B, G, R, A in memory, so that read as
// a little-endian word it is 0xAARRGGBB. This is the layout of a QImage::Format_ARGB32 pixel and
// of a 32-bit FreeImage pixel with the masks red 0xFF0000, green 0xFF00, blue 0xFF.
struct pixel_argb {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    std::uint8_t a = 0;

    constexpr pixel_argb() = default;

    // From the word 0xAARRGGBB.
    constexpr explicit pixel_argb(std::uint32_t argb)
        : b(static_cast<std::uint8_t>(argb))
        , g(static_cast<std::uint8_t>(argb >> 8))
        , r(static_cast<std::uint8_t>(argb >> 16))
        , a(static_cast<std::uint8_t>(argb >> 24))
    {
    }

    // The word 0xAARRGGBB.
    constexpr std::uint32_t argb() const
    {
        return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8
            | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(a) << 24;
    }

    friend constexpr bool operator==(const pixel_argb& x, const pixel_argb& y) { return x.argb() == y.argb(); }
    friend constexpr bool operator!=(const pixel_argb& x, const pixel_argb& y) { return !(x == y); }
};

// Pixel buffers are read and written through pointers to this type.
static_assert(sizeof(pixel_argb) == 4 && alignof(pixel_argb) == 1, "pixel_argb must be exactly four bytes");
static_assert(std::is_trivially_copyable<pixel_argb>::value, "pixel_argb is copied as raw bytes");

} // namespace zo
