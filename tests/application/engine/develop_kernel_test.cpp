/*
 * Holds the product's develop kernel against a separately written reference, pixel for pixel, and
 * pins its single steps with worked values. A run's parameters and levels are first turned into
 * tables, which the kernel then applies to ranges of output pixels, fetching each source pixel
 * through a sampling frame. The large tests push all 2^24 colours through the plain, AVX2 and
 * AVX-512 paths. The smaller ones cover levels, tint, frame edges, hatching, split ranges, 24-bit
 * rows and developing in place. The SIMD cap is shared state, so a test that lowers it has to lift
 * it again.
 */
#include "engine/develop_kernel.h"
#include "engine/develop_tables.h"
#include "engine/grey_balance.h"

#include "engine/develop_kernel_p.h"

#include "develop_reference.h"
#include "engine_test_support.h"

#include "zo/core/simd_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

using engine::develop_levels;
using engine::develop_params;
using engine::develop_source;
using engine::sampling_frame;
using engine_test::identity_levels;
using engine_test::reference_run;
using engine_test::rgba;

// A pixel buffer without row padding: pixel (x, y) lies at y × width + x, the same flat index that
// develop_range counts in.
struct image {
    int width = 0;
    int height = 0;
    std::vector<zo::pixel_argb> pixels;

    image(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    {
    }
    // The result points into pixels and owns nothing, so the image has to outlive it.
    develop_source source() const { return {pixels.data(), width, height}; }
    zo::pixel_argb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const zo::pixel_argb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Only the readable rectangle is set. The default offset and scale map output pixel (x, y) to
// source pixel (x, y), which the comparisons by index rely on.
sampling_frame whole(const image& src)
{
    sampling_frame f;
    f.readable = QRect(0, 0, src.width, src.height);
    return f;
}

// Runs fn(first_row, end_row) over the rows on all cores.
void on_all_cores(int rows, const std::function<void(int, int)>& fn)
{
    // hardware_concurrency may return 0 when the number of cores is unknown, and the split below
    // divides by n.
    const int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    // The end of one band is the start of the next by the same formula, so no row is left out or
    // done twice: 10 rows on 4 threads give 0–2, 2–5, 5–7 and 7–10, ends excluded. With fewer rows
    // than threads some bands are empty.
    for (int k = 0; k < n; ++k)
        threads.emplace_back(fn, rows * k / n, rows * (k + 1) / n);
    // The callers' lambdas refer to their local tables and images, so no thread may still run when
    // this function returns.
    for (std::thread& t : threads)
        t.join();
}

// Develops with the kernel under test. The tables are built once and only read by the threads, and
// each thread writes its own rows of out, so no locking is needed.
image develop_product(const reference_run& run, const image& src, const sampling_frame& frame, int w, int h)
{
    image out(w, h);
    const engine::develop_tables t =
        engine::make_develop_tables(run.params, run.levels, run.final_render, run.apply_corrections);
    // develop_range counts in pixels, not rows, so the row bounds are multiplied by the width, in
    // 64 bits.
    on_all_cores(h, [&](int first, int end) {
        engine::develop_range(t, src.source(), frame, out.pixels.data(), w, static_cast<std::int64_t>(first) * w,
                              static_cast<std::int64_t>(end) * w);
    });
    return out;
}

// The counterpart of develop_product with the same banding. The reference works from the run
// itself instead of the prepared tables, so a mistake in building the tables shows up as a
// difference too.
image develop_reference(const reference_run& run, const image& src, const sampling_frame& frame, int w, int h)
{
    image out(w, h);
    on_all_cores(h, [&](int first, int end) {
        engine_test::reference_develop_rows(run, src.source(), frame, out.pixels.data(), w, first, end);
    });
    return out;
}

// Index of the first pixel where the two differ, or −1.
long first_difference(const image& a, const image& b)
{
    // The loop is bounded by a alone, so b must hold at least as many pixels.
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i])
            return static_cast<long>(i);
    return -1;
}

// The differing pixel; with a source of the output's size also the source pixel.
std::string describe(const image* src, const image& want, const image& got, long i)
{
    auto text = [](const zo::pixel_argb& p) {
        return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ","
            + std::to_string(p.a) + ")";
    };
    const std::size_t k = static_cast<std::size_t>(i);
    std::string d = "pixel " + std::to_string(i) + " reference " + text(want.pixels[k]) + " product "
        + text(got.pixels[k]);
    // Equal sizes are taken to mean that output pixel i was read from source pixel i, which holds
    // for frames made by whole().
    if (src != nullptr && src->pixels.size() == want.pixels.size())
        d += " source " + text(src->pixels[k]);
    return d;
}

