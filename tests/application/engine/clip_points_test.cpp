/*
 * Checks how pixels are clipped at both ends of a histogram and which colour stands for each end.
 * A setting becomes a share, the share becomes a bin and a factor, clip points split the pixels
 * into strict and wide sets, and a weight mixes the averages of the two sets. Each test feeds one
 * of these stages with hand-made input.
 */
#include "engine/clip_points.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine_test::rgba;

// At these points the share is 10^(v / 100 − 4): each further 100 multiplies it by ten, up to the
// whole histogram at 400.
TEST(clip_points, fractions)
{
    EXPECT_FLOAT_EQ(engine::clip_fraction(0.0f), 0.0001f);
    EXPECT_FLOAT_EQ(engine::clip_fraction(100.0f), 0.001f);
    EXPECT_FLOAT_EQ(engine::clip_fraction(200.0f), 0.01f);
    EXPECT_FLOAT_EQ(engine::clip_fraction(400.0f), 1.0f);
}

TEST(clip_points, searches)
{
    struct row {
        const char* name;
        std::vector<std::pair<int, float>> bins;
        float lo;
        float hi;
        float low;
        float low_factor;
        float high;
        float high_factor;
    };
    // The factor is the part of the found bin still needed to reach the target, so it is 1 when
    // the bin is used up. Bin 255 for the low search and bin 0 for the high one are exceptions:
    // the part would be 0.001 there, yet the factor is 0.
    for (const row& r : {
             // 0.1 % of 1000 is 1.0: reached exactly at the end of bin 5 (kl 1); from the top
             // bin 200 holds 1 of the needed 1 as well.
             row{"target_at_the_end_of_a_bin", {{5, 1.0f}, {6, 998.0f}, {200, 1.0f}}, 100.0f, 100.0f, 5.0f, 1.0f,
                 200.0f, 1.0f},
             // 1 % is 10: 1 from bin 5 and 9 of bin 6's 998.
             row{"share_of_a_bin", {{5, 1.0f}, {6, 998.0f}, {200, 1.0f}}, 200.0f, 200.0f, 6.0f, 9.0f / 998.0f, 6.0f,
                 9.0f / 998.0f},
             row{"hi_400_takes_the_lowest_occupied_bin", {{5, 1.0f}, {6, 998.0f}, {200, 1.0f}}, 100.0f, 400.0f, 5.0f,
                 1.0f, 5.0f, 1.0f},
             row{"no_factor_at_bin_255", {{255, 1.0f}}, 100.0f, 100.0f, 255.0f, 0.0f, 255.0f, 0.001f},
             row{"no_factor_at_bin_0", {{0, 1.0f}}, 100.0f, 100.0f, 0.0f, 0.001f, 0.0f, 0.0f},
         }) {
        SCOPED_TRACE(r.name);
        std::array<float, 256> l{};
        for (const auto& [bin, v] : r.bins)
            l[static_cast<std::size_t>(bin)] = v;
        const engine::clip_points p = engine::find_clip_points(l, r.lo, r.hi);
        EXPECT_EQ(p.low, r.low);
        EXPECT_FLOAT_EQ(p.low_factor, r.low_factor);
        EXPECT_EQ(p.high, r.high);
        EXPECT_FLOAT_EQ(p.high_factor, r.high_factor);
    }
}

TEST(clip_points, the_four_sets)
{
    // M = 9, 10.33, 11.33 and 199.67, 200, 255; clip points 10 and 200.
    const std::vector<zo::pixel_argb> px = {rgba(9, 9, 9),       rgba(10, 10, 11),    rgba(11, 11, 12),
                                            rgba(199, 200, 200), rgba(200, 200, 200), rgba(255, 255, 255)};
    // Each wide set contains its strict one and reaches one level further: 9 is in both low sets,
    // 10.33 only in the wide one, 11.33 in neither. At the top, exactly 200 already counts as
    // strict and 199.67 only as wide.
    const engine::clip_sums s = engine::sum_clip_sets(px.data(), static_cast<std::int64_t>(px.size()), 10.0f, 200.0f);
    EXPECT_EQ(s.total, 6);
    EXPECT_EQ(s.low_strict.count, 1);
    EXPECT_EQ(s.low_wide.count, 2);
    EXPECT_EQ(s.low_wide.b, 9 + 11);
    EXPECT_EQ(s.high_strict.count, 2);
    EXPECT_EQ(s.high_wide.count, 3);
    EXPECT_EQ(s.high_wide.r, 199 + 200 + 255);
}

TEST(clip_points, a_large_uniform_set_averages_to_its_own_colour)
{
    // 500 000 pixels of green 105 sum to 52.5 M, far past what a float sum counts exactly.
    const std::vector<zo::pixel_argb> px(500000, rgba(90, 105, 120));
    const engine::clip_sums s = engine::sum_clip_sets(px.data(), static_cast<std::int64_t>(px.size()), 105.0f, 105.0f);
    const zo::pixel_argb c = engine::clip_average(s.low_strict, s.low_wide, 0.5f);
    EXPECT_EQ(c.r, 90);
    EXPECT_EQ(c.g, 105);
    EXPECT_EQ(c.b, 120);
}

TEST(clip_points, averages)
{
    engine::clip_sums::set strict{2, 20, 40, 60};   // average (10, 20, 30)
    engine::clip_sums::set wide{4, 80, 80, 120};    // average (20, 20, 30)
    struct row {
        const char* name;
        engine::clip_sums::set strict;
        float k;
        int r;
    };
    // The weight k runs from the strict average to the wide one: red at 0.25 is 10 + 0.25 × (20 −
    // 10) = 12.5.
    for (const row& r : {
             row{"strict_alone", strict, 0.0f, 10},
             row{"wide_alone", strict, 1.0f, 20},
             row{"between_rounds_halves_away_from_zero", strict, 0.25f, 13},   // 12.5
             row{"empty_strict_set_takes_the_wide_average", engine::clip_sums::set{}, 0.0f, 20},
         }) {
        SCOPED_TRACE(r.name);
        const zo::pixel_argb c = engine::clip_average(r.strict, wide, r.k);
        EXPECT_EQ(c.r, r.r);
        EXPECT_EQ(c.g, 20);
        EXPECT_EQ(c.b, 30);
        EXPECT_EQ(c.a, 0);
    }
    // With both sets empty there is no count to divide by, and the default pixel comes back.
    EXPECT_EQ(engine::clip_average({}, {}, 0.5f), zo::pixel_argb());
}

} // namespace
