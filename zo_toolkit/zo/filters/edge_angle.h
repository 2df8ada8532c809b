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

#include "zo/image/image_unified.h"

#include <QRect>
#include <QString>

#include <vector>

namespace zo {

// Sorts values in place and returns the mean of the middle half: with q = n / 4 (integer
// division) the values at indices q .. 3q - 1 are summed in single precision in index order and
// divided by (float)(2q). For n not a multiple of 4 the kept values are not centred (n = 7 keeps
// indices 1 and 2). Fewer than 4 values keep none: the result is 0, never NaN.
float interquartile_mean(std::vector<float>& values);

// The tilt estimate together with whether it reads a tilt at all. The estimate is sound while
// the rows it keeps cross the lit outline's left and right sides. A row that crosses a top or
// bottom edge has one end on that edge, which runs across the rows: its midpoint leaps, and the
// width of its lit span changes by as much. Where such rows reach the middle half of the slopes
// the interquartile mean follows them (a frame tilted 10 degrees one way reads 38 degrees the
// other), and so does any reading of 45 degrees or more, where the outline's rows cross what
// stands closer to a top and bottom than to sides.
struct edge_angle_reading {
    float angle = 0.0f;   // estimate_edge_angle's value, bit for bit
    QString unmeasurable; // empty when angle is a tilt; else why it is not one
};

// The width of a sampled row's lit span, c2 - c1, may change by this many columns from one
// sample to the next before the slope between them counts as crossing a top or bottom edge: the
// blurred outline's ends wander by a column or so each.
constexpr int edge_angle_width_tolerance = 3;

// The tilt of the lit area of edge within area, as estimate_edge_angle gives it, and why it is no
// tilt when it is none: a slope whose lit span widens or narrows by more than
// edge_angle_width_tolerance columns lies in the middle half that the mean keeps (equal values
// count as the ones that do not cross an edge), or |angle| is 45 degrees or more.
// Fewer than four slopes read 0 as the estimate does, and that is a reading within range.
// Stores: S1, S3, S4, C and F, as estimate_edge_angle.
template <typename Impl>
edge_angle_reading read_edge_angle(const image_unified<Impl>& edge, const QRect& area);

} // namespace zo
