#include "engine/grey_balance.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

namespace {

// (B, G, R) in the averages' memory order, alpha 0 as they hold it.
zo::pixel_argb bgr(int b, int g, int r)
{
    return engine_test::rgba(r, g, b, 0);
}

TEST(grey_balance, vibrance_80_maps_the_low_colour_to_8_in_single_precision)
{
    // m = 40, vf = 0.19999999: 40 × vf = 7.9999995, and 7.9999995 − 30 + 30 is 8 in float (7 in double).
    const engine::grey_balance g =
        engine::calculate_gray_adjust(bgr(30, 40, 50), bgr(200, 210, 220), 100.0f, 100.0f, 80.0f, 12, 240);
    EXPECT_EQ(g.blue[30], 8);
    EXPECT_EQ(g.green[40], 8);
    EXPECT_EQ(g.red[50], 8);
    EXPECT_EQ(g.desaturate_offset_black, 9);   // trunc(12 × 0.8)
    EXPECT_EQ(g.desaturate_offset_white, 12);  // trunc(15 × 0.8)
}

TEST(grey_balance, curve_pieces)
{
    // Vibrance 0: each clip colour goes to the grey of its own brightness, no offsets.
    const engine::grey_balance g =
        engine::calculate_gray_adjust(bgr(30, 40, 50), bgr(200, 210, 220), 100.0f, 100.0f, 0.0f, 12, 240);
    EXPECT_EQ(g.desaturate_offset_black, 0);
    EXPECT_EQ(g.desaturate_offset_white, 0);
    EXPECT_EQ(g.red[50], 40);
    EXPECT_EQ(g.red[0], 0);          // 40 − 50 + 0 is below 0
    EXPECT_EQ(g.red[45], 35);        // parallel to the identity below the low point
    EXPECT_EQ(g.red[220], 210);
    EXPECT_EQ(g.red[255], 245);      // parallel above the high point
    EXPECT_EQ(g.red[135], 125);      // straight between: (85 / 170) × 170 + 40
    EXPECT_EQ(g.blue[200], 210);
    EXPECT_EQ(g.blue[250], 255);     // 260 is cut off

    // Vibrance 100: the low colour goes to black, the high one to white; the offsets are the
    // whole distances of the 0.1 % points from the ends.
    const engine::grey_balance v =
        engine::calculate_gray_adjust(bgr(30, 40, 50), bgr(200, 210, 220), 100.0f, 100.0f, 100.0f, 12, 240);
    EXPECT_EQ(v.red[50], 0);
    EXPECT_EQ(v.green[210], 255);
    EXPECT_EQ(v.desaturate_offset_black, 12);
    EXPECT_EQ(v.desaturate_offset_white, 15);
}

TEST(grey_balance, ends_switched_off)
{
    // Lo-Color 0 and Hi-Color 0: both points are the scale's ends, the curves the identity.
    const engine::grey_balance off =
        engine::calculate_gray_adjust(bgr(30, 40, 50), bgr(200, 210, 220), 0.0f, 0.0f, 50.0f, 12, 240);
    EXPECT_EQ(off.desaturate_offset_black, 0);
    EXPECT_EQ(off.desaturate_offset_white, 0);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(off.red[static_cast<std::size_t>(x)], x);
        EXPECT_EQ(off.blue[static_cast<std::size_t>(x)], x);
    }
    // Lo-Color 0 alone leaves the dark end alone.
    const engine::grey_balance lo_off =
        engine::calculate_gray_adjust(bgr(30, 40, 50), bgr(200, 210, 220), 0.0f, 100.0f, 50.0f, 12, 240);
    EXPECT_EQ(lo_off.red[0], 0);
    EXPECT_EQ(lo_off.desaturate_offset_black, 0);
    EXPECT_EQ(lo_off.before[0].r, 0.0f);
    EXPECT_EQ(lo_off.after[0].a, 255.0f);
}

TEST(grey_balance, crossed_points_have_no_middle_part)
{
    // Low colour brighter than the high one in red: below 150 parallel through the low point,
    // from 150 up parallel through the high point (p0 >= p1).
    const engine::grey_balance g =
        engine::calculate_gray_adjust(bgr(30, 40, 150), bgr(200, 210, 100), 100.0f, 100.0f, 0.0f, 0, 255);
    EXPECT_EQ(g.red[150], 73);   // m = 73 at the low point
    EXPECT_EQ(g.red[151], 221);  // 170 − 100 + 151 through the high point, m = 170
}

} // namespace
