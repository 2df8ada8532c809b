#pragma once

// Where the kernel reads: which source pixel each output pixel shows.

#include "zo/image/pixel_argb.h"

#include <QRect>

namespace engine {

// A position in source pixels.
struct point_f {
    float x = 0.0f;
    float y = 0.0f;
};

// Output pixel (x, y) shows source pixel (trunc(x × z + offset.x), trunc(y × z + offset.y)),
// each product and sum rounded to float on its own, truncated toward zero (−0.5 gives 0).
// Output pixels whose source pixel lies outside `readable` become transparent black.
struct sampling_frame {
    float z = 1.0f;          // source pixels per output pixel
    point_f offset;          // source position of output pixel (0, 0)
    QRect readable;          // inclusive corners, source pixels; the kernel also keeps inside the source
};

// The pixels a develop reads: ARGB32, rows 4 × width bytes apart. Never written by the kernel,
// except by a develop in place, where each output pixel reads only itself.
struct develop_source {
    const zo::pixel_argb* pixels = nullptr;
    int width = 0;
    int height = 0;

    bool is_empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

} // namespace engine
