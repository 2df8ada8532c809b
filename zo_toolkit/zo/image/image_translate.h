#pragma once

// Shifting and offset sampling, the band functions behind zo::image_unified::translated and
// scaled_and_translated_fast. Each writes every pixel of the rows top .. bottom of its result and
// nothing else, so bands of one result may run at once; the source is only read. Source and
// result have the same bytes per pixel (1, 3 or 4; the offset sampler 1 or 4), the result rows of
// W pixels, the source's of SW (sizes W x H and SW x SH).

#include "zo/image/image_rows.h"

namespace zo {

// translated: result pixel (x, y) shows source pixel (x + dx, y - dy) where that lies inside the
// source (a positive dx moves the content left, a positive dy down), else fill (one pixel of
// bytes). Source and result have one size. Each row's covered part is one block copy; when
// |dx| >= W or |dy| >= H (INT_MIN included) every pixel is fill.
void translate_rows(const image_rows& source, const image_rows& result, int top, int bottom, int dx, int dy,
                    const unsigned char* fill);

// scaled_and_translated_fast: result pixel (x, y) shows source pixel (sx, sy) with
// sx = (int)((float)x * s + (float)ox) and sy likewise from y and oy (single precision, the
// product and the sum each rounded, then truncated toward zero). A position outside 0 .. SW - 1
// (0 .. SH - 1), one that does not fit an int, or NaN, leaves the pixel 0. Positions in (-1, 0)
// truncate to 0 and show the first column or row.
void sample_offset_rows(const image_rows& source, const image_rows& result, int top, int bottom, int ox, int oy,
                        float s);

// The index that (float)i * s + (float)offset truncates to, or -1 when that is outside
// 0 .. size - 1, not an int, or NaN.
int offset_position(int i, float s, int offset, int size);

} // namespace zo
