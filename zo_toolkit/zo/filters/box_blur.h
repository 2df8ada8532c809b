#pragma once

// The box blur: every value becomes the mean of the values in a window of 2 * radius + 1 along the
// row (row pass) and then along the column (column pass), so both passes give a square window.
// Beyond the border the edge pixel repeats. One-byte pixels are blurred as they are; four-byte
// pixels channel by channel, alpha like the colours.
//
// The two-pass filters of this folder share one frame:
// - the member front of zo::image_unified (image_unified.h) checks the radius, then the pixel size;
// - a dispatcher per pixel size asserts the pixel size, ignores a radius <= 0, limits the radius
//   to max_filter_radius and runs the AVX2 driver when zo::simd_support::use_avx2(), else the
//   SSE2 one (set_level_limit(sse2) forces it; there is no separate plain form);
// - a driver per build and store makes a temporary of the image's size, runs the row pass
//   (image -> temporary) and the column pass (temporary -> image) in bands over all workers of
//   zo::image_threaded_process<Impl, 0>, and keeps a timing log that never prints.
// An image without pixels is left alone. A temporary that can't be made: S1/S4 throw
// std::bad_alloc, the crossbreed and FreeImage stores log a warning; the image is unchanged.
// Call from any thread but a band worker of the same store's runner.
//
// Rounding, which the builds share with every run of the same band split: vector code rounds the
// single-precision mean to nearest, ties to even; scalar code truncates (the product) or divides
// in integers. Which pixels go through which code depends on the build and on the band edges:
// - four-byte row pass: nearest everywhere, both builds;
// - four-byte column pass: nearest in the first floor(m / 16) * 16 (SSE2) or floor(m / 32) * 32
//   (AVX2) columns of a band of m columns, integer division in the rest;
// - one-byte row pass: SSE2 truncated product; AVX2 nearest in blocks of eight rows from the
//   band's first row while the block starts at or before (y2 - 7) rounded down to a multiple of 8,
//   truncated product in the rows after the last block;
// - one-byte column pass: as the four-byte one, truncated product in the rest.
// So the builds, and runs with different band counts, may differ by one level in places.

#include "zo/image/image_rows.h"
#include "zo/image/image_unified.h"

namespace zo {

class image_freeimage;

// The largest radius the filters use; a larger one is taken as this. It keeps 255 * (2r + 1),
// the window sums and the positions x +- r within 32 bits.
inline constexpr int max_filter_radius = 4000000;

// Dispatchers.
void blur_box_bpp1(image_unified<image_simple<1, unsigned char>>& img, int radius, bool horizontal, bool vertical);
// S4, C and F.
template <typename Impl>
void blur_box_bpp4(image_unified<Impl>& img, int radius, bool horizontal, bool vertical);

// Drivers: horizontal runs the row pass, vertical the column pass; neither changes nothing. With
// one pass only, the image keeps its tags, flags and (F) its colour profile and transforms.
void blur_box_bpp1_sse2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool horizontal, bool vertical);
void blur_box_bpp1_avx2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool horizontal, bool vertical);
void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool horizontal, bool vertical);
void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool horizontal, bool vertical);
void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool horizontal, bool vertical);
void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool horizontal, bool vertical);
void blur_box_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool horizontal,
                                bool vertical);
void blur_box_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool horizontal,
                                bool vertical);

// Both passes from the rows of source into those of target through scratch, without a store and
// without a temporary of its own: the same arithmetic, build choice, radius limit and band split
// as blur_box on a copy of source (so the same pixels). All three of one size and of one pixel
// size, 1 or 4 bytes (the toolkit assertion otherwise); target may be source, scratch must be
// neither. A radius <= 0 copies source into target. The frame finder blurs its working copy into
// a second image this way, sparing the copy, and lets both blurs share one scratch image.
void blur_box_into(const image_rows& source, const image_rows& target, const image_rows& scratch, int radius);

extern template void blur_box_bpp4(image_unified<image_simple<4, unsigned char>>&, int, bool, bool);
extern template void blur_box_bpp4(image_unified<image_crossbreed>&, int, bool, bool);
extern template void blur_box_bpp4(image_unified<image_freeimage>&, int, bool, bool);

} // namespace zo
