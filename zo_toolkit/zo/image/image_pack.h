#pragma once

// Channel packing, the band functions behind zo::image_unified::pack and unpack_rg. Four-byte
// pixels are zo::pixel_argb (bytes B, G, R, A); the one-byte images pair pixel for pixel with
// them, rows back to back. Each function touches the rows top .. bottom of what it writes only.

#include "zo/image/image_rows.h"

namespace zo {

// Rows of packed (four-byte pixels) become 0xFF000000 with red from red's rows and green from
// green's; green may be empty (no rows), and its channel is then 0.
void pack_rows(const image_rows& packed, const image_rows& red, const image_rows& green, int top, int bottom);

// Byte 2 (red) of each four-byte pixel of image into red, byte 1 (green) into green.
void unpack_rows_bpp4(const image_rows& image, const image_rows& red, const image_rows& green, int top, int bottom);

// The one-byte rows of image copied into red.
void unpack_rows_bpp1(const image_rows& image, const image_rows& red, int top, int bottom);

} // namespace zo
