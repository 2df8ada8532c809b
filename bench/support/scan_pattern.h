#pragma once

// The benchmarks' stand-in for a scanned photograph.

#include <cstdint>
#include <vector>

namespace zo_bench {

// width × height zo::pixel_argb words, row by row: smooth gradients in the three colour channels
// and pseudo-random grain in all four bytes, so that hues and the largest channel change from
// pixel to pixel the way they do in a photograph.
inline std::vector<std::uint32_t> scan_like_pixels(int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::uint32_t seed = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const std::uint32_t r = (x * 255 / width) & 0xF0u;
            const std::uint32_t g = (y * 255 / height) & 0xF0u;
            const std::uint32_t b = ((x + y) * 255 / (width + height)) & 0xF0u;
            pixels[static_cast<std::size_t>(y) * width + x] = 0xF0000000u | ((r << 16 | g << 8 | b) + (seed & 0x0F0F0F0Fu));
        }
    }
    return pixels;
}

} // namespace zo_bench
