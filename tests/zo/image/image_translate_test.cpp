/*
 * Checks the two pixel-moving calls of the image records, translated and
 * scaled_and_translated_fast, on several pixel stores. Sources are built from a function of (x,
 * y), so the value found in a result tells which source pixel it came from. Small tables with
 * values worked by hand fix the direction of a shift, the rounding and the fill. Larger images
 * then go through a byte-by-byte loop under 1, 3 and 8 bands, to catch errors where bands meet.
 * The FreeImage store has tests of its own for pixel depths, thin sources, the centre flag and the
 * timer line.
 */
#include "zo/image/image_translate.h"

#include "zo/core/exception.h"
#include "support/image_records.h"
#include "support/geometry_fixtures.h"
#include "support/image_assertion_text.h"
#include "support/image_band_count.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using zo_test::s1_record;
using zo_test::s3_record;
using zo_test::s4_record;
using zo_test::c_record;
using zo_test::f_record;
using zo_test::pixel_of;

// A new image whose pixels hold value(x, y) in every byte.
template <typename Record, typename F>
Record image_of(int width, int height, F value)
{
    // The row view writes straight into this image's pixels, so the image must be complete before
    // the view is taken and must outlive it.
    Record image(width, height);
    zo_test::fill_with(zo::rows_of(image), value);
    return image;
}

// Flattens the first channel row after row: pixel (x, y) of an image of width w lands at index y *
// w + x. The tables list their expected values in that order.
template <typename Record>
std::vector<int> values_of(const Record& image)
{
    return zo_test::first_channel(zo::rows_of(image));
}

template <typename Record>
class translation : public ::testing::Test {};
using all_records = ::testing::Types<s1_record, s3_record, s4_record, c_record, f_record>;
TYPED_TEST_SUITE(translation, all_records);

// The rule under test is result(x, y) = source(x + dx, y - dy), with the fill wherever that
// position lies outside. For dx 1 the row 10, 20, 30, 40 becomes 20, 30, 40, fill. For dx 1 and dy
// 1 on the grid, result (0, 1) reads source (1, 0), which holds 1.
TYPED_TEST(translation, moves_content_left_for_positive_dx_and_down_for_positive_dy)
{
    constexpr int p = 99;
    const auto row = image_of<TypeParam>(4, 1, [](int x, int) { return 10 * (x + 1); });
    const auto grid = image_of<TypeParam>(2, 3, [](int x, int y) { return 10 * y + x; });
    // The source is held by reference, so row and grid must stay alive as long as the table does.
    struct case_row {
        const char* name;
        const TypeParam& source;
        int dx, dy;
        std::vector<int> want;
    };
    // The INT_MIN and INT_MAX rows guard the arithmetic: x + INT_MAX overflows for x of 1 or more,
    // and 0 - INT_MIN does not fit an int. Such shifts must end in an image of fill only.
    const case_row rows[] = {
        {"dx 1", row, 1, 0, {20, 30, 40, p}},
        {"dx -1", row, -1, 0, {p, 10, 20, 30}},
        {"dy 1 drops the last row", grid, 0, 1, {p, p, 0, 1, 10, 11}},
        {"dy -1", grid, 0, -1, {10, 11, 20, 21, p, p}},
        {"both: (1, 0) shows at (0, 1)", grid, 1, 1, {p, p, 1, p, 11, p}},
        {"dx = width", row, 4, 0, {p, p, p, p}},
        {"dx = -width", row, -4, 0, {p, p, p, p}},
        {"dy = height", grid, 0, 3, {p, p, p, p, p, p}},
        {"dx INT_MIN", row, INT_MIN, 0, {p, p, p, p}},
        {"dy INT_MIN", grid, 0, INT_MIN, {p, p, p, p, p, p}},
        {"dx INT_MAX", row, INT_MAX, 1, {p, p, p, p}},
    };
    for (const case_row& r : rows) {
        SCOPED_TRACE(r.name);
        const TypeParam shifted = r.source.translated(r.dx, r.dy, pixel_of<TypeParam>(p));
        EXPECT_EQ(shifted.rect(), r.source.rect());
        EXPECT_EQ(values_of(shifted), r.want);
        // Source and fill hold one value in all bytes of a pixel, so the other channels must agree
        // with the first. That makes the comparison of first channels above enough.
        zo_test::expect_channels_alike(zo::rows_of(shifted));
    }
}

