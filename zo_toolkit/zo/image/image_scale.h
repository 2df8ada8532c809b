#pragma once

// Resampling, the band functions behind zo::image_unified::scaled_fast and scaled_bilinear.
// Each fills the rows top .. bottom (or, for the column pass, the columns left .. right) of its
// result from the whole source and writes nothing else, so bands of one result may run at once.
// Pixels are 1 or 4 bytes; every rule applies to each byte alike, the alpha byte included.
// SW, SH are the source's sizes, W, H the result's; pixel (x, y) stands at (x, y).

#include "zo/image/image_rows.h"

namespace zo {

// Nearest pixel, truncating: result pixel x shows source pixel (int)((float)x * ((float)SW / W)),
// the left or upper end of the span it covers; limited to the image. The simple stores and the
// crossbreed.
void scale_nearest_truncating(const image_rows& source, const image_rows& result, int top, int bottom);

// Nearest pixel, rounding (one-byte FreeImage bitmaps): sx = (int)((double)((float)x * rx) + 0.5),
// limited to the image.
void scale_nearest_rounding_bpp1(const image_rows& source, const image_rows& result, int top, int bottom);

// Nearest pixel in 1/1024 fixed point (four-byte FreeImage bitmaps): kx = SW * 1024 / W, and
// result pixel x shows source pixel (x * kx + 1536) / 1024, one and a half pixels on, limited to
// the image: at equal sizes pixel x shows source pixel x + 1 and the last column repeats.
void scale_nearest_fixed_point_bpp4(const image_rows& source, const image_rows& result, int top, int bottom);

// Bilinear upscaling of four-byte pixels with 8-bit weights, aligned at the top-left corner:
// result pixel x samples source position x * SW / W. Vertical blends first, then the horizontal
// one, each (a * (256 - f) + b * f) >> 8. Positions past the last column or row hold there.
void upscale_bilinear_bpp4(const image_rows& source, const image_rows& result, int top, int bottom);

// Bilinear upscaling of one-byte pixels in 1/1024 of a source pixel: the position x * SW / W moved
// by (W / SW - 480) / 1024 and limited at 0, so it samples almost half a pixel further up and left
// than the four-byte kernel. Positions past the last column or row hold there.
void upscale_bilinear_bpp1(const image_rows& source, const image_rows& result, int top, int bottom);

// Area averaging, pass 1: rows top .. bottom of intermediate (intermediate.width = D results,
// 1 <= D <= SW) from the same rows of source. Every result is the exact mean of SW / D source
// values, a value straddling two results split by its shares, summed in single precision and
// rounded half away from zero.
void average_rows(const image_rows& source, const image_rows& intermediate, int top, int bottom);

// Area averaging, pass 2: columns left .. right of result (result.height = D results,
// 1 <= D <= intermediate.height) from the same columns of intermediate, by the rule of pass 1.
// The columns of a band are walked together row by row (the same sums as one column at a time).
void average_columns(const image_rows& intermediate, const image_rows& result, int left, int right);

} // namespace zo
