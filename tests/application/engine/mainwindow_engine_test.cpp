/*
 * Drives a real MainWindow through its measuring, developing and table-building calls and compares
 * what they leave behind with worked numbers or with a reference developer. The tests put scans
 * and levels straight into the window's members and settings into its controls, then make the
 * call. calculate_input_histogram turns scan and settings into histograms, levels, curves and a
 * sampling frame. develop_pixels takes levels and frame as they stand, so a test can set them by
 * hand, while calc_lut works on the colour grid and sets the frame itself.
 */
#include "mainwindow.h"

#include "engine/grey_balance.h"
#include "engine/levels.h"
#include "engine/lut_grid.h"

#include "develop_reference.h"
#include "engine_test_support.h"
#include "window_controls.h"

#include "zo/widgets/button_dark.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using engine_test::identity_curve;
using engine_test::set_controls;

// One colour throughout puts all counts of a channel into a single bin, so the expected levels can
// be worked out by hand.
zo::image_unified<zo::image_crossbreed> uniform_scan(int w, int h, std::uint32_t argb)
{
    zo::image_unified<zo::image_crossbreed> scan(w, h);
    scan.fill(zo::pixel_argb(argb));
    return scan;
}

TEST(mainwindow_engine, measuring_a_uniform_negative)
{
    MainWindow w;
    set_controls(w, engine::develop_params());
    // Negative (R 200, G 150, B 100) inverts to (55, 105, 155): luminance 105 everywhere, in a
    // work image of 1000 × 41.
    w.image_rotated_cropped = uniform_scan(2400, 100, 0xffc89664u);
    w.calculate_input_histogram();

    EXPECT_EQ(w.image_calc_z, 2.4f);
    EXPECT_EQ(w.image_calc_offset.x, 0.0f);
    // The corners are inclusive and in scan pixels, not work image pixels: 2400 × 100 gives (0, 0)
    // to (2399, 99).
    EXPECT_EQ(w.image_calc_visible_image_rect, QRect(QPoint(0, 0), QPoint(2399, 99)));
    EXPECT_EQ(w.input_histogram.luminance[105], 1.0f);
    EXPECT_EQ(w.input_histogram.red[55], 1.0f);
    EXPECT_EQ(w.input_histogram.blue[155], 1.0f);
    EXPECT_EQ(w.input_histogram.luminance[104], 0.0f);

    // With a single filled bin the searches from the dark end and from the bright end both stop at
    // 105.
    EXPECT_EQ(w.first_point_one_percent_low, 105);
    EXPECT_EQ(w.first_point_one_percent_high, 105);
    EXPECT_EQ(w.values_area_low, 105.0f);
    EXPECT_EQ(w.values_area_high, 105.0f);
    // The inverted colour in hex, 55 = 0x37, 105 = 0x69, 155 = 0x9b, with alpha 0 in the averages.
    const zo::pixel_argb inverted(0x0037699bu);
    EXPECT_EQ(w.color_average_low, inverted);
    EXPECT_EQ(w.color_average_high, inverted);

    // Vibrance 80: offsets trunc(105 × 0.8) and trunc(150 × 0.8); levels 105 − 84 and 105 + 120.
    EXPECT_EQ(w.desaturate_offset_black, 84);
    EXPECT_EQ(w.desaturate_offset_white, 120);
    EXPECT_EQ(w.black_point, 8235);    // trunc(21 / 255 × 100000)
    EXPECT_EQ(w.white_point, 88235);   // trunc(225 / 255 × 100000)
    // The curves must equal those of a direct call with the two averages, the settings and the two
    // 0.1 % bins, which shows that the window hands its own measurement on.
    const engine::grey_balance g =
        engine::calculate_gray_adjust(inverted, inverted, 100.0f, 100.0f, 80.0f, 105, 105);
    EXPECT_EQ(w.curve_red, g.red);
    EXPECT_EQ(w.curve_blue, g.blue);
}

TEST(mainwindow_engine, settings_reach_the_measurement)
{
    MainWindow w;
    w.image_rotated_cropped = uniform_scan(300, 200, 0xffc89664u);
    engine::develop_params p;
    p.invert = false;         // luminance of (200, 150, 100) is 150
    p.black_point = 0.0f;     // black 0, white 255 before the offsets
    p.white_point = 0.0f;
    p.vibrance = 100.0f;      // offsets: the whole distances of the 0.1 % points
    set_controls(w, p);
    w.calculate_input_histogram();
    EXPECT_EQ(w.image_calc_z, 1.0f);
    EXPECT_EQ(w.first_point_one_percent_low, 150);
    EXPECT_EQ(w.desaturate_offset_black, 150);
    // At vibrance 100 the white offset is the whole distance 255 − 150 = 105, so white ends at 255
    // + 105 = 360 and black at 0 − 150. Neither level is clamped to 0..255.
    EXPECT_EQ(w.desaturate_offset_white, 105);
    EXPECT_EQ(w.black_point, engine::level_to_scale(-150));   // below 0 after the offset
    EXPECT_EQ(w.white_point, engine::level_to_scale(360));
}

TEST(mainwindow_engine, an_empty_scan_clears_the_histograms_only)
{
    MainWindow w;
    // Marker values: the histogram bin must be wiped, while the level must survive because there
    // is nothing to measure a new one from.
    w.input_histogram.luminance[3] = 1.0f;
    w.black_point = 1234;
    w.calculate_input_histogram();
    EXPECT_EQ(w.input_histogram.luminance[3], 0.0f);
    EXPECT_EQ(w.black_point, 1234);
}

