/*
 * Checks the SSE2 and AVX2 box blur drivers byte for byte against a slow scalar model. The model
 * sums the window afresh for every channel and then picks the rounding that the vector blocks or
 * the scalar tails of that build use, so it must be given the same band count and build flag as
 * the run it is compared with. The typed tests call the drivers by name through a traits template;
 * the later ones choose a build through the SIMD switch. The objects that set the band count and
 * the SIMD level stay in scope while the blur runs.
 */
#include "zo/filters/box_blur.h"

#include "zo/core/simd_support.h"
#include "filter_test_bytes.h"
#include "support/image_band_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace zo_test;

// The box blur written plainly: every output is the clamped window sum given the conversion its
// build and band split choose.
enum class conversion { nearest, truncated, division };

// Turns a window sum into a byte in one of three ways. For radius 1 and sum 2 the mean is 0.67:
// nearest gives 1, truncated and division give 0. Truncated and division part where the float
// reciprocal is slightly too small, so that a whole mean lands just below itself and loses one
// level.
int convert(int sum, int radius, conversion c)
{
    const int n = 2 * radius + 1;
    // The reciprocal is rounded to float before the multiplication. Writing sum / n in float
    // instead would hide the off-by-one results that the truncating rows are expected to show.
    const float product = static_cast<float>(sum) * (1.0f / static_cast<float>(n));
    int v = 0;
    switch (c) {
    case conversion::nearest:
        v = static_cast<int>(std::nearbyint(product));
        break;
    case conversion::truncated:
        v = static_cast<int>(product);
        break;
    case conversion::division:
        v = sum / n;
        break;
    }
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

struct model_case {
    int w, h, bpp, radius, bands;
    bool avx2;
};

// Rows of four-byte pixels round to nearest in both builds. One-byte rows do so only inside the
// AVX2 blocks of eight rows, which are laid out from the start of the band that holds y, so the
// answer depends on the band split as well as on y.
conversion row_conversion(const model_case& m, int y)
{
    if (m.bpp == 4 || !m.avx2)
        return m.bpp == 4 ? conversion::nearest : conversion::truncated;
    const band b = band_of(y, m.h, m.bands);
    // A band ending before row 7 holds no block. Without this test, last = 3 would give (3 - 7) /
    // 8 * 8 = 0, since integer division drops the fraction, and a band starting at 0 would wrongly
    // count as a block.
    if (b.last >= 7) {
        // The limit is a multiple of 8 counted from row 0, while the blocks step from b.first. For
        // a band of rows 3..19 the limit is 8, so only the block 3..10 fits; for rows 10..19 the
        // limit is still 8 and no row is in a block, although the band has ten.
        const int last_start = (b.last - 7) / 8 * 8;
        if (b.first <= last_start && y < b.first + ((last_start - b.first) / 8 + 1) * 8)
            return conversion::nearest;
    }
    return conversion::truncated;
}

// The column pass works in groups of 32 pixels for AVX2 and 16 for SSE2, counted from the start of
// the band. With 31 columns in one band, SSE2 rounds columns 0..15 to nearest and leaves 16..30 to
// the tail, while AVX2 has no full group at all.
conversion column_conversion(const model_case& m, int x)
{
    const band b = band_of(x, m.w, m.bands);
    const int group = m.avx2 ? 32 : 16;
    if (x < b.first + (b.last - b.first + 1) / group * group)
        return conversion::nearest;
    return m.bpp == 1 ? conversion::truncated : conversion::division;
}

// Runs the row pass and then the column pass. The row results are stored as bytes in between, so
// the column pass averages values that are already rounded; keeping the exact sums would give
// other pixels.
std::vector<unsigned char> model_blur(const model_case& m, const std::vector<unsigned char>& in, bool horizontal,
                                      bool vertical)
{
    // Starting each buffer as a copy of its input makes a pass that is switched off hand the
    // pixels on unchanged.
    std::vector<unsigned char> tmp = in;
    const int row = m.w * m.bpp;
    if (horizontal) {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                for (int c = 0; c < m.bpp; ++c) {
                    // Positions outside the image count the edge pixel again, so the window has 2
                    // * radius + 1 terms everywhere and the divisor is the same at the borders.
                    int sum = 0;
                    for (int i = -m.radius; i <= m.radius; ++i)
                        sum += in[y * row + clamp_position(x + i, m.w) * m.bpp + c];
                    tmp[y * row + x * m.bpp + c] = static_cast<unsigned char>(convert(sum, m.radius, row_conversion(m, y)));
                }
    }
    std::vector<unsigned char> out = tmp;
    if (vertical) {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                for (int c = 0; c < m.bpp; ++c) {
                    int sum = 0;
                    for (int i = -m.radius; i <= m.radius; ++i)
                        sum += tmp[clamp_position(y + i, m.h) * row + x * m.bpp + c];
                    out[y * row + x * m.bpp + c] =
                        static_cast<unsigned char>(convert(sum, m.radius, column_conversion(m, x)));
                }
    }
    return out;
}

// The two drivers of each store.
template <typename Record>
struct drivers;
// The primary template has no definition, so a store added to the type list without its own
// specialization does not compile. The bpp here also sizes the test images and selects the
// rounding rules of the model.
template <>
struct drivers<s1_image> {
    static constexpr int bpp = 1;
    static void sse2(s1_image& i, int r, bool h, bool v) { zo::blur_box_bpp1_sse2(i, r, h, v); }
    static void avx2(s1_image& i, int r, bool h, bool v) { zo::blur_box_bpp1_avx2(i, r, h, v); }
};
template <>
struct drivers<s4_image> {
    static constexpr int bpp = 4;
    static void sse2(s4_image& i, int r, bool h, bool v) { zo::blur_box_bpp4_sse2_simple4(i, r, h, v); }
    static void avx2(s4_image& i, int r, bool h, bool v) { zo::blur_box_bpp4_avx2_simple4(i, r, h, v); }
};
template <>
struct drivers<c_image> {
    static constexpr int bpp = 4;
    static void sse2(c_image& i, int r, bool h, bool v) { zo::blur_box_bpp4_sse2_crossbreed(i, r, h, v); }
    static void avx2(c_image& i, int r, bool h, bool v) { zo::blur_box_bpp4_avx2_crossbreed(i, r, h, v); }
};
template <>
struct drivers<f_image> {
    static constexpr int bpp = 4;
    static void sse2(f_image& i, int r, bool h, bool v) { zo::blur_box_bpp4_sse2_freeimage(i, r, h, v); }
    static void avx2(f_image& i, int r, bool h, bool v) { zo::blur_box_bpp4_avx2_freeimage(i, r, h, v); }
};

template <typename Record>
class box_blur_builds : public ::testing::Test {};
using records = ::testing::Types<s1_image, s4_image, c_image, f_image>;
TYPED_TEST_SUITE(box_blur_builds, records);

TYPED_TEST(box_blur_builds, equal_their_model_for_every_split_of_bands_and_vectors)
{
    using d = drivers<TypeParam>;
    const bool has_avx2 = zo::simd_support::instance().avx2;
    // The same number sets the band count of the run and goes into model_case. Eight bands on the
    // smallest images means more bands than rows or columns.
    for (const int bands : {1, 3, 8}) {
        band_count_option count(bands);
        // Widths lie on both sides of the 16 and 32 pixel groups, and heights on both sides of the
        // eight-row block, so full groups, tails and images with a tail alone all occur.
        for (const int w : {1, 3, 15, 16, 17, 31, 32, 33, 100}) {
            for (const int h : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17}) {
                const std::vector<unsigned char> in =
                    mask_like_bytes(static_cast<std::size_t>(w) * h * d::bpp, w * 131u + h * 7u + bands);
                for (const int radius : {1, 2, 3, 9, 18, 20, 30}) {
                    for (const bool avx2 : {false, true}) {
                        // The driver is called directly here, with no dispatcher to choose a build
                        // the processor can run.
                        if (avx2 && !has_avx2)
                            continue;
                        SCOPED_TRACE(testing::Message() << w << " x " << h << ", radius " << radius << ", " << bands
                                                        << " bands, " << (avx2 ? "AVX2" : "SSE2"));
                        const model_case m{w, h, d::bpp, radius, bands, avx2};
                        TypeParam image = make_filter_image<TypeParam>(w, h, d::bpp);
                        set_pixel_bytes(image, in);
                        (avx2 ? d::avx2 : d::sse2)(image, radius, true, true);
                        expect_same_image(model_blur(m, in, true, true), get_pixel_bytes(image), w, d::bpp);
                        // Stops at the first failing case; the trace above names it, and thousands
                        // of further cases would only bury it.
                        if (::testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

// With one pass at a time, an error in the row rounding cannot be masked or spread by the column
// pass, and the other way round.
TYPED_TEST(box_blur_builds, equal_their_model_with_one_pass)
{
    using d = drivers<TypeParam>;
    const bool has_avx2 = zo::simd_support::instance().avx2;
    band_count_option count(3);
    const int w = 70;
    const int h = 29;
    const std::vector<unsigned char> in = mask_like_bytes(static_cast<std::size_t>(w) * h * d::bpp, 99);
    for (const bool avx2 : {false, true}) {
        if (avx2 && !has_avx2)
            continue;
        for (const bool horizontal : {false, true}) {
            SCOPED_TRACE(testing::Message() << (avx2 ? "AVX2" : "SSE2") << (horizontal ? " rows" : " columns"));
            // The 5 and the 3 must match the radius passed to the driver and the band count set
            // above.
            const model_case m{w, h, d::bpp, 5, 3, avx2};
            TypeParam image = make_filter_image<TypeParam>(w, h, d::bpp);
            set_pixel_bytes(image, in);
            (avx2 ? d::avx2 : d::sse2)(image, 5, horizontal, !horizontal);
            expect_same_image(model_blur(m, in, horizontal, !horizontal), get_pixel_bytes(image), w, d::bpp);
        }
    }
}

// blur_box_into on new images of Record: the pixels of target, or of source when in_place.
template <typename Record>
std::vector<unsigned char> blurred_into(const std::vector<unsigned char>& in, int w, int h, int bpp, int radius,
                                        bool in_place)
{
    // All three images have the same size and depth. In place, the view of source is passed as the
    // target too, and the result is read back from source.
    Record source = make_filter_image<Record>(w, h, bpp);
    Record target = make_filter_image<Record>(w, h, bpp);
    const Record scratch = make_filter_image<Record>(w, h, bpp);
    set_pixel_bytes(source, in);
    const zo::image_rows from = zo::rows_of(source);
    zo::blur_box_into(from, in_place ? from : zo::rows_of(target), zo::rows_of(scratch), radius);
    return get_pixel_bytes(in_place ? source : target);
}

// The blur from one image into another through a scratch: the same pixels as the drivers, for
// both builds (chosen by the switch), with the target apart from the source and the same.
TEST(blur_box_into, equals_the_model_into_another_image_and_in_place)
{
    const bool has_avx2 = zo::simd_support::instance().avx2;
    for (const int bpp : {1, 4}) {
        for (const int bands : {1, 3, 8}) {
            band_count_option count(bands);
            for (const int w : {1, 17, 33, 100}) {
                for (const int h : {1, 5, 17}) {
                    const std::vector<unsigned char> in =
                        mask_like_bytes(static_cast<std::size_t>(w) * h * bpp, w * 17u + h * 3u + bpp);
                    // Radius 0 must still deliver the input pixels, which in another image means
                    // that they have to be copied there.
                    for (const int radius : {0, 2, 18}) {
                        for (const bool avx2 : {false, true}) {
                            if (avx2 && !has_avx2)
                                continue;
                            // The flag in model_case has to follow this switch, because
                            // blur_box_into is not told which build to use.
                            simd_level_scope level(avx2 ? zo::simd_level::avx2 : zo::simd_level::sse2);
                            const std::vector<unsigned char> want =
                                radius == 0 ? in : model_blur(model_case{w, h, bpp, radius, bands, avx2}, in, true, true);
                            for (const bool in_place : {false, true}) {
                                SCOPED_TRACE(testing::Message() << bpp << " bytes, " << w << " x " << h << ", radius "
                                                                << radius << ", " << bands << " bands, "
                                                                << (avx2 ? "AVX2" : "SSE2")
                                                                << (in_place ? ", in place" : ""));
                                const std::vector<unsigned char> got =
                                    bpp == 4 ? blurred_into<s4_image>(in, w, h, bpp, radius, in_place)
                                             : blurred_into<s1_image>(in, w, h, bpp, radius, in_place);
                                expect_same_image(want, got, w, bpp);
                                if (::testing::Test::HasFailure())
                                    return;
                            }
                        }
                    }
                }
            }
        }
    }
}

// The dispatcher takes the AVX2 driver unless the switch caps it: a uniform one-byte 100 at
// radius 30 stays 100 in the AVX2 row blocks (nearest) and becomes 99 in scalar rows
// (6100 * (1/61) truncates to 99).
TEST(box_blur_dispatch, runs_the_avx2_driver_unless_capped)
{
    if (!zo::simd_support::instance().avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    band_count_option count(1);
    // Rows 0..15 tell the two builds apart; rows 16..19 give 99 in both.
    for (const bool capped : {false, true}) {
        SCOPED_TRACE(capped ? "capped at SSE2" : "AVX2 allowed");
        simd_level_scope level(capped ? zo::simd_level::sse2 : zo::simd_level::avx2);
        s1_image image(40, 20);
        // In a uniform image every window sums to 61 * 100 = 6100, even at the edges, so only the
        // rounding can change a pixel.
        image.fill(zo::pixel<1, unsigned char>{{100}});
        // Rows only: a column pass would average the rows of 100 with those of 99 and blur the
        // border between block and scalar rows.
        zo::blur_box_bpp1(image, 30, true, false);
        // One band of rows 0..19: blocks start at 0 and 8 (last start (19 - 7) / 8 * 8 = 8), rows
        // 16..19 scalar.
        const zo::image_rows rows = zo::rows_of(image);
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(rows.row(y)[20], (!capped && y < 16) ? 100 : 99) << "row " << y;
    }
}

} // namespace
