/*
 * Pins down the arithmetic behind the measurement of a scan, without a window. The order follows
 * the data: the scan is reduced to a work size, its pixels are counted into histograms, these are
 * scaled, and the black and white levels are searched in the luminance counts and put on the
 * kernel's scale. Several expected values depend on whether a step truncates or rounds, so a
 * change of rounding shows up here first.
 */
#include "engine/histograms.h"
#include "engine/levels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(measurement, work_size_and_z)
{
    struct row {
        const char* name;
        QSize scan;
        QSize work;
        float z;
    };
    // The longer side is limited to 1000 and the other is divided by the same factor and
    // truncated: 4000 / 6 = 666.67 gives 666, and 10 / 1.001 = 9.99 gives 9. A side that would
    // fall to 0 is kept at 1, as 3 / 5 = 0.6 shows.
    for (const row& r : {
             row{"landscape_reduced", QSize(6000, 4000), QSize(1000, 666), 6.0f},
             row{"portrait_reduced", QSize(4000, 6000), QSize(666, 1000), 6.0f},
             row{"small_kept", QSize(800, 600), QSize(800, 600), 1.0f},
             row{"square", QSize(2500, 2500), QSize(1000, 1000), 2.5f},
             row{"exactly_1000_kept", QSize(1000, 1000), QSize(1000, 1000), 1.0f},
             row{"one_side_over", QSize(1001, 10), QSize(1000, 9), 1.001f},
             row{"wider_than_1000_to_1_keeps_a_row", QSize(2000000, 1), QSize(1000, 1), 2000.0f},
             row{"taller_than_1000_to_1_keeps_a_column", QSize(3, 5000), QSize(1, 1000), 5.0f},
         }) {
        SCOPED_TRACE(r.name);
        const QSize work = engine::measurement_size(r.scan);
        EXPECT_EQ(work, r.work);
        EXPECT_FLOAT_EQ(engine::measurement_z(r.scan, work), r.z);
    }
    // A scan without area must give an empty size instead of being raised to one pixel.
    EXPECT_TRUE(engine::measurement_size(QSize(0, 50)).isEmpty());
}

TEST(measurement, luminance_bins_round_the_float_third)
{
    EXPECT_EQ(engine::luminance_bin(127, 127, 128), 127);   // 382 / 3 = 127.33
    EXPECT_EQ(engine::luminance_bin(127, 128, 128), 128);   // 383 / 3 = 127.67
    EXPECT_EQ(engine::luminance_bin(0, 0, 1), 0);
    EXPECT_EQ(engine::luminance_bin(0, 0, 2), 1);           // 0.67
    EXPECT_EQ(engine::luminance_bin(255, 255, 255), 255);
}

TEST(measurement, histograms_are_counted_and_scaled_to_their_largest_bin)
{
    // Two pure reds that differ in alpha only, three times (16, 32, 48), and one transparent
    // black. Red therefore has 3 counts in bin 0x10, 2 in 0xff and 1 in bin 0.
    std::vector<zo::pixel_argb> pixels = {zo::pixel_argb(0x00ff0000u), zo::pixel_argb(0xffff0000u),
                                          zo::pixel_argb(0x80102030u), zo::pixel_argb(0x80102030u),
                                          zo::pixel_argb(0x80102030u), zo::pixel_argb(0x00000000u)};
    engine::channel_histograms h;
    engine::count_histograms(pixels.data(), static_cast<std::int64_t>(pixels.size()), h);
    EXPECT_EQ(h.red[0x10], 3.0f);
    EXPECT_EQ(h.red[0xff], 2.0f);
    EXPECT_EQ(h.luminance[85], 2.0f);     // pure red: 255 / 3
    EXPECT_EQ(h.luminance[32], 3.0f);     // (16 + 32 + 48) / 3, alpha ignored
    engine::normalise_histograms(h);
    EXPECT_EQ(h.red[0x10], 1.0f);
    EXPECT_FLOAT_EQ(h.red[0xff], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(h.red[0], 1.0f / 3.0f);
    EXPECT_EQ(h.blue[0x30], 1.0f);
    EXPECT_FLOAT_EQ(h.luminance[0], 1.0f / 3.0f);

    engine::channel_histograms empty;
    engine::normalise_histograms(empty);   // no largest bin to divide by
    for (float v : empty.luminance)
        EXPECT_EQ(v, 0.0f);
}

// 1000 counts: 1 at bin 10, 998 at bin 100, 1 at bin 250; 0.1 % is 1 count, 10 % is 100.
std::array<float, 256> three_bins()
{
    std::array<float, 256> l{};
    l[10] = 1.0f;
    l[100] = 998.0f;
    l[250] = 1.0f;
    return l;
}

TEST(measurement, black_and_white_levels)
{
    struct row {
        const char* name;
        float black_fader;
        float white_fader;
        int black;
        int white;
        int first_low;
        int first_high;
    };
    // Fader 0 means the end of the scale, 100 the 0.1 % point and 200 the 10 % point, with
    // straight lines between. Black at 150 lies halfway from 10 to 100, so 55; white at 50 lies
    // halfway from 250 to 255, and 252.5 is truncated to 252.
    for (const row& r : {
             row{"at_the_point_one_percent_points", 100.0f, 100.0f, 10, 250, 10, 250},
             row{"zero_gives_the_scale_ends", 0.0f, 0.0f, 0, 255, 10, 250},
             row{"halfway_to_the_ends", 50.0f, 50.0f, 5, 252, 10, 250},
             row{"halfway_to_ten_percent_black", 150.0f, 100.0f, 55, 250, 10, 250},
             row{"ten_percent_black", 200.0f, 100.0f, 100, 250, 10, 250},
             // From the bright end the 0.1 % bin needs a sum strictly above 1 count: bin 100.
             row{"bright_end_counts_strictly_above_point_one_percent", 100.0f, 150.0f, 10, 100, 10, 100},
             row{"ten_percent_white", 100.0f, 200.0f, 10, 100, 10, 100},
         }) {
        SCOPED_TRACE(r.name);
        const engine::level_search s = engine::find_levels(three_bins(), r.black_fader, r.white_fader);
        EXPECT_EQ(s.black, r.black);
        EXPECT_EQ(s.white, r.white);
        EXPECT_EQ(s.first_point_one_percent_low, r.first_low);
        EXPECT_EQ(s.first_point_one_percent_high, r.first_high);
    }
}

TEST(measurement, a_uniform_scan_has_one_point_one_percent_bin)
{
    std::array<float, 256> l{};
    // The share is taken of the total, so a lone bin of 1.0 is enough; both searches must find it.
    l[77] = 1.0f;
    const engine::level_search s = engine::find_levels(l, 100.0f, 100.0f);
    EXPECT_EQ(s.first_point_one_percent_low, 77);
    EXPECT_EQ(s.first_point_one_percent_high, 77);
    EXPECT_EQ(s.black, 77);
    EXPECT_EQ(s.white, 77);
}

TEST(measurement, levels_on_the_kernel_scale)
{
    EXPECT_EQ(engine::level_to_scale(10), 3921);
    EXPECT_EQ(engine::level_to_scale(0), 0);
    EXPECT_EQ(engine::level_to_scale(255), 100000);
    // Truncation goes towards zero: −5 / 255 × 100000 = −1960.8 gives −1960, where rounding down
    // would give −1961.
    EXPECT_EQ(engine::level_to_scale(-5), -1960);   // below 0 after the grey balance's offset
}

} // namespace
