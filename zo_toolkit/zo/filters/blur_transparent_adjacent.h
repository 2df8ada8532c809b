#pragma once

// Blur next to transparent areas: softens the border of the opaque area towards the transparent
// one. "Value" is the byte of a one-byte pixel or the alpha of a four-byte pixel; a pixel is
// transparent when its value is 0. Only values change, and transparent pixels never do.
//
// Frame (dispatchers, drivers, temporary, bands, radius limit) as the box blur's
// (zo/filters/box_blur.h). With n = 2r + 1 and F = 255 * n, the row pass (image -> temporary)
// and the column pass (temporary -> image) sum the values of the clamped window:
// - one-byte family: row value trunc((float)S * a), a = 255.0f / F, the window mean rounded
//   down; column value trunc(((float)S - t) * c), t = 0.5f * F, c = 255.0f / (F - t), so a column
//   mean of half of 255 or less gives 0. Scalar code in both builds: they give the same bytes.
// - four-byte family: both passes (float)(S - T) * b, T = (F - 1) / 2, b = 255.0f / (F - T),
//   rounded to nearest (ties to even) in vector code, truncated in scalar code; blue, green and
//   red stay. Row pass: SSE2 scalar; AVX2 blocks of eight rows from the band's first row while a
//   block starts at or before 8 * floor(y2 / 8) - 8, the rest scalar. Column pass: vector code
//   in the first floor(m / 16) * 16 (SSE2, 4 pixels a step) or floor(m / 32) * 32 (AVX2, 8) columns
//   of a band of m, scalar after.
// A pixel whose row value comes out 0 is left as it came, by the column pass. Every result is
// clamped to 0..255.

#include "zo/image/image_unified.h"

namespace zo {

class image_freeimage;

// Dispatchers: bpp1 for S1 and 8-bit F; bpp4 for S4, C and 32-bit F.
template <typename Impl>
void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius);
template <typename Impl>
void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius);

// Drivers (no radius check of their own).
void blur_transparent_adjacent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius);

extern template void blur_transparent_adjacent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
extern template void blur_transparent_adjacent_bpp1(image_unified<image_freeimage>&, int);
extern template void blur_transparent_adjacent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
extern template void blur_transparent_adjacent_bpp4(image_unified<image_crossbreed>&, int);
extern template void blur_transparent_adjacent_bpp4(image_unified<image_freeimage>&, int);

} // namespace zo
