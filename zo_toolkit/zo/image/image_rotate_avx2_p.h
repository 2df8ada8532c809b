#pragma once

#include "zo/image/image_rows.h"

namespace zo {

// The AVX2 rotation kernel (image_rotate_avx2.cpp, built with -mavx2): rows top .. bottom of
// destination, 8 destination pixels per step for 1 and 4 bytes per pixel, every pixel singly for 3.
// The caller has checked zo::simd_support::instance().avx2. The source is packed; a one-byte
// source must have 3 readable bytes after its last pixel (its gathers read 4 bytes per pixel).
void rotate_band_avx2(const image_rows& source, const image_rows& destination, int top, int bottom, float angle_rad,
                      bool bilinear);

} // namespace zo
