/*
 * Finds the dark and bright clip points of a luminance histogram and the average colour of the
 * pixels around them. The steps build on each other: the search yields two bin numbers, the
 * summing pass sorts pixels into a strict and a one-level-wider set at each of them, and the
 * averaging blends such a pair by a factor from 0 to 1. The functions keep no state between calls,
 * and the diagnostics only print values already computed.
 */
#include "engine/clip_points.h"

#include "zo/core/assert.h"
#include "zo/image/image_threaded_process.h"

#include <cmath>
#include <ostream>

namespace engine {

namespace {

// The share of bin i needed to reach the target: (target − before) / (sum − before), before being
// the sum without bin i. The bin reached the target with a count, so the quotient is 0..1; a
// degenerate float difference gives 0 rather than a NaN.
float share_of_bin(float target, float cum, float bin)
{
    // With cum = 50, bin = 20 and target = 35, before is 30 and the share is (35 - 30) / 20 =
    // 0.25. The span is taken from the rounded before and not from bin, so that a target no larger
    // than cum cannot push the quotient above 1.
    const float before = cum - bin;
    const float span = cum - before;
    return span > 0.0f ? (target - before) / span : 0.0f;
}

struct average {
    float r;
    float g;
    float b;
};

// The set must not be empty, since the count is the divisor; clip_average swaps in the other set
// before calling this.
average average_of(const clip_sums::set& s)
{
    const float n = static_cast<float>(s.count);
    return {static_cast<float>(s.r) / n, static_cast<float>(s.g) / n, static_cast<float>(s.b) / n};
}

// k = 0 gives the strict average and k = 1 the wide one. For wide 20, strict 10 and k = 0.25 the
// value is 12.5, which lroundf takes to 13. A k within 0..1 keeps the result between the two
// averages, so it fits a byte.
std::uint8_t blend(float wide, float strict, float k)
{
    return static_cast<std::uint8_t>(std::lroundf((wide - strict) * k + strict));
}

} // namespace

float clip_fraction(float fader)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(fader / 100.0f))) / 10000.0f;
}

clip_points find_clip_points(const std::array<float, 256>& luminance, float lo_color, float hi_color)
{
    clip_points p;
    // Marks that no occupied bin has been met yet. In an all-zero histogram it survives this loop,
    // but both targets are then 0 and the searches stop at their first bins, giving low 0 and high
    // 255.
    p.high = -1.0f;
    float sum = 0.0f;
    for (int i = 0; i < 256; ++i) {
        const float v = luminance[static_cast<std::size_t>(i)];
        sum += v;
        if (v != 0.0f) {
            if (p.high < 0.0f)
                p.high = static_cast<float>(i);
            p.low = static_cast<float>(i);
        }
    }
    p.total = sum;

    // With a total of 1000 and a fader of 200 the fraction is 0.01 and the target 10. If bins 0 to
    // 2 hold 4, 4 and 8, the sum passes 10 at bin 2, so low is 2 and the factor (10 - 8) / 8 =
    // 0.25.
    const float low_target = clip_fraction(lo_color) * sum;
    float cum = 0.0f;
    for (int i = 0; i < 256; ++i) {
        const float v = luminance[static_cast<std::size_t>(i)];
        cum += v;
        if (cum >= low_target) {
            p.low = static_cast<float>(i);
            p.low_factor = i == 255 ? 0.0f : share_of_bin(low_target, cum, v);
            break;
        }
    }

    p.hi_color = hi_color;
    p.high_fraction = clip_fraction(hi_color);
    p.high_target = p.high_fraction * sum;
    // The downward walk adds the bins in the opposite order, so its float sum can end slightly
    // below the total. At a fraction of 1 it may then miss the target, and the first occupied bin
    // set above stands as the high point.
    cum = 0.0f;
    for (int i = 255; i >= 0; --i) {
        const float v = luminance[static_cast<std::size_t>(i)];
        cum += v;
        if (cum >= p.high_target) {
            p.high = static_cast<float>(i);
            p.high_factor = i == 0 ? 0.0f : share_of_bin(p.high_target, cum, v);
            break;
        }
    }
    p.high_collected = cum;
    return p;
}

