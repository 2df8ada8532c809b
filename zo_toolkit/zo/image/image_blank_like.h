#pragma once

// What the operations that build new pixels for an image (the orientation correction) need of a
// pixel store, as overloads found by argument lookup: a new store of the same pixel layout, and
// how such a store takes the place of the old one. The FreeImage store has its own overloads
// beside it (zo/io/image_freeimage.h).

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_simple.h"

#include <utility>

namespace zo {

// A store of width x height pixels of the same layout: the simple stores throw std::bad_alloc when
// the block can't be had; a crossbreed keeps the QImage format (and colour table) and is null,
// after the out-of-memory report, when it can't be allocated.
template <int N, typename T>
image_simple<N, T> blank_like(const image_simple<N, T>&, int width, int height)
{
    return image_simple<N, T>(width, height);
}
image_crossbreed blank_like(const image_crossbreed& store, int width, int height);

// `replacement`, made by blank_like and filled, takes the place of the store's pixels.
template <int N, typename T>
void adopt_pixels(image_simple<N, T>& store, image_simple<N, T>&& replacement)
{
    store = std::move(replacement);
}
void adopt_pixels(image_crossbreed& store, image_crossbreed&& replacement);

} // namespace zo
