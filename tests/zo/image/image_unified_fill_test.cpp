/*
 * Checks filling an image with one pixel value and averaging its colour. The fill test runs over
 * five stores and prepares the memory with a marker byte, so that pixels left out and bytes
 * written past the end both show. Further tests pin down the memory layout, the alpha byte and the
 * refusal of a FreeImage image of another depth. The average is compared with hand-worked values
 * and then, on random pixels, with a plain one-thread sum that must match exactly. Band counts are
 * set to 3 where the work may be split.
 */
#include "zo/image/image_unified.h"

#include "zo/io/image_freeimage.h"
#include "support/stream_capture.h"
#include "support/image_band_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using s1 = zo::image_simple<1, unsigned char>;
using s3 = zo::image_simple<3, unsigned char>;
using s4 = zo::image_simple<4, unsigned char>;
using c = zo::image_crossbreed;
using f = zo::image_freeimage;

// An odd pattern, so that a byte written to the wrong place shows.
template <typename Record>
typename Record::fill_pixel sample_value()
{
    typename Record::fill_pixel value;
    const unsigned char bytes[4] = {0x12, 0x34, 0x56, 0x78};
    static_assert(sizeof(value) <= sizeof(bytes), "at most four bytes");
    // Takes as many leading bytes as the pixel type has: 0x12 for one byte, 0x12 0x34 0x56 for
    // three. The copy also avoids any need for a common constructor among the pixel types.
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

template <typename Record>
class fill_record : public ::testing::Test {};
using records = ::testing::Types<zo::image_unified<s1>, zo::image_unified<s3>, zo::image_unified<s4>,
                                 zo::image_unified<c>, zo::image_unified<f>>;
TYPED_TEST_SUITE(fill_record, records);

// Heights 1 and 2 leave fewer rows than the three bands, and 7 does not divide evenly among them.
// Width 5 with three bytes per pixel makes a row of 15 bytes, where a 16-byte write from the row's
// start would run one byte too far.
TYPED_TEST(fill_record, writes_the_value_into_every_pixel_and_nothing_after_the_last)
{
    // Widths around the vector width, heights around the band count.
    zo_test::band_count_option count(3);
    const auto value = sample_value<TypeParam>();
    for (const int width : {1, 3, 4, 5, 15, 16, 17, 33}) {
        for (const int height : {1, 2, 7}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            TypeParam image(width, height);
            const zo::image_rows rows = zo::rows_of(image);
            // The whole extent of the rows, counted by stride, so the spare bytes begin after the
            // last row including any padding it has.
            const std::ptrdiff_t used = rows.stride * height;
            // The simple stores own at least 16 bytes after the last pixel; they must stay.
            const std::ptrdiff_t spare = std::is_same<typename TypeParam::fill_pixel, zo::pixel_argb>::value ? 0 : 16;
            // 0xEE does not occur in the sample value, so a pixel that was skipped cannot pass as
            // filled, and a changed spare byte is noticed. For the stores filled with pixel_argb
            // the spare is 0, and nothing past the rows is touched.
            std::memset(rows.origin, 0xEE, static_cast<std::size_t>(used + spare));

            image.fill(value);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(std::memcmp(rows.row(y) + x * rows.bytes_per_pixel, &value, sizeof(value)), 0)
                        << "pixel " << x << ", " << y;
                }
            }
            for (std::ptrdiff_t i = used; i < used + spare; ++i)
                ASSERT_EQ(rows.origin[i], 0xEE) << "spare byte " << i - used;
        }
    }
    // Filling an image without pixels must do nothing and leave it empty.
    TypeParam empty;
    empty.fill(value);
    EXPECT_TRUE(empty.rect().isEmpty());
}

// The three-byte store has no gap between rows: pixel i, counted across both rows, starts at
// data[3 * i].
TEST(fill, examples_of_the_three_byte_store_and_the_crossbreed)
{
    zo::image_unified<s3> rgb(3, 2);
    rgb.fill(zo::pixel<3, unsigned char>{{1, 2, 3}});
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rgb.data[3 * i], 1);
        EXPECT_EQ(rgb.data[3 * i + 1], 2);
        EXPECT_EQ(rgb.data[3 * i + 2], 3);
    }

    // The third argument makes the image start as opaque black, so filling with zero shows that
    // alpha is written as well. The second fill shows that it can be set again.
    zo::image_unified<c> image(4, 3, true);
    image.fill(zo::pixel_argb(0x00000000u));
    EXPECT_EQ(image.pixel(3, 2), 0x00000000u);   // fully transparent black
    image.fill(zo::pixel_argb(0xFF000000u));
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);   // opaque black
    EXPECT_EQ(image.pixel(3, 2), 0xFF000000u);
}

