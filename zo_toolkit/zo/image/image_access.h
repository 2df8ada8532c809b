#pragma once

#include "zo/image/pixel_argb.h"

#include <cstdint>

namespace zo {

// A non-owning view of pixels of type T, passed by value. Pixel (x, y) is element
// y * (width + padding) + x of data; padding counts the pixels after each row before the next
// begins. An empty view has null data and all sizes 0.
template <typename T>
struct image_access {
    T* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t padding = 0;
};

using image_access_argb32 = image_access<pixel_argb>;

} // namespace zo
