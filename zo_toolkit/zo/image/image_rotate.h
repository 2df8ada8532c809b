#pragma once

// Rotation of an image about its centre, the band functions behind zo::image_unified::rotated.
//
// Geometry: pixel (x, y) stands at (x, y), no half-pixel offset; the centre is (W * 0.5, H * 0.5).
// Destination pixel (x, y) samples the source at
//   sx = (c * dx + A) + cx,  sy = ((-s) * dx + B) + cy,  dx = x - cx, A = s * (y - cy), B = (y - cy) * c
// with c and s the cosine and sine of the angle in radians, every step rounded to single precision
// (the build never fuses multiply and add). Positions outside the source take its edge pixels.
//
// Sampling, per store:
//   nearest   position rounded to the nearest pixel, halves to even, then limited to the image;
//   bilinear  four neighbours, each coordinate limited on its own, the fractions from the
//             unlimited floors; v = (P00 (1-fy) + P01 fy) (1-fx) + (P10 (1-fy) + P11 fy) fx in
//             single precision, stored as: 1 byte  halves away from zero;
//                                           4 bytes halves to even, saturated to 0..255, alpha too;
//                                           3 bytes integer steps, each product rounded half up
//                                                   before the sums, each sum limited to 255.
// A NaN angle makes every position NaN: a position then counts as pixel 0 and a NaN value stores
// 0, on the plain path exactly as the AVX2 conversions give it.
//
// Two implementations of one band: the plain band function (the reference, SSE2 at most) and the
// AVX2 kernel, which gives the same bytes except that its 8-pixel groups round one-byte bilinear
// values that fall exactly on a half to even. The caller chooses per call from
// zo::simd_support::use_avx2().

#include "zo/image/image_rows.h"

#include <QRect>

namespace zo {

// degrees / 180 in single precision, times pi in double precision, rounded back to single.
float rotation_radians(float degrees);

enum class rotate_kernel {
    plain,   // the reference band function
    avx2     // the vector kernel; only where zo::simd_support::instance().avx2 is set
};

// Fills the rows band.top() .. band.bottom() of destination with source turned by angle_rad.
// source and destination have the same size and bytes per pixel (1, 3 or 4); the source's rows
// lie back to back (stride = width * bytes per pixel), the destination's need not. The band spans
// whole rows (left 0, right width - 1); a band whose bottom is above its top writes nothing.
// Bands of one destination may run at once on several threads; each writes only its own rows.
// Asking for the AVX2 kernel on a processor without it fails the toolkit assertion; a source of
// more than 2^31 pixels, beyond its 32-bit indices, takes the plain path instead. The kernel
// reads 4 bytes at each one-byte source pixel, so a one-byte source needs 3 readable bytes after
// its last pixel (the simple store keeps 16).
void rotate_band(const image_rows& source, const image_rows& destination, QRect band, float angle_rad,
                 bool bilinear, rotate_kernel kernel);

// The AVX2 kernel on a band of an image record (destination made by rotated, of the source's
// size and store). Only where zo::simd_support::instance().avx2 is set.
template <typename Impl>
void rotate_image_rect(image_unified<Impl>& destination, QRect rect, float angle_rad, bool bilinear,
                       const image_unified<Impl>& source)
{
    rotate_band(rows_of(source), rows_of(destination), rect, angle_rad, bilinear, rotate_kernel::avx2);
}

} // namespace zo
