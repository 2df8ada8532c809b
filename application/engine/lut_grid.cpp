/*
 * Samples the develop kernel on a regular grid of colours and keeps the results as a float lookup
 * table. develop_lut fills an image with the grid, develops it in place and reads the same pixels
 * back. Filling and reading share one index order, which ties each table entry to its input
 * colour.
 */
#include "engine/lut_grid.h"

#include "engine/develop_kernel.h"

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"

#include <algorithm>
#include <cmath>

namespace engine {

int lut_grid_level(int k)
{
    // Level 3 is 24.68, rounded to 25; min keeps the top level within a byte.
    return std::min(255, static_cast<int>(std::lroundf(static_cast<float>(k) * 8.225806f)));
}

void fill_lut_grid(zo::pixel_argb* pixels)
{
    for (int n = 0; n < lut_grid_pixels; ++n) {
        zo::pixel_argb& p = pixels[n];
        // Red changes slowest: n = 1057 splits into 1, 1 and 1, giving the colour (8, 8, 8).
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
        // Blue comes first, and alpha is not scaled: 255 stays 255.0.
        lut.values[static_cast<std::size_t>(n)] = {static_cast<float>(p.b) * unit, static_cast<float>(p.g) * unit,
                                                   static_cast<float>(p.r) * unit, static_cast<float>(p.a)};
    }
    return lut;
}

sampling_frame lut_grid_frame()
{
    sampling_frame frame;
    frame.readable = QRect(0, 0, lut_grid_width, lut_grid_height);
    return frame;
}

zo::lut_rgba develop_lut(const develop_tables& tables)
{
    zo::image_unified<zo::image_crossbreed> grid(lut_grid_width, lut_grid_height);
    if (grid.isNull())
        return zo::lut_rgba();
    auto* pixels = reinterpret_cast<zo::pixel_argb*>(grid.bits());
    fill_lut_grid(pixels);
    // Source and target are the same memory, so the frame must map each pixel to itself.
    develop_image(tables, {pixels, lut_grid_width, lut_grid_height}, lut_grid_frame(), grid,
                  develop_threads::one_worker);
    return lut_from_grid(pixels);
}

} // namespace engine
