/*
 * Turns small images with known pixel values and compares the results with values worked out by
 * hand, for five image stores. Most tests build a source with image_of, then repeat the same
 * rotation at each level from levels(), so the plain and AVX2 paths must meet the same
 * expectations. Sources hold one value in every byte of a pixel, which lets a test check the first
 * channel and then only that the others agree. The result keeps the size of the source, so
 * positions that fall outside are clamped to the edge.
 */
#include "zo/image/image_rotate.h"

#include "zo/io/image_freeimage.h"
#include "support/stream_capture.h"
#include "support/image_assertion_text.h"
#include "support/geometry_fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

template <typename Record>
class rotated : public ::testing::Test {};
using records = ::testing::Types<zo::image_unified<zo::image_simple<1, unsigned char>>,
                                 zo::image_unified<zo::image_simple<3, unsigned char>>,
                                 zo::image_unified<zo::image_simple<4, unsigned char>>,
                                 zo::image_unified<zo::image_crossbreed>,
                                 zo::image_unified<zo::image_freeimage>>;
TYPED_TEST_SUITE(rotated, records);

// An image whose pixels hold value(x, y) in every byte.
template <typename Record, typename F>
Record image_of(int width, int height, F value)
{
    // Callers keep value(x, y) within 0 to 255, masking with 0xFF where the formula grows past a
    // byte.
    Record image(width, height);
    zo_test::fill_with(zo::rows_of(image), value);
    return image;
}

// The instruction-set levels to run: the plain path always, AVX2 where the processor has it.
std::vector<zo::simd_level> levels()
{
    std::vector<zo::simd_level> all{zo::simd_level::plain};
    // Without this check the AVX2 pass would run instructions the processor lacks; there the tests
    // cover the plain path alone.
    if (zo::simd_support::instance().avx2)
        all.push_back(zo::simd_level::avx2);
    return all;
}

TYPED_TEST(rotated, turns_a_row_by_180_and_a_square_by_90_clockwise_with_either_sampling_and_kernel)
{
    zo_test::stdout_capture timing_lines;
    const std::vector<int> row{10, 20, 30, 40};
    const auto row_image = image_of<TypeParam>(4, 1, [&](int x, int) { return row[x]; });
    const auto square = image_of<TypeParam>(4, 4, [](int x, int y) { return 1 + x + 4 * y; });
    for (const zo::simd_level level : levels()) {
        // Must stay alive around both rotated calls of this pass, since the level is chosen
        // through it and not through an argument.
        const zo_test::simd_level_scope scope(level);
        for (const bool bilinear : {false, true}) {
            SCOPED_TRACE(testing::Message() << (level == zo::simd_level::plain ? "plain" : "avx2") << ", "
                                            << (bilinear ? "bilinear" : "nearest"));
            // The centre lies at 2.0: destination x shows source position 4 - x, clamped to 3.
            const TypeParam turned_row = row_image.rotated(180.0f, bilinear);
            EXPECT_EQ(zo_test::first_channel(zo::rows_of(turned_row)), (std::vector<int>{40, 40, 30, 20}));
            zo_test::expect_channels_alike(zo::rows_of(turned_row));
            // Clockwise; the first column repeats the edge.
            const TypeParam turned_square = square.rotated(90.0f, bilinear);
            // Destination (x, y) shows source (y, 4 - x), with 4 clamped to 3. In row 0, x = 0 and
            // x = 1 both read source row 3 (value 13), then x = 2 reads row 2 (9) and x = 3 row 1
            // (5).
            EXPECT_EQ(zo_test::first_channel(zo::rows_of(turned_square)),
                      (std::vector<int>{13, 13, 9, 5, 14, 14, 10, 6, 15, 15, 11, 7, 16, 16, 12, 8}));
            zo_test::expect_channels_alike(zo::rows_of(turned_square));
        }
    }
}

TYPED_TEST(rotated, copies_at_angle_zero_and_makes_a_fresh_image_of_the_same_size_for_any_other_angle)
{
    zo_test::stdout_capture timing_lines;
    auto source = image_of<TypeParam>(300, 200, [](int x, int y) { return (x * 7 + y * 13) & 0xFF; });
    source.tags[QStringLiteral("Orientation")] = QStringLiteral("Horizontal (normal)");
    // All flags and a tag are set so that the copy at angle zero can be told from a computed
    // image, which starts without them.
    source.is_jpeg = source.is_tiff = source.is_raw = true;
    const std::vector<unsigned char> pixels = zo_test::pixel_bytes(zo::rows_of(source));

    // Negative zero compares equal to zero, so it has to take the copying branch too.
    for (const float zero : {0.0f, -0.0f}) {
        const TypeParam copy = source.rotated(zero, true);
        EXPECT_EQ(zo_test::pixel_bytes(zo::rows_of(copy)), pixels);
        EXPECT_EQ(copy.tags, source.tags);
        EXPECT_TRUE(copy.is_jpeg && copy.is_tiff && copy.is_raw);
    }
    // 360 is not 0: the image is computed, and shows the source again.
    for (const bool bilinear : {false, true}) {
        const TypeParam full_turn = source.rotated(360.0f, bilinear);
        // Exact equality holds for bilinear too because rounding to bytes absorbs tiny errors in
        // the positions: 0.0001 pixel off along one axis moves a value by at most 0.0255.
        EXPECT_EQ(zo_test::pixel_bytes(zo::rows_of(full_turn)), pixels);
        EXPECT_TRUE(full_turn.tags.empty());
        EXPECT_FALSE(full_turn.is_jpeg || full_turn.is_tiff || full_turn.is_raw);
    }
    const TypeParam quarter = source.rotated(90.0f, false);
    // A quarter turn doesn't swap the sides: the result stays 300 x 200, and what falls outside is
    // lost.
    EXPECT_EQ(quarter.rect(), source.rect());

    // One timing line per call, angle 0 included, named after the member of the store.
    const std::string lines = timing_lines.text();
    // The search text stops before the name of the store, so one string serves all the record
    // types.
    const std::string name = "zo::image_unified<Impl> zo::image_unified<Impl>::rotated(float, bool) const [with Impl = ";
    std::size_t count = 0;
    for (std::size_t at = lines.find(name); at != std::string::npos; at = lines.find(name, at + 1))
        ++count;
    // Two calls at zero, two at 360 and one at 90. A further call to rotated in this test has to
    // raise this number.
    EXPECT_EQ(count, 5u);
}

