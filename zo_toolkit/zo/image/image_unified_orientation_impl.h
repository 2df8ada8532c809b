#pragma once

// The body of zo::image_unified<Impl>::correct_orientation, one for every pixel store. Included
// where a store's record is instantiated (image_unified.cpp; the FreeImage store's file).

#include "zo/image/image_blank_like.h"
#include "zo/image/image_orientation.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_threaded_process.h"
#include "zo/image/image_unified.h"

#include <iostream>
#include <utility>

namespace zo {

template <typename Impl>
void image_unified<Impl>::correct_orientation(int code)
{
    if (!is_orientation_change(code))
        return;
    Impl& store = *this;
    const image_rows source = store_rows(store);
    if (source.is_empty())
        return;
    if (source.bytes_per_pixel == 0) {
        std::cout << "correct_orientation" << " does not support images with " << source.bytes_per_pixel
                  << " bytes per pixel. Only images of whole bytes per pixel are supported." << std::endl;
        return;
    }
    const QSize size = oriented_size(code, QSize(source.width, source.height));
    Impl target = blank_like(store, size.width(), size.height());
    const image_rows rows = store_rows(target);
    if (rows.is_empty() || rows.bytes_per_pixel != source.bytes_per_pixel)
        return; // could not be allocated (reported where it failed); the image stays
    image_threaded_process<Impl, 0>(
        orientation_band_area(code, source, rows), [code, source, rows](QRect band) { orient_band(code, source, rows, band); });
    adopt_pixels(store, std::move(target));
}

} // namespace zo