// Every colour once: pixel (x, y) of the 4096 × 4096 image is colour y × 4096 + x as 0xRRGGBB,
// with an alpha that varies too.
const image& all_colours()
{
    // Built on the first call and then shared by the tests, as 2^24 pixels of four bytes take 64
    // MiB. It is const, so no test can change it for the next one.
    static const image img = [] {
        image i(4096, 4096);
        for (std::uint32_t n = 0; n < (1u << 24); ++n) {
            zo::pixel_argb p(n);
            // The cast keeps the low byte, which makes alpha the XOR of the three channels: colour
            // 0x123456 gets 0x12 ^ 0x34 ^ 0x56 = 0x70. A path that loses alpha or takes it from a
            // neighbouring pixel is thereby noticed.
            p.a = static_cast<std::uint8_t>((n >> 16) ^ (n >> 8) ^ n);
            i.pixels[n] = p;
        }
        return i;
    }();
    return img;
}

// A scan-like source: random colours, for the sampling tests.
image noise(int w, int h, unsigned seed)
{
    // The standard fixes the sequence of mt19937 for a given seed, so a failing pixel index can be
    // reproduced on any machine. All 32 bits are random, alpha included.
    image img(w, h);
    std::mt19937 gen(seed);
    for (zo::pixel_argb& p : img.pixels)
        p = zo::pixel_argb(static_cast<std::uint32_t>(gen()));
    return img;
}

// ---- Every colour through the product kernel and the reference ----

