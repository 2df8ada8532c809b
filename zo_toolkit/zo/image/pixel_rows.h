#pragma once

#include <cstddef>

namespace zo {

// A non-owning view of an image's rows, passed by value to band and range functions: row y
// (0 = top) starts at origin + y * stride bytes and holds width pixels of bytes_per_pixel bytes;
// rows may carry filler bytes after their last pixel (FreeImage pads rows to 4 bytes). An empty
// view has a null origin and all sizes 0.
struct pixel_rows {
    unsigned char* origin = nullptr;
    std::ptrdiff_t stride = 0;  // bytes from the start of one row to the start of the next
    int width = 0;              // pixels per row
    int height = 0;             // rows
    int bytes_per_pixel = 0;

    unsigned char* row(int y) const { return origin + static_cast<std::ptrdiff_t>(y) * stride; }
    bool is_empty() const { return !origin || width <= 0 || height <= 0; }
};

} // namespace zo
