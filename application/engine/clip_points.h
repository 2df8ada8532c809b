#pragma once

// Clip points of the input measurement and the average colours at them: where the Lo-Color share
// of the darkest and the Hi-Color share of the brightest pixels is reached in the luminance
// histogram, and what colour the pixels there have.

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/image/pixel_argb.h"

#include <array>
#include <cstdint>
#include <iosfwd>

namespace engine {

struct clip_points {
    float low = 0.0f;             // low clip point, a bin number (values_area_low)
    float high = 255.0f;          // high clip point (values_area_high)
    float low_factor = 0.0f;      // share 0..1 of bin `low` needed to reach the low target (kl)
    float high_factor = 0.0f;     // the same at `high` (kh)
    // For the diagnostics.
    float total = 0.0f;           // sum of the bins
    float hi_color = 0.0f;        // the Hi-Color fader value
    float high_fraction = 0.0f;   // 10^(Hi / 100) / 10000
    float high_target = 0.0f;     // high_fraction × total
    float high_collected = 0.0f;  // the downward sum where the high search stopped
};

// The clip fraction of a Lo-Color or Hi-Color value (0..400): 10^(v / 100) / 10000, the power in
// double, the division in float. 0 gives 0.01 %, 100 gives 0.1 %, 400 gives 100 %.
float clip_fraction(float fader);

// luminance: 256 bins; sums in float, in bin order. Before the searches the low point is the last
// and the high point the first occupied bin, and a search that finds no bin leaves it so. The low
// search walks up to the first bin where the sum reaches fraction × total, the high search walks
// down; the factor is the share of that bin needed (0 at bin 255 for low, bin 0 for high).
clip_points find_clip_points(const std::array<float, 256>& luminance, float lo_color, float hi_color);

// The counts and float sums of the four pixel sets around the clip points, by M = (R + G + B) / 3
// in float: low strict M <= low, low wide M <= low + 1, high strict M >= high, high wide
// M >= high − 1. Sums run in memory order, so the float rounding is that of one pass.
struct clip_sums {
    // Exact integer sums: a float sum stops counting past 2^24 and would pull the average of a
    // large uniform set down by a level or more. Where a float sum stays exact, the averages equal.
    struct set {
        std::int64_t count = 0;
        std::int64_t r = 0;
        std::int64_t g = 0;
        std::int64_t b = 0;
    };
    set low_strict;
    set low_wide;
    set high_strict;
    set high_wide;
    std::int64_t total = 0;
};

clip_sums sum_clip_sets(const zo::pixel_argb* pixels, std::int64_t count, float low, float high);

// The same over a whole 32-bit image, on one worker thread while the caller waits.
clip_sums sum_clip_sets(zo::image_unified<zo::image_crossbreed>& image, float low, float high);

// Per channel lroundf((wide average − strict average) × k + strict average), alpha 0. An empty
// strict set takes the wide set's average, so no 0/0 reaches the rounding; an empty wide set
// (none in a non-empty image) the strict one's, and with both empty the colour is black.
zo::pixel_argb clip_average(const clip_sums::set& strict, const clip_sums::set& wide, float k);

// The diagnostic lines after the searches, after the sums and after the averages.
void write_clip_point_diagnostics(std::ostream& out, const clip_points& p);
void write_clip_sum_diagnostics(std::ostream& out, const clip_sums& s);
void write_clip_average_diagnostics(std::ostream& out, const clip_points& p, const zo::pixel_argb& low,
                                    const zo::pixel_argb& high, const clip_sums& s);

} // namespace engine