// The refusal is a printed message, not an exception, so the caller carries on with the image as
// it was. White is asked for because a single byte written would then differ from the zeros
// expected below.
TEST(fill, freeimage_store_of_another_pixel_size_is_refused_and_left_unchanged)
{
    zo::image_unified<f> grey(5, 2, 1);
    ASSERT_EQ(grey.bytes_per_pixel(), 1);
    std::string said;
    {
        zo_test::stdout_capture out;
        grey.fill(zo::pixel_argb(0xFFFFFFFFu));
        // Read while the capture is alive; the string outlives the block and is compared after it.
        said = out.text();
    }
    EXPECT_EQ(said, "fill does not support images with 1 bytes per pixel. Only 4 bytes per pixel are supported.\n");
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(grey.scanline(y)[x], 0);
    }
}

// The plain reference: each channel's sum divided by the pixel count, truncated.
zo::pixel_argb reference_average(const QImage& image)
{
    // At 255 per pixel a 32-bit sum would overflow beyond 16,843,009 pixels. p[0], p[1] and p[2]
    // are blue, green and red, and p[3], alpha, is skipped.
    std::uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            for (int k = 0; k < 3; ++k)
                sum[k] += p[k];
        }
    }
    // The lower bound of 1 keeps an empty image from dividing by zero. Widening the width first
    // makes the product 64-bit too.
    const std::uint64_t n = std::max<std::uint64_t>(1, std::uint64_t(image.width()) * image.height());
    zo::pixel_argb mean;
    mean.b = static_cast<std::uint8_t>(sum[0] / n);
    mean.g = static_cast<std::uint8_t>(sum[1] / n);
    mean.r = static_cast<std::uint8_t>(sum[2] / n);
    mean.a = 255;
    return mean;
}

// Alpha neither weighs the colours nor enters the result. Blue 0x20 and 0x21 average 32.5 and give
// 0x20. Two white pixels and one black, all transparent, give 255 * 2 / 3 = 170, which is 0xAA. An
// empty image gives opaque black.
TEST(average_color, truncates_each_channel_and_always_gives_alpha_255)
{
    struct average_row {
        const char* name;
        std::vector<std::uint32_t> pixels;   // one row, 0xAARRGGBB
        std::uint32_t want;
    };
    const std::vector<average_row> rows = {
        {"means 32.5, 20.5, 10.5 truncate", {0x100A1420u, 0x800B1521u}, 0xFF0A1420u},
        {"all transparent: still alpha 255", {0x00FFFFFFu, 0x00FFFFFFu, 0x00000000u}, 0xFFAAAAAAu},
        {"one pixel", {0x01020304u}, 0xFF020304u},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zo::image_unified<c> image(static_cast<int>(row.pixels.size()), 1);
        // The image has a single row, so the words can be copied in one go without regard to
        // stride.
        std::memcpy(image.bits(), row.pixels.data(), row.pixels.size() * 4);
        EXPECT_EQ(image.average_color().argb(), row.want);
    }
    const zo::image_unified<c> empty;
    EXPECT_EQ(empty.average_color().argb(), 0xFF000000u);
}

TEST(average_color, matches_the_plain_sum_on_odd_widths_and_on_the_parallel_path)
{
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Small images take one thread, from 2^20 pixels on the ranges run in parallel.
    struct size_row {
        int width;
        int height;
    };
    // 1031 x 1021 is 1,052,651 pixels, just over the 1,048,576 where the parallel path starts, and
    // it does not divide evenly by 3. The sums of all ranges must be joined before the one
    // division, or truncation could make the result differ from the reference.
    for (const auto size : {size_row{1, 1}, size_row{3, 5}, size_row{5, 3}, size_row{17, 2}, size_row{33, 9},
                            size_row{1031, 1021}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        zo_test::band_count_option count(3);
        zo::image_unified<c> image(size.width, size.height);
        auto* bytes = image.bits();
        for (qsizetype i = 0; i < image.sizeInBytes(); ++i)
            bytes[i] = static_cast<unsigned char>(random());
        EXPECT_EQ(image.average_color(), reference_average(image));
    }
}

} // namespace
