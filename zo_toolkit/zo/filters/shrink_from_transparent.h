#pragma once

// Shrink from transparent areas: erodes the opaque area of a one-byte image (a mask, an alpha
// channel on its own), where 0 is transparent. A pixel becomes 0 when the square window of side
// 2 * radius + 1 centred on it, cut at the image border, holds a 0; every other pixel keeps its
// value (17 stays 17). The border itself is not transparent.
//
// Frame as the box blur's (zo/filters/box_blur.h): the row pass writes a mask (255 where the row
// window holds no 0), the column pass clears the image where the mask's column window holds a 0.
// Nothing is rounded, so the SSE2 build (scalar code) and the AVX2 build (groups of 8 rows in the
// row pass, of 8 columns in the column pass, the rest scalar) give the same bytes for every band
// count. A radius above max(width, height) - 1 gives the result of that radius and is taken as it.
// The FreeImage store's mask is a 32-bit bitmap whose byte x of row y is the mask of pixel (x, y).
//
// The four-byte family (zo::shrink_from_transparent_bpp4) computes exactly the four-byte
// transparent-adjacent blur (zo/filters/blur_transparent_adjacent.h); the fronts never reach it.

#include "zo/image/image_unified.h"

namespace zo {

class image_freeimage;

// Dispatchers: bpp1 for S1 and 8-bit F; bpp4 for S4, C and 32-bit F.
template <typename Impl>
void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius);
template <typename Impl>
void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius);

// Drivers (no radius check of their own).
void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void shrink_from_transparent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void shrink_from_transparent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);

extern template void shrink_from_transparent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
extern template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);
extern template void shrink_from_transparent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
extern template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
extern template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);

} // namespace zo
