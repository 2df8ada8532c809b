#pragma once

// The measurement's work image size and the four histograms of an image, as the input
// measurement and the output histogram count them.

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/image/pixel_argb.h"

#include <QSize>

#include <array>
#include <cstdint>

namespace engine {

// 256 bins each; after normalise_histograms every histogram's largest bin is 1.
struct channel_histograms {
    std::array<float, 256> red{};
    std::array<float, 256> green{};
    std::array<float, 256> blue{};
    std::array<float, 256> luminance{};   // bin lroundf((R + G + B) / 3) in float
};

// The luminance bin of a pixel: lroundf((R + G + B) / 3.0f). A sum of 382 gives 127, 383 gives 128.
int luminance_bin(int r, int g, int b);

// Adds the pixels' bins to h; pixels are counted whatever their alpha. Counts are whole numbers,
// exact in float up to 2^24 per bin (work images hold at most about a million pixels).
void count_histograms(const zo::pixel_argb* pixels, std::int64_t count, channel_histograms& h);

// Divides each histogram by its own largest bin. A histogram without any count stays all zero.
void normalise_histograms(channel_histograms& h);

// The four histograms of a 32-bit image, counted on one worker thread while the caller waits,
// each divided by its largest bin.
channel_histograms measure_histograms(zo::image_unified<zo::image_crossbreed>& image);

// The measurement's work size for a scan: the scan's own size when neither side exceeds 1000,
// else longer side 1000 and the other trunc(1000 / a) or trunc(a × 1000) with the aspect
// a = w / h in double (6000 × 4000 gives 1000 × 666). No side is below 1, even for a scan more
// than 1000 times wider than high. An empty scan gives an empty size.
QSize measurement_size(QSize scan);

// Source pixels per work pixel, so that the work image covers the whole scan: the longer side of
// the scan over the longer side of the work image, a float quotient (6000 × 4000 gives 6).
float measurement_z(QSize scan, QSize work);

} // namespace engine
