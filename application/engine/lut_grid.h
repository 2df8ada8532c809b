#pragma once

// The lookup table of the whole development: the kernel sampled on a 32 × 32 × 32 grid of input
// colours, laid out as one 1024 × 32 image so that one develop run covers the grid.

#include "engine/develop_tables.h"
#include "engine/sampling_frame.h"

#include "zo/colour/lut_rgba.h"
#include "zo/image/pixel_argb.h"

namespace engine {

constexpr int lut_edge = 32;
constexpr int lut_grid_width = 1024;   // 32 blocks of 32 pixels per row: green level per block, blue fastest
constexpr int lut_grid_height = 32;    // one red level per row
constexpr int lut_grid_pixels = lut_grid_width * lut_grid_height;

// Grid level k (0..31): min(255, lroundf(k × 8.225806f)), 255/31 in float:
// 0, 8, 16, 25, 33, … 247, 255.
int lut_grid_level(int k);

// Writes the 32768 grid pixels: pixel n is (R, G, B, A) = (level(n div 1024),
// level((n div 32) mod 32), level(n mod 32), 255).
void fill_lut_grid(zo::pixel_argb* pixels);

// The table of the developed grid: edge 32, entry n = (B, G, R) × 0.003921569f (1/255 in float)
// and the alpha byte as a float; no 8-bit copy, no title.
zo::lut_rgba lut_from_grid(const zo::pixel_argb* pixels);

// The grid's sampling frame: z 1, no offset, the whole grid readable, so that each grid pixel
// reads only itself.
sampling_frame lut_grid_frame();

// The whole computation: the grid developed in place with tables (made for a product with
// corrections) on one worker thread in lut_grid_frame(); then its table. An empty table when the
// grid can't be allocated (already reported as out of memory).
zo::lut_rgba develop_lut(const develop_tables& tables);

} // namespace engine
