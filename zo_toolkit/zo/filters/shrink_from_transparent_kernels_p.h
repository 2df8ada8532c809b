#pragma once

// The AVX2 pieces of the one-byte shrink (shrink_from_transparent_avx2.cpp). They count the 0
// bytes of the clamped window exactly as the scalar code does, so both builds give equal bytes.

#include "zo/filters/filter_kernels_p.h"

namespace zo {
namespace filter_kernels {

// Row pass, image -> mask: block_count groups of eight rows from first_row; mask byte x of a row
// is 255 when its row window holds no 0, else 0.
void shrink_rows_avx2(const plane& image, const plane& mask, int radius, int first_row, int block_count);

// Column pass, mask -> image: columns x_begin .. x_end - 1 (a multiple of 8 of them), rows
// y1 .. y2; an image byte becomes 0 where its column window of the mask holds a 0.
void shrink_columns_avx2(const plane& mask, const plane& image, int radius, int x_begin, int x_end, int y1, int y2);

} // namespace filter_kernels
} // namespace zo
