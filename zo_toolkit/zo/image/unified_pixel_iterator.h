#pragma once

#include <cstdint>

namespace zo {

// What the pixel-range runner hands to its function: a position in an image's memory, passed by
// value. Two iterators delimit a range of whole rows; only `current` differs between them.
//
// The pixel under an iterator, for stores whose rows have no alignment bytes (all but 1- and
// 3-byte FreeImage bitmaps of some widths): index i = (current - origin) / bytes per pixel,
// column = i % width, row = i / width. The difference is a 64-bit std::ptrdiff_t.
template <typename Impl>
struct unified_pixel_iterator {
    unsigned char* current = nullptr;   // the first byte of the current pixel
    unsigned char* origin = nullptr;    // the first byte of the image's row 0
    std::int32_t width = 0;             // pixels per row of the image
};

} // namespace zo
