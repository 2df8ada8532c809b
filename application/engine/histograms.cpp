/*
 * Counts the channel values and the rounded channel mean of 32-bit pixels into 256 bins each,
 * scales each histogram to a peak of 1, and works out how far a scan is reduced for measuring.
 * measure_histograms hands the pixels to count_histograms on a worker and normalises once the
 * counting is over. The mean's bin comes from a table shared by the batch count and the
 * single-pixel lookup.
 */
#include "engine/histograms.h"

#include "zo/core/assert.h"
#include "zo/image/image_threaded_process.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// luminance_bin by R + G + B (0..765).
struct luminance_table {
    // Three channels of up to 255 sum to 765, hence 766 entries.
    std::array<std::uint8_t, 766> bin{};
    luminance_table()
    {
        for (int sum = 0; sum <= 765; ++sum)
            bin[static_cast<std::size_t>(sum)] =
                static_cast<std::uint8_t>(std::lroundf(static_cast<float>(sum) / 3.0f));
    }
};

const luminance_table& luminance_bins()
{
    // Built on the first call; C++ makes this initialisation safe when several threads arrive
    // together.
    static const luminance_table table;
    return table;
}

void normalise(std::array<float, 256>& bins)
{
    const float largest = *std::max_element(bins.begin(), bins.end());
    // An empty histogram would otherwise be divided by zero.
    if (largest <= 0.0f)
        return;
    for (float& v : bins)
        v /= largest;
}

} // namespace

int luminance_bin(int r, int g, int b)
{
    // The sum is not checked, so each channel must be within 0..255.
    return luminance_bins().bin[static_cast<std::size_t>(r + g + b)];
}

void count_histograms(const zo::pixel_argb* pixels, std::int64_t count, channel_histograms& h)
{
    // Whole-number counters, because a float stops growing by 1 at 2^24. They are added to h at
    // the end, so several calls can accumulate.
    std::array<std::int64_t, 256> red{};
    std::array<std::int64_t, 256> green{};
    std::array<std::int64_t, 256> blue{};
    std::array<std::int64_t, 256> luminance{};
    const luminance_table& lum = luminance_bins();
    for (std::int64_t i = 0; i < count; ++i) {
        const zo::pixel_argb p = pixels[i];
        ++red[p.r];
        ++green[p.g];
        ++blue[p.b];
        ++luminance[lum.bin[static_cast<std::size_t>(p.r + p.g + p.b)]];
    }
    for (std::size_t i = 0; i < 256; ++i) {
        h.red[i] += static_cast<float>(red[i]);
        h.green[i] += static_cast<float>(green[i]);
        h.blue[i] += static_cast<float>(blue[i]);
        h.luminance[i] += static_cast<float>(luminance[i]);
    }
}

void normalise_histograms(channel_histograms& h)
{
    normalise(h.red);
    normalise(h.green);
    normalise(h.blue);
    normalise(h.luminance);
}

channel_histograms measure_histograms(zo::image_unified<zo::image_crossbreed>& image)
{
    channel_histograms h;
    if (image.isNull())
        return h;
    // The cast below reads four bytes as one pixel, so another depth would be misread.
    ZO_ASSERT(image.depth() == 32);
    using iterator = zo::unified_pixel_iterator<zo::image_crossbreed>;
    // h is captured by reference and updated without a lock, which relies on there being one
    // worker.
    zo::image_threaded_process<zo::image_crossbreed, 1>(
        image, [&h](zo::image_unified<zo::image_crossbreed>&, iterator begin, iterator end, unsigned int) {
            count_histograms(reinterpret_cast<const zo::pixel_argb*>(begin.current), (end.current - begin.current) / 4,
                             h);
        });
    // Must follow the last count: later counts would be added to fractions.
    normalise_histograms(h);
    return h;
}

QSize measurement_size(QSize scan)
{
    const int w = scan.width();
    const int h = scan.height();
    if (w < 1 || h < 1)
        return QSize();
    if (w <= 1000 && h <= 1000)
        return scan;
    const double a = static_cast<double>(w) / h;
    // A 5000 × 2 scan has a = 2500, and 1000 / a truncates to 0, so max lifts the height to 1.
    if (a > 1)
        return QSize(1000, std::max(1, static_cast<int>(1000 / a)));
    return QSize(std::max(1, static_cast<int>(a * 1000)), 1000);
}

float measurement_z(QSize scan, QSize work)
{
    const int longer_scan = std::max(scan.width(), scan.height());
    const int longer_work = std::max(work.width(), work.height());
    if (longer_work < 1)
        return 1.0f;
    return static_cast<float>(longer_scan) / static_cast<float>(longer_work);
}

} // namespace engine
