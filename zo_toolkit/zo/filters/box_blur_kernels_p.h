#pragma once

// The vector pieces of the box blur (box_blur_sse2.cpp, box_blur_avx2.cpp). Every piece reads src
// and writes dst, two different images of the same size; a window position outside the image
// along the pass is clamped to the nearest pixel. scale is 1.0f / (2 * radius + 1). Results are
// the single-precision product sum * scale rounded to nearest (ties to even) and saturated to
// 0..255.

#include "zo/filters/filter_kernels_p.h"

namespace zo {
namespace filter_kernels {

// Four-byte row pass, one pixel (its four channel sums) per step: rows y1 .. y2, whole width.
void box_row_bpp4_nearest_sse2(const plane& src, const plane& dst, int radius, float scale, int y1, int y2);

// Column pass over the bytes byte_begin .. byte_end - 1 of every row y1 .. y2, one running sum per
// byte; the byte count is a multiple of 16 (SSE2) or 32 (AVX2). Serves one- and four-byte pixels
// alike, since the box blur treats the four channels of a pixel as separate columns.
void box_columns_nearest_sse2(const plane& src, const plane& dst, int radius, float scale, int byte_begin,
                              int byte_end, int y1, int y2);
void box_columns_nearest_avx2(const plane& src, const plane& dst, int radius, float scale, int byte_begin,
                              int byte_end, int y1, int y2);

// Four-byte row pass of the AVX2 build: pair_count pairs of rows from first_row, the two rows'
// channel sums in the two halves of one register (the same sums and rounding as the SSE2 pass).
void box_row_bpp4_pairs_avx2(const plane& src, const plane& dst, int radius, float scale, int first_row,
                             int pair_count);

// One-byte row pass of the AVX2 build: block_count blocks of eight rows from first_row, the eight
// rows' running sums side by side.
void box_row_bpp1_blocks_avx2(const plane& src, const plane& dst, int radius, float scale, int first_row,
                              int block_count);

} // namespace filter_kernels
} // namespace zo
