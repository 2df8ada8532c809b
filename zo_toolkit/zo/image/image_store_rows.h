#pragma once

// What the generic image operations need of a pixel store, as overloads found by argument
// lookup: the row view of its pixels, a new store of the same pixel layout, and how such a new
// store takes the place of the old one. The FreeImage store has its own overloads beside it
// (zo/io/image_freeimage.h).

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_simple.h"
#include "zo/image/pixel_rows.h"

namespace zo {

// The store's pixels; empty (null origin) for a store without pixels.
template <int N, typename T>
pixel_rows rows_of(image_simple<N, T>& store)
{
    pixel_rows rows;
    if (!store.data)
        return rows;
    rows.origin = reinterpret_cast<unsigned char*>(store.data);
    rows.width = store.width;
    rows.height = store.height;
    rows.bytes_per_pixel = store.bytes_per_pixel();
    rows.stride = static_cast<std::ptrdiff_t>(store.width) * rows.bytes_per_pixel;
    return rows;
}

// The QImage's pixels, reached through the constant pixel pointer, which never detaches: the
// caller owns the image's data alone (see image_crossbreed.h). Formats of fewer than 8 bits per
// pixel give 0 bytes per pixel.
pixel_rows rows_of(image_crossbreed& store);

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
