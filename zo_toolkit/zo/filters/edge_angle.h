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
// the interquartile mean follows them and runs away (a landscape frame tilted 10 degrees one way
// reads 30 degrees or more the other), and so does any reading of 45 degrees or more, where the
// outline's rows cross what stands closer to a top and bottom than to sides.
struct edge_angle_reading {
    float angle = 0.0f;   // estimate_edge_angle's value, bit for bit
    QString unmeasurable; // empty when angle is a tilt; else why it is not one
};

// The largest reading, in degrees, that is kept whatever rows the middle half holds. Within its
// range the estimate reads short: a landscape frame of 3 : 2 keeps its edge rows in the tails up
// to a tilt of about 5 degrees and reads it as 4 at most (a step of one column per 15 rows is
// 3.8). A runaway mostly reads more (8 to 35 degrees the other way on camera scans turned by 7 to
// 10), and an upright frame, whose range reaches further, is judged by its rows alone above this.
// A runaway that reads less passes for a tilt within range.
constexpr float edge_angle_kept_reading = 5.0f;

// The tilt of the lit area of edge within area, as estimate_edge_angle gives it, and why it is no
// tilt when it is none: |angle| is above edge_angle_kept_reading and a slope whose lit span widens
// or narrows by more than one column per row between its two samples lies in the middle half
// that the mean keeps (equal values count as the ones that do not cross an edge), or |angle| is
// 45 degrees or more. A row through an edge of less than 30 degrees changes the width by more
// than that, while the ends of a real film edge wander by a few columns over 15 rows.
// Fewer than four slopes read 0 as the estimate does, and that is a reading within range.
// Stores: S1, S3, S4, C and F, as estimate_edge_angle.
template <typename Impl>
edge_angle_reading read_edge_angle(const image_unified<Impl>& edge, const QRect& area);

} // namespace zo
