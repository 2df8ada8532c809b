#pragma once

// The vector pieces of the four-byte transparent-adjacent blur (blur_transparent_adjacent_sse2.cpp,
// _avx2.cpp). Only alpha (byte 3 of a pixel) is summed and changed. The new alpha is
// (float)(S - T) * b, S the clamped window sum, rounded to nearest (ties to even) and saturated to
// 0..255; T and b come from the driver.

#include "zo/filters/filter_kernels_p.h"

namespace zo {
namespace filter_kernels {

// Column pass, temporary -> image, pixels x_begin .. x_end - 1 of rows y1 .. y2; the pixel count
// is a multiple of 4 (SSE2) or 8 (AVX2). Where the temporary's alpha is 0 the image keeps its
// pixel; elsewhere it gets the temporary's blue, green and red with the new alpha.
void transparent_columns_bpp4_sse2(const plane& temporary, const plane& image, int radius, int t, float b,
                                   int x_begin, int x_end, int y1, int y2);
void transparent_columns_bpp4_avx2(const plane& temporary, const plane& image, int radius, int t, float b,
                                   int x_begin, int x_end, int y1, int y2);

// Row pass of the AVX2 build, image -> temporary: block_count blocks of eight rows from
// first_row, one row per 32-bit lane. A pixel whose alpha is 0 is copied whole; the others get
// the new alpha.
void transparent_row_bpp4_blocks_avx2(const plane& image, const plane& temporary, int radius, int t, float b,
                                      int first_row, int block_count);

} // namespace filter_kernels
} // namespace zo