TEST(mainwindow_engine, develop_pixels_reads_the_frame_and_the_scan)
{
    MainWindow w;
    zo::image_unified<zo::image_crossbreed> scan(120, 80);
    // A fixed seed gives the same noise in each run, so a mismatch can be reproduced; the random
    // bytes cover alpha as well.
    std::mt19937 gen(3);
    auto* px = reinterpret_cast<zo::pixel_argb*>(scan.bits());
    for (int i = 0; i < 120 * 80; ++i)
        px[i] = zo::pixel_argb(static_cast<std::uint32_t>(gen()));
    w.image_rotated_cropped = scan;
    w.curve_red = w.curve_green = w.curve_blue = identity_curve();
    w.black_point = 2000;
    w.white_point = 95000;
    engine::develop_params p;
    p.gamma = 14.0f;
    p.hatching = true;
    set_controls(w, p);
    w.image_calc_z = 0.75f;
    // At z 0.75 the 131 × 97 view spans x from 10.5 to 108.75 and y from −4 to 68.75. It thus
    // reaches above the readable rectangle and past its right edge at 100, so the handling of
    // unreadable positions is compared too.
    w.image_calc_offset = {10.5f, -4.0f};
    w.image_calc_visible_image_rect = QRect(QPoint(5, 0), QPoint(100, 70));

    zo::image_unified<zo::image_crossbreed> view(131, 97);
    w.develop_pixels(view, false, true);

    engine_test::reference_run run;
    // The settings are read back from the controls, since a fader may hold a slightly different
    // value than the one set.
    run.params = w.read_develop_params();
    run.levels.black_point = w.black_point;
    run.levels.white_point = w.white_point;
    run.levels.curve_red = run.levels.curve_green = run.levels.curve_blue = identity_curve();
    run.final_render = false;
    engine::sampling_frame frame;
    frame.z = 0.75f;
    frame.offset = {10.5f, -4.0f};
    frame.readable = w.image_calc_visible_image_rect;
    std::vector<zo::pixel_argb> want(131 * 97);
    engine_test::reference_develop(run, {reinterpret_cast<const zo::pixel_argb*>(scan.constBits()), 120, 80}, frame,
                                   want.data(), 131, 97);
    const auto* got = reinterpret_cast<const zo::pixel_argb*>(view.constBits());
    // The assertion stops at the first differing pixel and prints its index, instead of reporting
    // up to 12707 failures.
    for (int i = 0; i < 131 * 97; ++i)
        ASSERT_EQ(got[i], want[static_cast<std::size_t>(i)]) << i;
}

TEST(mainwindow_engine, lookup_table)
{
    MainWindow w;
    w.curve_red = w.curve_green = w.curve_blue = identity_curve();
    w.black_point = 3921;
    w.white_point = 92000;
    engine::develop_params p;
    p.gamma = 7.0f;
    p.tint_factor = 0.4f;
    p.tint_hue_deg = 25.0f;
    p.hatching = true;   // never in the table
    set_controls(w, p);
    const zo::lut_rgba lut = w.calc_lut();
    ASSERT_EQ(lut.edge_length, 32);
    ASSERT_EQ(lut.values.size(), 32768u);
    // The call leaves the frame of the grid behind: 1024 × 32 pixels read one to one.
    EXPECT_EQ(w.image_calc_z, 1.0f);
    EXPECT_EQ(w.image_calc_visible_image_rect, QRect(QPoint(0, 0), QPoint(1023, 31)));

    engine_test::reference_run run;
    run.params = w.read_develop_params();
    run.levels.black_point = w.black_point;
    run.levels.white_point = w.white_point;
    run.levels.curve_red = run.levels.curve_green = run.levels.curve_blue = identity_curve();
    // Entry 0 is the developed black input (white after the inversion), 31 pure blue, 32767 white.
    for (int n : {0, 31, 1000, 20000, 32767}) {
        SCOPED_TRACE(n);
        zo::pixel_argb in;
        // Splits the entry number back into its three levels: 20000 is 19 × 1024 + 17 × 32 + 0, so
        // red level 19, green level 17 and blue level 0.
        in.r = static_cast<std::uint8_t>(engine::lut_grid_level(n / 1024));
        in.g = static_cast<std::uint8_t>(engine::lut_grid_level((n / 32) % 32));
        in.b = static_cast<std::uint8_t>(engine::lut_grid_level(n % 32));
        in.a = 255;
        zo::pixel_argb out;
        engine::sampling_frame frame;
        frame.readable = QRect(0, 0, 1, 1);
        // The reference develops the one colour as a 1 × 1 scan. Equality with the table therefore
        // also shows that neighbouring grid pixels do not bleed into an entry.
        engine_test::reference_develop(run, {&in, 1, 1}, frame, &out, 1, 1);
        const zo::pixel_argb_float& e = lut.values[static_cast<std::size_t>(n)];
        EXPECT_EQ(e.b, out.b * 0.003921569f);
        EXPECT_EQ(e.g, out.g * 0.003921569f);
        EXPECT_EQ(e.r, out.r * 0.003921569f);
        EXPECT_EQ(e.a, 255.0f);
    }

    w.button_eye->setChecked(false);   // ignored for products
    const zo::lut_rgba again = w.calc_lut();
    // A byte comparison of the whole table, stricter than the five sampled entries above.
    EXPECT_EQ(std::memcmp(again.values.data(), lut.values.data(), lut.values.size() * sizeof lut.values[0]), 0);
}

} // namespace