clip_sums sum_clip_sets(const zo::pixel_argb* pixels, std::int64_t count, float low, float high)
{
    clip_sums s;
    s.total = count;
    const float low_wide = low + 1.0f;
    const float high_wide = high - 1.0f;
    auto add = [](clip_sums::set& set, const zo::pixel_argb& p) {
        ++set.count;
        set.r += p.r;
        set.g += p.g;
        set.b += p.b;
    };
    for (std::int64_t i = 0; i < count; ++i) {
        const zo::pixel_argb p = pixels[i];
        // The mean keeps its fraction, so it can fall between two bins: with low = 10, the
        // channels 10, 11, 11 give 10.67, which is in the wide set but not the strict one. The
        // four tests are independent because a strict pixel belongs to the wide set too, and close
        // clip points can put one pixel in both the low and the high sets.
        const float m = static_cast<float>(p.r + p.g + p.b) / 3.0f;
        if (m <= low)
            add(s.low_strict, p);
        if (m <= low_wide)
            add(s.low_wide, p);
        if (m >= high)
            add(s.high_strict, p);
        if (m >= high_wide)
            add(s.high_wide, p);
    }
    return s;
}

clip_sums sum_clip_sets(zo::image_unified<zo::image_crossbreed>& image, float low, float high)
{
    clip_sums s;
    if (image.isNull())
        return s;
    ZO_ASSERT(image.depth() == 32);
    using iterator = zo::unified_pixel_iterator<zo::image_crossbreed>;
    zo::image_threaded_process<zo::image_crossbreed, 1>(
        image, [&](zo::image_unified<zo::image_crossbreed>&, iterator begin, iterator end, unsigned int) {
            // Assigns the result instead of adding to it, which holds only because the single
            // worker gets the whole image as one range. More workers would overwrite each other's
            // sums. The iterators count bytes, hence the division by 4.
            s = sum_clip_sets(reinterpret_cast<const zo::pixel_argb*>(begin.current), (end.current - begin.current) / 4,
                              low, high);
        });
    return s;
}

zo::pixel_argb clip_average(const clip_sums::set& strict, const clip_sums::set& wide, float k)
{
    if (strict.count == 0 && wide.count == 0)
        return zo::pixel_argb();
    // When one set stands in for the other, both averages are equal and k has no effect.
    const average w = average_of(wide.count > 0 ? wide : strict);
    const average s = average_of(strict.count > 0 ? strict : wide);
    zo::pixel_argb c;
    c.r = blend(w.r, s.r, k);
    c.g = blend(w.g, s.g, k);
    c.b = blend(w.b, s.b, k);
    c.a = 0;
    return c;
}

void write_clip_point_diagnostics(std::ostream& out, const clip_points& p)
{
    out << "total_value: " << p.total << " values_factor_high: " << p.high_fraction
        << " target_values_high: " << p.high_target << " slider_values_high->value_float(): " << p.hi_color
        << " values_area_high: " << p.high << " currently_collected_high: " << p.high_collected
        << " interpolation_factor_high: " << p.high_factor << std::endl;
}

void write_clip_sum_diagnostics(std::ostream& out, const clip_sums& s)
{
    const float total = static_cast<float>(s.total);
    out << "(float)count_low/count_total: " << static_cast<float>(s.low_strict.count) / total
        << " (float)count_high/count_total: " << static_cast<float>(s.high_strict.count) / total
        << " count_low: " << s.low_strict.count << " count_high: " << s.high_strict.count
        << " count_total: " << s.total << std::endl;
}

void write_clip_average_diagnostics(std::ostream& out, const clip_points& p, const zo::pixel_argb& low,
                                    const zo::pixel_argb& high, const clip_sums& s)
{
    auto colour = [&out](const zo::pixel_argb& c) {
        // The channels are bytes, which a stream would print as characters without the int casts.
        out << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ") ";
    };
    out << "values_area_low: " << p.low << " values_area_high: " << p.high << " color_average_low: ";
    colour(low);
    out << "color_average_high: ";
    colour(high);
    out << "sum_low_r: " << static_cast<float>(s.low_strict.r) << " count_low: " << s.low_strict.count
        << " sum_high_r: " << static_cast<float>(s.high_strict.r)
        << " count_high: " << s.high_strict.count << std::endl;
}

} // namespace engine
