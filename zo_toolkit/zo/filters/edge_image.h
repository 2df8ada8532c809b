#pragma once

// The pixel arithmetic of the frame finder's edge image: the grey histogram with the black and
// white points, the tone stretch between them, the edge transform that compares a narrowly and a
// widely blurred copy, and the bounding box of the lit pixels.
//
// Common to every function here:
// - Stores: zo::image_simple<1, unsigned char> (one byte per pixel: the grey value itself) and
//   zo::image_simple<4, unsigned char>, zo::image_crossbreed, zo::image_freeimage with 4-byte
//   pixels B, G, R, A, of which only B, G and R take part. A crossbreed or FreeImage image with
//   pixels of another size fails the toolkit assertion before anything
//   is read or written; an image without pixels is left alone.
// - Grey of a 4-byte pixel: (float)(B + G + R) / 3.0f, truncated toward zero (0..255).
// - multi_threaded: true cuts the rows into bands on every worker of the band runner
//   (zo::image_threaded_process<Impl, 0>), false runs the whole image as one band on the runner's
//   one-worker pool (<Impl, 1>). The caller waits in both cases; the results never depend on the
//   number of bands.

#include "zo/filters/edge_finder_options.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_unified.h"

#include <QRect>

#include <array>
#include <cstdint>

namespace zo {

// When options.histogram_valid is false: counts every pixel of image into options.histogram by
// its grey level, sets histogram_valid and returns true. When it is true already, the counters
// are left as they are (whatever image they came from) and the result is false. Counted in row
// bands as options.multi_threaded says.
template <typename Impl>
bool fill_grey_histogram(const image_unified<Impl>& image, edge_finder_options& options);

// The number of pixels counted off each end of the histogram: clip_percent / 100.0f *
// (float)(width * height) in single precision in this order, the pixel count taken in 64 bits,
// truncated toward zero. A negative or NaN percentage gives 0; a product beyond the 64-bit range
// gives the largest count.
std::uint64_t tone_clip_count(float clip_percent, int width, int height);

// The levels the tone stretch maps to 0 and to 255; always 0 <= black <= white <= 255.
struct tone_points {
    int black = 0;
    int white = 255;
};

// k = tone_clip_count(clip_percent, width, height). Black: the first level from 0 upwards at
// which the running sum of the counters reaches k (0 when it never does); white likewise from 255
// downwards (255 when it never does); k = 0 gives 0 and 255. Points that cross are reported
// ("Blackpoint (%d) is bigger than Whitepoint (%d). Swapping!" as a Qt warning) and swapped.
tone_points find_tone_points(const std::array<std::uint64_t, 256>& histogram, float clip_percent, int width,
                             int height);

// Stretches B, G and R (the byte of a one-byte store) in place; alpha stays. With
// s = 255.0f / (float)(white - black) and d = max(0, v - black): f = (float)d * s, the new value
// is f truncated when f < 255, else 255. Where black equals white every value becomes 255.
// points must hold 0 <= black <= white <= 255 (the toolkit assertion otherwise).
template <typename Impl>
void stretch_tones(image_unified<Impl>& image, tone_points points, bool multi_threaded);

// The same stretch from the rows of source into those of target (which may be the same rows): both
// of one size and of the store's pixel size; alpha is copied. One pass that reads the source and
// writes the target in bands on every worker (with multi_threaded), so a copy that is stretched
// anyway costs no pass of its own, and the pages of a new target are first touched in parallel.
template <typename Impl>
void stretch_tones_into(const image_rows& source, const image_rows& target, tone_points points, bool multi_threaded);

// A copy of a (pixels, tags, flags) whose B, G, R carry the clipped difference of b over a, and
// whose alpha is 255 (one-byte stores have none): per channel d = b - a; 0 when d <= 0, 13 * d
// when that is at most 254, else 255; then a result of 24 or less becomes 0. So d of 1 or less
// gives 0, 2 to 19 give 26 to 247, 20 and more give 255. b must have a's size (the toolkit
// assertion otherwise).
template <typename Impl>
image_unified<Impl> transform_image(const image_unified<Impl>& a, const image_unified<Impl>& b, bool multi_threaded);

// The same transform written into a's own pixels: a becomes the edge image and keeps its tags,
// flags and, in the FreeImage store, its profile. For a caller that needs a no more, it spares a
// copy of the whole image.
template <typename Impl>
void transform_image_in_place(image_unified<Impl>& a, const image_unified<Impl>& b, bool multi_threaded);

// The bounding rectangle (inclusive corners) of the lit pixels: those with B, G or R not 0 (a
// one-byte store: the byte not 0). Bands merge their own bounds under one mutex. Without a lit
// pixel (an image without pixels included) the Qt warning "No edges found... W H 0 0" and the
// whole image, (0, 0)..(W - 1, H - 1).
template <typename Impl>
QRect calc_edges(const image_unified<Impl>& image, bool multi_threaded);

} // namespace zo
