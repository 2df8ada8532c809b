#include "engine/lut_grid.h"

#include <algorithm>
#include <cmath>

namespace engine {

int lut_grid_level(int k)
{
    return std::min(255, static_cast<int>(std::lroundf(static_cast<float>(k) * 8.225806f)));
}

void fill_lut_grid(zo::pixel_argb* pixels)
{
    for (int n = 0; n < lut_grid_pixels; ++n) {
        zo::pixel_argb& p = pixels[n];
        p.r = static_cast<std::uint8_t>(lut_grid_level(n / 1024));
        p.g = static_cast<std::uint8_t>(lut_grid_level((n / 32) % 32));
        p.b = static_cast<std::uint8_t>(lut_grid_level(n % 32));
        p.a = 255;
    }
}

zo::lut_rgba lut_from_grid(const zo::pixel_argb* pixels)
{
    constexpr float unit = 0.003921569f;
    zo::lut_rgba lut;
    lut.edge_length = lut_edge;
    lut.values.assign(static_cast<std::size_t>(lut_grid_pixels), zo::pixel_argb_float{});
    for (int n = 0; n < lut_grid_pixels; ++n) {
        const zo::pixel_argb& p = pixels[n];
        lut.values[static_cast<std::size_t>(n)] = {static_cast<float>(p.b) * unit, static_cast<float>(p.g) * unit,
                                                   static_cast<float>(p.r) * unit, static_cast<float>(p.a)};
    }
    return lut;
}

} // namespace engine