// A shift of (0, 0) yields a plain copy with its metadata, and the fill value of 1 plays no part.
// A shift by a single row yields a new image that starts without tags and with is_tiff unset.
TYPED_TEST(translation, keeps_tags_and_flags_only_for_a_zero_shift)
{
    auto source = image_of<TypeParam>(5, 4, [](int x, int y) { return x * 7 + y; });
    source.tags[QStringLiteral("Make")] = QStringLiteral("Orvanta");
    source.is_tiff = true;
    const TypeParam copy = source.translated(0, 0, pixel_of<TypeParam>(1));
    EXPECT_EQ(values_of(copy), values_of(source));
    EXPECT_EQ(copy.tags, source.tags);
    EXPECT_TRUE(copy.is_tiff);
    const TypeParam moved = source.translated(0, 1, pixel_of<TypeParam>(1));
    EXPECT_TRUE(moved.tags.empty());
    EXPECT_FALSE(moved.is_tiff);
}

// Compares each byte with a plain loop over the same rule. The sizes 37 and 29 are not divisible
// by 3 or 8, so the bands cannot all be equally high.
TYPED_TEST(translation, shifts_every_row_of_every_band)
{
    TypeParam source(37, 29);
    zo_test::fill_pattern(zo::rows_of(source), 11);
    const zo::image_rows in = zo::rows_of(source);
    const int bytes = in.bytes_per_pixel;
    for (const int bands : {1, 3, 8}) {
        // Named, and declared inside the loop, so that it lives through all the shifts made with
        // this band count.
        const zo_test::band_count_option option(bands);
        // The last shift leaves a single source pixel: x + 36 < 37 holds for x = 0 alone and y +
        // 28 < 29 for y = 0 alone, so result (0, 0) shows source (36, 28) and the rest is fill.
        for (const auto& [dx, dy] : {std::pair<int, int>{3, 2}, {-5, -7}, {36, -28}}) {
            SCOPED_TRACE(testing::Message() << bands << " bands, shift " << dx << ", " << dy);
            const TypeParam shifted = source.translated(dx, dy, pixel_of<TypeParam>(0xAB));
            const zo::image_rows out = zo::rows_of(shifted);
            for (int y = 0; y < 29; ++y) {
                for (int x = 0; x < 37; ++x) {
                    const int sx = x + dx;
                    const int sy = y - dy;
                    const bool inside = sx >= 0 && sx < 37 && sy >= 0 && sy < 29;
                    for (int b = 0; b < bytes; ++b) {
                        const int want = inside ? zo_test::pixel_at(in, sx, sy)[b] : 0xAB;
                        ASSERT_EQ(zo_test::pixel_at(out, x, y)[b], want) << "pixel (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

// A real shift on another depth must stop at the assertion on bpp_. The zero shift has to return
// its copy before that assertion is reached, or the second check here would fail.
TEST(freeimage_translation, refuses_a_source_of_other_than_four_bytes_before_any_work)
{
    for (const int bytes : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes per pixel");
        f_record source(6, 5);
        source.convert_to_bytes_per_pixel(bytes);
        const std::string text =
            zo_test::assertion_text([&] { (void)source.translated(1, 0, zo::pixel_argb(0xFF000000u)); });
        EXPECT_NE(text.find("\"bpp_==4\""), std::string::npos) << text;
        // No shift is a copy, whatever the depth.
        EXPECT_EQ(source.translated(0, 0, zo::pixel_argb()).bytes_per_pixel(), bytes);
    }
}

template <typename Record>
class offset_scaling : public ::testing::Test {};
using scaled_records = ::testing::Types<s1_record, s4_record, c_record, f_record>;
TYPED_TEST_SUITE(offset_scaling, scaled_records);

// Sampling takes x * s + ox and y * s + oy, cut toward zero. With s 2 and both offsets 1, result
// (1, 0) reads source (3, 1), which holds 10 + 3 + 1 = 14. Positions outside the source give 0.
TYPED_TEST(offset_scaling, samples_the_truncated_scaled_and_offset_position)
{
    // Held for the whole test so that lines printed by the scaling calls stay out of the test's
    // output; the text itself is not looked at here.
    const zo_test::stdout_capture timing_lines;
    // Source pixel (x, y) holds 10 * y + x + 1, so 0 is "no source".
    const auto source = image_of<TypeParam>(6, 5, [](int x, int y) { return 10 * y + x + 1; });
    struct case_row {
        const char* name;
        int ox, oy, w, h;
        float s;
        std::vector<int> want;
    };
    // Cutting toward zero widens the first column: with s 0.5 and ox -1, x = 1, 2, 3 give -0.5, 0
    // and 0.5, which all read column 0. x = 0 gives -1 and has no source. The last three rows hold
    // positions that an int cannot represent, so they must be rejected before a conversion to int.
    const case_row rows[] = {
        {"top-left part, zeros past the source", 0, 0, 8, 2, 1.0f, {1, 2, 3, 4, 5, 6, 0, 0, 11, 12, 13, 14, 15, 16, 0, 0}},
        {"s 2 shows (2x + ox, 2y + oy)", 1, 1, 3, 2, 2.0f, {12, 14, 16, 32, 34, 36}},
        {"s 0.5, ox -1: -0.5, 0 and 0.5 truncate to 0", -1, 0, 5, 1, 0.5f, {0, 1, 1, 1, 2}},
        {"NaN scale", 0, 0, 3, 2, NAN, {0, 0, 0, 0, 0, 0}},
        {"positions beyond the int range", INT_MAX, INT_MIN, 3, 1, 1e30f, {0, 0, 0}},
        {"infinite scale", 0, 0, 2, 1, INFINITY, {0, 0}},
    };
    for (const case_row& r : rows) {
        SCOPED_TRACE(r.name);
        // The stores other than FreeImage must give the same result for both values of the flag.
        for (const bool centre : {false, true}) {
            if (centre && std::is_same<TypeParam, f_record>::value)
                continue;   // the FreeImage store reads the flag
            const TypeParam result = source.scaled_and_translated_fast(r.ox, r.oy, r.w, r.h, r.s, centre);
            EXPECT_EQ(result.rect(), QRect(0, 0, r.w, r.h));
            EXPECT_EQ(values_of(result), r.want);
            zo_test::expect_channels_alike(zo::rows_of(result));
        }
    }
    // A requested width or height without pixels still gives a valid image of a fixed small size:
    // 10 x 10 from the FreeImage store and 2 x 2 from the others.
    const int small = std::is_same<TypeParam, f_record>::value ? 10 : 2;
    EXPECT_EQ(source.scaled_and_translated_fast(0, 0, 0, -3, 1.0f, false).rect(), QRect(0, 0, small, small));
}

// The expected position comes from zo::offset_position itself, so this test proves the splitting
// into bands and the copying of whole pixels; the formula is proved by the table in the test
// before. A negative position means no source. Column 29 reads 29 * 1.5 - 3 = 40.5, cut to 40, the
// last column. Row 20 reads 34, past the last row 32, so the bottom three rows are zero.
TYPED_TEST(offset_scaling, samples_every_row_of_every_band)
{
    const zo_test::stdout_capture timing_lines;
    TypeParam source(41, 33);
    zo_test::fill_pattern(zo::rows_of(source), 5);
    const zo::image_rows in = zo::rows_of(source);
    for (const int bands : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << bands << " bands");
        const zo_test::band_count_option option(bands);
        const TypeParam result = source.scaled_and_translated_fast(-3, 4, 30, 23, 1.5f, false);
        const zo::image_rows out = zo::rows_of(result);
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 30; ++x) {
                const int sx = zo::offset_position(x, 1.5f, -3, 41);
                const int sy = zo::offset_position(y, 1.5f, 4, 33);
                for (int b = 0; b < in.bytes_per_pixel; ++b) {
                    const int want = sx < 0 || sy < 0 ? 0 : zo_test::pixel_at(in, sx, sy)[b];
                    ASSERT_EQ(zo_test::pixel_at(out, x, y)[b], want) << "pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// A source two pixels wide gives an opaque black image of the requested size, unlike positions
// outside a larger source, which read as 0 in the tests above. Three bytes per pixel end in an
// exception and one byte per pixel stays at that depth.
TEST(freeimage_offset_scaling, black_for_thin_sources_and_only_one_and_four_bytes)
{
    zo_test::stdout_capture timing_lines;
    const f_record thin(2, 100);
    const f_record black = thin.scaled_and_translated_fast(0, 0, 7, 5, 1.0f, false);
    EXPECT_EQ(black.rect(), QRect(0, 0, 7, 5));
    EXPECT_EQ(black.bytes_per_pixel(), 4);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(black.get(6, y).argb(), 0xFF000000u);

    f_record colour(100, 100);
    colour.convert_to_bytes_per_pixel(3);
    try {
        (void)colour.scaled_and_translated_fast(0, 0, 10, 10, 1.0f, false);
        ADD_FAILURE() << "no exception";
    } catch (const zo::exception& e) {
        EXPECT_STREQ(e.what(), "ERROR: only 1 and 4 BPP supported");
    }
    f_record grey = image_of<f_record>(100, 100, [](int x, int y) { return (x + y) & 0xFF; });
    grey.convert_to_bytes_per_pixel(1);
    const f_record grey_result = grey.scaled_and_translated_fast(3, 0, 20, 2, 1.0f, false);
    EXPECT_EQ(grey_result.bytes_per_pixel(), 1);
    // Index 20 + 5 is pixel (5, 1) of a result 20 wide; with ox 3 it shows source (8, 1). The
    // expected value is read from the converted image, so the test does not depend on how the
    // conversion weighs colours.
    EXPECT_EQ(values_of(grey_result)[20 + 5], zo_test::pixel_at(zo::rows_of(grey), 5 + 3, 1)[0]);
}

// With the flag set, the offset is 200 / 2 - 100 / 2 = 50 on both axes, so result (x, y) shows
// source (x + 50, y + 50). (49, 49) reads the last source pixel (99, 99), while x = 50 or y = 50
// is already outside.
TEST(freeimage_offset_scaling, centre_flag_offsets_by_half_result_less_half_source_and_names_the_timer)
{
    f_record source = image_of<f_record>(100, 100, [](int x, int y) { return (x + 2 * y) & 0xFF; });
    const zo::image_rows in = zo::rows_of(source);
    std::string lines;
    {
        zo_test::stdout_capture capture;
        const f_record result = source.scaled_and_translated_fast(0, 0, 200, 200, 1.0f, true);
        // The text must be copied out here, since the capture ends with this block.
        lines = capture.text();
        const zo::image_rows out = zo::rows_of(result);
        for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {49, 49}, {10, 40}, {50, 0}, {0, 50}, {199, 199}}) {
            const int want = x < 50 && y < 50 ? zo_test::pixel_at(in, x + 50, y + 50)[0] : 0;
            EXPECT_EQ(zo_test::pixel_at(out, x, y)[0], want) << x << ", " << y;
        }
    }
    // The bracketed part has the form of GCC's __PRETTY_FUNCTION__, so the comparison is tied to
    // that spelling and to the exact signature of the method.
    const std::string name = "zo::image_unified<Impl> zo::image_unified<Impl>::scaled_and_translated_fast(int, int, int, "
                             "int, float, bool) const [with Impl = zo::image_freeimage]";
    EXPECT_NE(lines.find(" \t<- " + name + " 200x200"), std::string::npos) << lines;

    zo_test::stdout_capture capture;
    EXPECT_EQ(source.scaled_and_translated_fast(0, 0, -5, 0, 1.0f, false).rect(), QRect(0, 0, 10, 10));
    // The timer line names the size asked for, -5x0, and not the 10 x 10 size of the image
    // returned.
    EXPECT_NE(capture.text().find(name + " -5x0"), std::string::npos) << capture.text();
}

} // namespace
