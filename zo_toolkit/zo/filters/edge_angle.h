#pragma once

// The tilt estimate of the frame finder: how far the bright area of an edge image leans.
//
// image_unified<Impl>::estimate_edge_angle(area) (declared with the record, defined here for
// every store: S1, S3, S4, C and F) samples rows of the area: the first row below its top, then
// every 15th row while it is above the area's last row but one. On each sampled row it takes the
// leftmost and the rightmost bright pixel among the columns left .. right - 1 (the right column
// itself is never looked at) and notes their midpoint (c1 + c2) / 2, in integers. Bright: a byte
// above 128 in one-byte pixels, B + G + R above 386 in three- and four-byte pixels (alpha
// ignored). The drift of the midpoints from one sample to the next, (float)dm / (float)dy, gives
// the slopes; their interquartile mean t gives the angle
// (float)((double)atanf(t) / 3.141592653589793 * 180) in degrees. The area is clamped to the
// image column by column and row by row; a null QRect is the whole image.
// Fewer than five samples (fewer than four slopes) give 0, and so does an image without pixels.
// A FreeImage bitmap of another pixel size than 1, 3 or 4 bytes fails the toolkit assertion.

#include <vector>

namespace zo {

// Sorts values in place and returns the mean of the middle half: with q = n / 4 (integer
// division) the values at indices q .. 3q - 1 are summed in single precision in index order and
// divided by (float)(2q). For n not a multiple of 4 the kept values are not centred (n = 7 keeps
// indices 1 and 2). Fewer than 4 values keep none: the result is 0, never NaN.
float interquartile_mean(std::vector<float>& values);

} // namespace zo