TYPED_TEST(rotated, rounds_nearest_positions_at_halves_to_even)
{
    zo_test::stdout_capture timing_lines;
    // 2 x 5 turned by 90: every position falls on halves; row 2 samples (0.5, 3.5) and (0.5, 2.5),
    // rows 3 and 4 columns 1.5 and 2.5 (both to 2, clamped to 1).
    const auto source = image_of<TypeParam>(2, 5, [](int x, int y) { return 10 * y + x; });
    for (const zo::simd_level level : levels()) {
        const zo_test::simd_level_scope scope(level);
        const TypeParam turned = source.rotated(90.0f, false);
        // The tens digit is the source row and the units digit the column. In row 2, (0.5, 3.5)
        // rounds to (0, 4), giving 40, and (0.5, 2.5) to (0, 2), giving 20; rounding halves up
        // would give 41 and 31 instead.
        EXPECT_EQ(zo_test::first_channel(zo::rows_of(turned)),
                  (std::vector<int>{40, 20, 40, 20, 40, 20, 41, 21, 41, 21}));
    }
}

TYPED_TEST(rotated, rounds_each_three_byte_product_before_its_sum)
{
    zo_test::stdout_capture timing_lines;
    // Every position of the 2 x 5 image turned by 90 has fx = fy = 0.5. A uniform image stays
    // uniform, but the three-byte store rounds 0.5 + 0.5 to 1 + 1 at each step.
    const int bytes = TypeParam(1, 1).bytes_per_pixel();
    for (const zo::simd_level level : levels()) {
        const zo_test::simd_level_scope scope(level);
        const TypeParam ones = image_of<TypeParam>(2, 5, [](int, int) { return 1; }).rotated(90.0f, true);
        const TypeParam whites = image_of<TypeParam>(2, 5, [](int, int) { return 255; }).rotated(90.0f, true);
        // With three bytes, 1 * 0.5 rounds to 1 twice, so the first axis gives 2; on the second, 2
        // * 0.5 is exactly 1 twice, so it stays 2.
        for (const int v : zo_test::pixel_bytes(zo::rows_of(ones)))
            ASSERT_EQ(v, bytes == 3 ? 2 : 1);
        // Here 255 * 0.5 = 127.5 rounds to 128, and 128 + 128 = 256 no longer fits a byte. The
        // three-byte result must be capped at 255, not wrap to 0.
        for (const int v : zo_test::pixel_bytes(zo::rows_of(whites)))
            ASSERT_EQ(v, 255);
    }
}

TYPED_TEST(rotated, samples_every_channel_alike_and_a_nan_angle_stays_inside_the_source)
{
    zo_test::stdout_capture timing_lines;
    const auto source = image_of<TypeParam>(37, 23, [](int x, int y) { return (x * x + 3 * y * y + x * y) & 0xFF; });
    const int corner = zo::rows_of(source).origin[0];
    for (const zo::simd_level level : levels()) {
        const zo_test::simd_level_scope scope(level);
        // At this slanted angle the weights vary from pixel to pixel, so a channel sampled with
        // the wrong offset or weight would differ from its neighbours.
        for (const bool bilinear : {false, true})
            zo_test::expect_channels_alike(zo::rows_of(source.rotated(-33.3f, bilinear)));
        // NaN positions count as pixel 0: nearest repeats the corner, bilinear values are NaN and
        // store 0 - on both paths alike.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (const int v : zo_test::pixel_bytes(zo::rows_of(source.rotated(nan, false))))
            ASSERT_EQ(v, corner);
        for (const int v : zo_test::pixel_bytes(zo::rows_of(source.rotated(nan, true))))
            ASSERT_EQ(v, 0);
    }
}

TEST(rotated_crossbreed, refuses_pixels_of_other_than_32_bits_and_turns_an_empty_image)
{
    zo_test::stdout_capture timing_lines;
    QImage grey(6, 4, QImage::Format_Grayscale8);
    grey.fill(9);
    const zo::image_unified<zo::image_crossbreed> source{grey};
    // The 8-bit image can be wrapped without complaint; the check comes only when it is turned.
    // The angle is not zero, so the call does not end in the plain copy.
    EXPECT_NE(zo_test::assertion_text([&] { (void)source.rotated(10.0f, true); }).find("\"bpp_==4\""),
              std::string::npos);
    // An empty image must come back null even at a nonzero angle, without tripping the pixel size
    // check above.
    const zo::image_unified<zo::image_crossbreed> empty;
    EXPECT_TRUE(empty.rotated(10.0f, true).isNull());
}

} // namespace