struct exact_row {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from row to row.
    const char* name;
    // Changes a run that already has identity levels, so a row names only what departs from the
    // neutral run.
    std::function<void(reference_run&)> set;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// exact_row. Without it a failure would print the raw bytes of the row.
void PrintTo(const exact_row& row, std::ostream* out)
{
    *out << row.name;
}

// Levels with the given range: black and white levels on the 0..100000 scale.
void set_levels(reference_run& r, int black_point, int white_point)
{
    r.levels.black_point = black_point;
    r.levels.white_point = white_point;
}

class every_colour : public ::testing::TestWithParam<exact_row> {};

// Runs fn with the vector paths capped at level, then lifts the cap again.
void at_simd_level(zo::simd_level level, const std::function<void()>& fn)
{
    // The limit stays in force after the call. If it were not raised to the highest level again,
    // later tests would quietly run on a lower path.
    zo::simd_support::set_level_limit(level);
    fn();
    zo::simd_support::set_level_limit(zo::simd_level::avx512);
}

TEST_P(every_colour, product_kernel_matches_the_reference_bit_for_bit)
{
    reference_run run;
    // Has to come before set, which may replace the levels or the channel curves.
    run.levels = identity_levels();
    GetParam().set(run);
    const image& src = all_colours();
    // One reference image serves all three levels, so the paths are also shown to agree with each
    // other.
    const image want = develop_reference(run, src, whole(src), src.width, src.height);
    for (zo::simd_level level : {zo::simd_level::plain, zo::simd_level::avx2, zo::simd_level::avx512}) {
        SCOPED_TRACE(level == zo::simd_level::plain ? "plain" : level == zo::simd_level::avx2 ? "avx2" : "avx512");
        // The cap can only lower the level. Without AVX2 this round would repeat the plain path
        // under the wrong name.
        if (level == zo::simd_level::avx2 && !zo::simd_support::instance().avx2)
            continue;   // the vector path's own test reports the skip
        if (level == zo::simd_level::avx512 && !zo::simd_support::instance().avx512f)
            continue;
        at_simd_level(level, [&] {
            const image got = develop_product(run, src, whole(src), src.width, src.height);
            // One comparison over the whole image reports just the first differing pixel, where an
            // expectation per pixel could print millions of lines.
            const long i = first_difference(want, got);
            EXPECT_EQ(i, -1) << (i >= 0 ? describe(&src, want, got, i) : std::string());
        });
    }
}

// Ranges: 7850 and 86275 give levels 20 and 220 (range 200); equal levels give range 0.
// Gamma 1, 10, 100; tint off, on, boosted; saturation 0, 0.5, 1; hatching on and off; each value
// meets several others.
INSTANTIATE_TEST_SUITE_P(
    parameter_sets, every_colour,
    ::testing::Values(
        exact_row{"neutral", [](reference_run&) {}},
        exact_row{"dark_gamma_tint_grey_range200_hatched_view",
                  [](reference_run& r) {
                      r.params.gamma = 1.0f;
                      r.params.tint_hue_deg = 30.0f;
                      r.params.tint_factor = 0.8f;
                      r.params.tint_saturation = 0.0f;
                      r.params.hatching = true;
                      r.final_render = false;
                      // The white level is 86275 × 255 / 100000 = 220.001, cut to 220, and the
                      // black one is 20.02, cut to 20.
                      set_levels(r, 7850, 86275);
                  }},
        exact_row{"light_gamma_boosted_tint_full_saturation_range0",
                  [](reference_run& r) {
                      r.params.gamma = 100.0f;
                      r.params.tint_hue_deg = 200.5f;
                      r.params.tint_factor = 0.6f;
                      r.params.booster = true;
                      r.params.tint_saturation = 1.0f;
                      // Both levels become 127 (127.5 cut), so the range is 0 and the stretch can
                      // give only 0 or 255.
                      set_levels(r, 50000, 50000);
                  }},
        exact_row{"tint_full_saturation_range200_hatched_view",
                  [](reference_run& r) {
                      r.params.tint_hue_deg = 300.0f;
                      r.params.tint_factor = 1.0f;
                      r.params.tint_saturation = 1.0f;
                      r.params.hatching = true;
                      r.final_render = false;
                      set_levels(r, 7850, 86275);
                  }},
        exact_row{"dark_gamma_boosted_range0_hatched_view",
                  [](reference_run& r) {
                      r.params.gamma = 1.0f;
                      r.params.tint_hue_deg = 120.0f;
                      r.params.tint_factor = 1.0f;
                      r.params.booster = true;
                      r.params.hatching = true;
                      r.final_render = false;
                      set_levels(r, 50000, 50000);
                  }},
        exact_row{"light_gamma_grey_not_inverted_hatched_view",
                  [](reference_run& r) {
                      r.params.gamma = 100.0f;
                      r.params.tint_saturation = 0.0f;
                      // The only row that turns the inversion off.
                      r.params.invert = false;
                      r.params.hatching = true;
                      r.final_render = false;
                  }},
        exact_row{"eye_off_hatched_view",
                  [](reference_run& r) {
                      r.params.show_result = false;
                      r.params.hatching = true;
                      r.params.gamma = 1.0f;
                      r.final_render = false;
                  }},
        exact_row{"hatching_ignored_in_products",
                  [](reference_run& r) {
                      // final_render is left at its default here, while the rows for the view set
                      // it to false.
                      r.params.hatching = true;
                      r.params.tint_factor = 0.5f;
                      set_levels(r, 7850, 86275);
                  }},
        exact_row{"measurement_without_corrections",
                  [](reference_run& r) {
                      r.apply_corrections = false;
                      r.params.gamma = 1.0f;
                  }},
        exact_row{"balanced_curves_levels_outside_the_scale",
                  [](reference_run& r) {
                      const engine::grey_balance g = engine::calculate_gray_adjust(
                          zo::pixel_argb(0x00283c50u), zo::pixel_argb(0x00e0d0c8u), 120.0f, 260.0f, 35.0f, 12, 231);
                      r.levels.curve_red = g.red;
                      r.levels.curve_green = g.green;
                      r.levels.curve_blue = g.blue;
                      // On the 8-bit scale these lie near −10 and 280, so neither end of the
                      // stretch falls on a value a channel can have.
                      set_levels(r, -3921, 110000);
                      r.params.gamma = 22.387211f;   // a logarithmic fader value between the round ones
                      r.params.tint_hue_deg = 359.9f;
                      r.params.tint_factor = 0.33f;
                      r.params.tint_saturation = 0.73f;
                  }}),
    [](const ::testing::TestParamInfo<exact_row>& info) { return std::string(info.param.name); });

// ---- Single steps at their edges: eye off, levels, tint, sampling frame, hatching, bands ----

develop_params plain_params()
{
    // Everything but the inversion keeps its default, so each test sets only the step it is about.
    develop_params p;
    p.invert = true;
    return p;
}

// Develops the w × h output of the source with the product kernel in one range.
image develop_one(const develop_params& p, const develop_levels& lv, bool final_render, bool apply,
                  const image& src, const sampling_frame& frame, int w, int h)
{
    // Runs on the calling thread in a single range, which keeps the small tests free of the band
    // split.
    image out(w, h);
    const engine::develop_tables t = engine::make_develop_tables(p, lv, final_render, apply);
    engine::develop_range(t, src.source(), frame, out.pixels.data(), w, 0, static_cast<std::int64_t>(w) * h);
    return out;
}

TEST(develop_kernel, eye_off_shows_the_inverted_source_with_its_alpha)
{
    image src(2, 1);
    src.at(0, 0) = rgba(10, 200, 33, 77);
    src.at(1, 0) = rgba(255, 0, 128, 255);
    develop_params p = plain_params();
    p.show_result = false;
    p.gamma = 1.0f;   // would change everything if the corrections ran
    const image out = develop_one(p, identity_levels(), false, true, src, whole(src), 2, 1);
    EXPECT_EQ(out.at(0, 0), rgba(245, 55, 222, 77));
    EXPECT_EQ(out.at(1, 0), rgba(0, 255, 127, 255));
}

// In these rows the exponent is 10 / gamma, so 10 is neutral. Levels are cut to 8 bits, not
// rounded: 3921 × 255 / 100000 = 9.9986 gives 9.
TEST(develop_kernel, per_run_values)
{
    struct row {
        const char* name;
        float gamma;
        float exponent;
    };
    for (const row& r : {row{"neutral", 10.0f, 1.0f}, row{"darker", 1.0f, 10.0f}, row{"lighter", 100.0f, 0.1f}}) {
        SCOPED_TRACE(r.name);
        EXPECT_FLOAT_EQ(engine::gamma_exponent(r.gamma), r.exponent);
    }
    EXPECT_EQ(engine::level_to_8bit(3921), 9);   // a black level of 10, stored as 3921
    EXPECT_EQ(engine::level_to_8bit(100000), 255);
    EXPECT_EQ(engine::level_to_8bit(0), 0);
}

TEST(develop_kernel, level_stretch)
{
    struct row {
        const char* name;
        int c;
        int b8;
        int range;
        int want;
    };
    // The stretch is (c − b8) × 255 / range, clamped to 0..255. Range 0 cannot be divided by and
    // acts as a threshold instead: values up to b8 give 0, those above it 255. With crossed levels
    // both signs are negative, (100 − 127) × 255 / −1 = 6885, which clamps to 255.
    for (const row& r : {
             row{"below_black_clamps", 5, 20, 200, 0},
             row{"black_is_zero", 20, 20, 200, 0},
             row{"halfway_rounds_away_from_zero", 21, 20, 200, 1},   // 1.275
             row{"white_is_255", 220, 20, 200, 255},
             row{"above_white_clamps", 240, 20, 200, 255},
             row{"equal_levels_black_side", 127, 127, 0, 0},
             row{"equal_levels_white_side", 128, 127, 0, 255},
             row{"crossed_levels_stay_in_range", 100, 127, -1, 255},
         }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(engine::stretch_level(r.c, r.b8, r.range), r.want);
    }
}

TEST(develop_kernel, level_test_is_on_the_range_alone)
{
    // b8 = 1 with range 255 (levels 1 and 256) leaves the channels as they are.
    develop_levels lv = identity_levels();
    lv.black_point = 393;     // 1.002 → 1
    lv.white_point = 100393;  // 256.002 → 256
    // Stretching with black at 1 would shift the values by one level. The table shows the plain
    // inversion instead, 10 → 245, so a range of 255 skips the stretch wherever black lies.
    const engine::develop_tables t = engine::make_develop_tables(plain_params(), lv, true, true);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(t.red[static_cast<std::size_t>(v)], 255 - v);
}

TEST(develop_kernel, tint_factor_zero_skips_the_tint_and_the_booster_doubles_it)
{
    const image src = noise(64, 64, 7);
    develop_params plain = plain_params();
    develop_params zero = plain;
    zero.tint_hue_deg = 90.0f;   // a hue without strength changes nothing
    EXPECT_FALSE(engine::make_develop_tables(zero, identity_levels(), true, true).tint);
    EXPECT_EQ(first_difference(develop_one(plain, identity_levels(), true, true, src, whole(src), 64, 64),
                               develop_one(zero, identity_levels(), true, true, src, whole(src), 64, 64)),
              -1);

    // Boosted 0.4 has to equal plain 0.8 exactly. The last expectation guards against a hollow
    // pass: if the tint did nothing at all, the two would be equal as well.
    develop_params half_boosted = plain;
    half_boosted.tint_hue_deg = 90.0f;
    half_boosted.tint_factor = 0.4f;
    half_boosted.booster = true;
    develop_params full = half_boosted;
    full.tint_factor = 0.8f;
    full.booster = false;
    const image a = develop_one(half_boosted, identity_levels(), true, true, src, whole(src), 64, 64);
    EXPECT_EQ(first_difference(a, develop_one(full, identity_levels(), true, true, src, whole(src), 64, 64)), -1);
    EXPECT_NE(first_difference(a, develop_one(plain, identity_levels(), true, true, src, whole(src), 64, 64)), -1);
}

// No tint strength is set here, so a saturation of 0 has to remove the colour by itself.
TEST(develop_kernel, tint_saturation_zero_makes_grey)
{
    const image src = noise(64, 64, 8);
    develop_params p = plain_params();
    p.tint_saturation = 0.0f;
    const image out = develop_one(p, identity_levels(), true, true, src, whole(src), 64, 64);
    for (const zo::pixel_argb& px : out.pixels) {
        EXPECT_EQ(px.r, px.g);
        EXPECT_EQ(px.g, px.b);
    }
}

TEST(develop_kernel, sampling_frame_edges)
{
    // Red is ten times the column and green ten times the row, so the developed colour tells which
    // source pixel was read.
    image src(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src.at(x, y) = rgba(x * 10, y * 10, 0, 255);
    // With the inversion off here and the corrections off in the call below, the source colour
    // arrives unchanged.
    develop_params p = plain_params();
    p.invert = false;
    const zo::pixel_argb transparent;
    struct row {
        const char* name;
        float offset_x;
        float offset_y;
        QRect readable;
        zo::pixel_argb want;
    };
    // The QRect corners are inclusive: right = 2 excludes column 3 although the source has it.
    // Positions are truncated towards zero, so −0.5 still reads column 0, where rounding down
    // would give −1 and fall outside. The last row shows that the source's own size limits reading
    // too, not only the rectangle.
    for (const row& r : {
             row{"one_past_right_is_transparent", 3.0f, 0.0f, QRect(QPoint(0, 0), QPoint(2, 2)), transparent},
             row{"just_below_one_past_right_reads_right", 2.99f, 0.0f, QRect(QPoint(0, 0), QPoint(2, 2)),
                 rgba(20, 0, 0, 255)},
             row{"minus_half_truncates_to_column_0", -0.5f, -0.5f, QRect(QPoint(0, 0), QPoint(3, 2)),
                 rgba(0, 0, 0, 255)},
             row{"minus_one_is_outside", -1.0f, 0.0f, QRect(QPoint(0, 0), QPoint(3, 2)), transparent},
             row{"above_top_is_outside", 1.0f, 0.0f, QRect(QPoint(0, 1), QPoint(3, 2)), transparent},
             row{"inside_reads", 1.0f, 2.0f, QRect(QPoint(0, 0), QPoint(3, 2)), rgba(10, 20, 0, 255)},
             row{"rectangle_past_the_source_reads_nothing_there", 4.0f, 0.0f, QRect(QPoint(0, 0), QPoint(9, 9)),
                 transparent},
         }) {
        SCOPED_TRACE(r.name);
        sampling_frame f;
        f.offset.x = r.offset_x;
        f.offset.y = r.offset_y;
        f.readable = r.readable;
        // The output is a single pixel at (0, 0), so the frame's offset is itself the position
        // that is read.
        const image out = develop_one(p, identity_levels(), true, false, src, f, 1, 1);
        EXPECT_EQ(out.at(0, 0), r.want);
    }
}

TEST(develop_kernel, hatching_stripes)
{
    image src(6, 1);
    for (int x = 0; x < 6; ++x)
        src.at(x, 0) = rgba(0, 0, 0, 200);   // inverted: white
    develop_params p = plain_params();
    p.hatching = true;
    const image view = develop_one(p, identity_levels(), false, true, src, whole(src), 6, 1);
    // White in an even stripe keeps its red and has green and blue brought to 128, while an odd
    // stripe stays as it is. Alpha passes through both.
    EXPECT_EQ(view.at(0, 0), rgba(255, 128, 128, 200));   // k = 0, even
    EXPECT_EQ(view.at(3, 0), rgba(255, 255, 255, 200));   // k = 1, odd
    // The same parameters as a final render: the stripes belong to the view and must not reach a
    // product.
    const image product = develop_one(p, identity_levels(), true, true, src, whole(src), 6, 1);
    EXPECT_EQ(product.at(0, 0), rgba(255, 255, 255, 200));
}

TEST(develop_kernel, any_range_split_and_scaled_frames_match_the_reference)
{
    const image src = noise(301, 203, 9);
    reference_run run;
    run.levels = identity_levels();
    run.params.gamma = 3.0f;
    run.params.hatching = true;
    run.final_render = false;
    // Built once for all rows: the tables depend on the run and not on the frame or the output
    // size.
    const engine::develop_tables t =
        engine::make_develop_tables(run.params, run.levels, run.final_render, run.apply_corrections);
    struct row {
        const char* name;
        float z;
        float ox;
        float oy;
        QRect readable;
        int w;
        int h;
    };
    // z is the step in the source per output pixel: at 6, 50 columns span 300 of the 301, and at
    // 0.37 neighbouring output pixels often share one source pixel. The last two rows also have
    // output pixels outside the readable rectangle.
    for (const row& r : {
             row{"reduced", 6.0f, 0.0f, 0.0f, QRect(0, 0, 301, 203), 50, 33},
             row{"zoomed_in_with_offset", 0.37f, 12.25f, 40.5f, QRect(0, 0, 301, 203), 97, 61},
             row{"view_reaching_past_the_image", 1.5f, -20.0f, -7.5f, QRect(0, 0, 301, 203), 240, 160},
             row{"visible_part_only", 1.0f, 0.0f, 0.0f, QRect(QPoint(17, 5), QPoint(120, 90)), 150, 100},
         }) {
        SCOPED_TRACE(r.name);
        sampling_frame f;
        f.z = r.z;
        f.offset.x = r.ox;
        f.offset.y = r.oy;
        f.readable = r.readable;
        image want(r.w, r.h);
        engine_test::reference_develop(run, src.source(), f, want.pixels.data(), r.w, r.h);
        // Ranges that start and end inside rows, as arbitrary splits would.
        image got(r.w, r.h);
        const std::int64_t total = static_cast<std::int64_t>(r.w) * r.h;
        // No width here is a multiple of 37, so the kernel has to find its row and column from the
        // flat index: at width 50 the second range starts in column 37 of row 0 and ends in row 1.
        // The last range is cut at the total.
        for (std::int64_t first = 0; first < total; first += 37)
            engine::develop_range(t, src.source(), f, got.pixels.data(), r.w, first, std::min(total, first + 37));
        const long i = first_difference(want, got);
        EXPECT_EQ(i, -1) << (i >= 0 ? describe(nullptr, want, got, i) : std::string());
    }
}

TEST(develop_kernel, rows_of_24_bits_hold_the_32_bit_pixels_without_alpha)
{
    // Wider than the run the 24-bit rows are developed in; padded rows with a sentinel after each.
    const image src = noise(1100, 9, 11);
    reference_run run;
    run.levels = identity_levels();
    run.params.gamma = 2.0f;
    run.params.tint_factor = 0.4f;
    const engine::develop_tables t = engine::make_develop_tables(run.params, run.levels, true, true);
    struct row {
        const char* name;
        float z;
        float ox;
        int w;
    };
    // With offset −30 and width 1131 the row reads columns −30 to 1100, so 30 pixels on the left
    // and one on the right lie outside the source. At z = 3 the output rows from 3 on fall below
    // its 9 rows.
    for (const row& r : {row{"one_to_one", 1.0f, 0.0f, 1100}, row{"reaching_past_the_source", 1.0f, -30.0f, 1131},
                         row{"reduced", 3.0f, 0.0f, 367}}) {
        SCOPED_TRACE(r.name);
        sampling_frame f = whole(src);
        f.z = r.z;
        f.offset.x = r.ox;
        const int h = 9;
        image want(r.w, h);
        // The 32-bit output is the yardstick here. That it is right itself is left to the
        // comparisons with the reference.
        engine::develop_rows(t, src.source(), f, want.pixels.data(), r.w, h);
        // Five spare bytes after the pixels make a mix-up of stride and row length shift every row
        // after the first.
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(r.w) * 3 + 5;
        std::vector<unsigned char> got(static_cast<std::size_t>(stride) * h, 0xA5);
        engine::develop_rows_bgr24(t, src.source(), f, got.data(), stride, r.w, h);
        for (int y = 0; y < h; ++y) {
            const unsigned char* line = got.data() + y * stride;
            for (int x = 0; x < r.w; ++x) {
                const zo::pixel_argb& p = want.at(x, y);
                ASSERT_EQ(line[3 * x], p.b) << x << "," << y;
                ASSERT_EQ(line[3 * x + 1], p.g) << x << "," << y;
                ASSERT_EQ(line[3 * x + 2], p.r) << x << "," << y;
            }
            // A vector store that runs past the last pixel of a row would overwrite these bytes.
            for (std::ptrdiff_t i = 3 * r.w; i < stride; ++i)
                ASSERT_EQ(line[i], 0xA5) << "padding of row " << y;
        }
    }
}

TEST(develop_kernel, develops_in_place)
{
    image src = noise(40, 8, 10);
    // The run below overwrites src, so the reference needs the original pixels.
    const image copy = src;
    reference_run run;
    run.levels = identity_levels();
    run.params.tint_factor = 0.7f;
    image want(40, 8);
    engine_test::reference_develop(run, copy.source(), whole(copy), want.pixels.data(), 40, 8);
    const engine::develop_tables t = engine::make_develop_tables(run.params, run.levels, true, true);
    // Source and output are the same buffer. This works because the frame maps each pixel to
    // itself, so a pixel is read before it is replaced and not needed again. With an offset or
    // another scale, pixels already developed could be read as source.
    engine::develop_range(t, src.source(), whole(src), src.pixels.data(), 40, 0, 40 * 8);
    EXPECT_EQ(first_difference(want, src), -1);
}

TEST(develop_kernel, vector_colour_paths_match_the_plain_one)
{
    develop_params p = plain_params();
    p.gamma = 3.5f;
    p.tint_factor = 0.9f;
    p.tint_hue_deg = 123.0f;
    p.tint_saturation = 0.8f;
    develop_levels lv = identity_levels();
    lv.black_point = 5000;
    lv.white_point = 97000;
    const engine::develop_tables t = engine::make_develop_tables(p, lv, true, true);
    // These are bare pointers into t, so t has to stay alive and unchanged while the vector
    // functions run.
    const engine::develop_avx2::colour_tables raw{t.channel_words.data(), t.lightness.data(), t.saturation.data(),
                                                  t.tint_words.data(),    t.tint_strength,    true,
                                                  true};
    const image& src = all_colours();
    image plain_out(4096, 4096);
    // Without the cap develop_one could itself take a vector path, and the comparison would then
    // prove nothing.
    at_simd_level(zo::simd_level::plain,
                  [&] { plain_out = develop_one(p, lv, true, true, src, whole(src), 4096, 4096); });

    using entry = int (*)(const engine::develop_avx2::colour_tables&, const unsigned char*, unsigned char*, int);
    struct row {
        const char* name;
        bool available;
        entry develop;
        int lanes;
    };
    const row rows[] = {
        {"avx2", zo::simd_support::instance().avx2, &engine::develop_avx2::develop_colours, 8},
        {"avx512", zo::simd_support::instance().avx2 && zo::simd_support::instance().avx512f,
         &engine::develop_avx512::develop_colours, 16},
    };
    bool any = false;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.available)
            continue;
        any = true;
        image vector_out(4096, 4096);
        // Called directly, with a count that is not a multiple of the lanes: the tail is left to
        // the caller.
        const int count = 1 << 24;
        // The count is 16777213. Eight lanes fit up to 16777208 and leave 5 pixels, sixteen up to
        // 16777200 and leave 13. The return value is the number of pixels done, and only those are
        // compared.
        const int done = r.develop(raw, reinterpret_cast<const unsigned char*>(src.pixels.data()),
                                   reinterpret_cast<unsigned char*>(vector_out.pixels.data()), count - 3);
        EXPECT_EQ(done, count - r.lanes);
        for (int i = 0; i < done; ++i)
            ASSERT_EQ(vector_out.pixels[static_cast<std::size_t>(i)], plain_out.pixels[static_cast<std::size_t>(i)]) << i;
    }
    // When neither path could run, the test reports a skip, so that a pass means at least one
    // vector path was compared.
    if (!any)
        GTEST_SKIP() << "no AVX2 on this processor";
}

} // namespace
