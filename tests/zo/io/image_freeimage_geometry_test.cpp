/*
 * Checks scaling and rotation of image_unified<image_freeimage>: which source pixels are picked,
 * which pixel sizes are refused, and what besides pixels reaches the result. Small images with
 * known rows go through scaled_fast, scaled_bilinear and rotated, and the results are read back as
 * first-channel values or raw bytes. Refusals are recognised by the assertion text that the call
 * writes.
 */
#include "zo/io/image_freeimage.h"

#include "support/stream_capture.h"
#include "support/image_assertion_text.h"
#include "support/geometry_fixtures.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using f_record = zo::image_unified<zo::image_freeimage>;

// 4 x 3, every row 10 20 30 40, in every byte of the pixel size.
f_record four_by_three(int bytes_per_pixel)
{
    f_record image(4, 3, bytes_per_pixel);
    const std::vector<int> row{10, 20, 30, 40};
    zo_test::fill_with(zo::rows_of(image), [&](int x, int) { return row[x]; });
    return image;
}

std::vector<int> first_row(const f_record& image)
{
    // first_channel() lists the values row by row from the top, so the first width() of them are
    // row 0. That row is enough here, as four_by_three() makes all rows equal.
    const std::vector<int> all = zo_test::first_channel(zo::rows_of(image));
    return std::vector<int>(all.begin(), all.begin() + image.width());
}

using zo_test::assertion_text;

f_record with_depth(int bytes_per_pixel)
{
    f_record image(8, 6);
    image.convert_to_bytes_per_pixel(bytes_per_pixel);
    return image;
}

TEST(freeimage_scaled_fast, rounds_one_byte_positions_and_steps_four_byte_ones_one_and_a_half_pixels_on)
{
    zo_test::stdout_capture timing_lines;
    const f_record grey = four_by_three(1);
    EXPECT_EQ(first_row(grey.scaled_fast(4, 3)), (std::vector<int>{10, 20, 30, 40}));
    const f_record grey_three = grey.scaled_fast(3, 3);
    // With a step of 4/3 the positions are 0, 1.33 and 2.67, which round to columns 0, 1 and 3,
    // hence 10, 20, 40.
    EXPECT_EQ(first_row(grey_three), (std::vector<int>{10, 20, 40}));
    EXPECT_EQ(grey_three.bytes_per_pixel(), 1);

    const f_record colour = four_by_three(4);
    // Here the positions are x + 1.5 cut down to 1, 2, 3 and 4, the last held at column 3, so even
    // an equal size shifts the row. At width 2 the step is 2: 1.5 and 3.5 give columns 1 and 3.
    EXPECT_EQ(first_row(colour.scaled_fast(4, 3)), (std::vector<int>{20, 30, 40, 40}));
    EXPECT_EQ(first_row(colour.scaled_fast(2, 3)), (std::vector<int>{20, 40}));

    // A requested side of zero or less becomes 10, so the result is a real 10 x 10 image and not
    // an empty one.
    const f_record ten = colour.scaled_fast(0, -1);
    EXPECT_EQ(ten.rect(), QRect(0, 0, 10, 10));
}

TEST(freeimage_scaled_fast, copies_a_source_of_two_pixels_or_less_on_a_side_with_tags_and_flags)
{
    zo_test::stdout_capture timing_lines;
    // One side of 2 or less is enough for the plain copy, however long the other is; the requested
    // 50 x 50 is then ignored.
    for (const QSize size : {QSize(2, 100), QSize(100, 1)}) {
        f_record thin(size.width(), size.height());
        zo_test::fill_pattern(zo::rows_of(thin), 3);
        thin.tags[QStringLiteral("Make")] = QStringLiteral("Orvanta");
        thin.is_jpeg = true;
        const f_record copy = thin.scaled_fast(50, 50);
        EXPECT_EQ(copy.rect(), thin.rect());
        EXPECT_EQ(zo_test::pixel_bytes(zo::rows_of(copy)), zo_test::pixel_bytes(zo::rows_of(thin)));
        EXPECT_EQ(copy.tags, thin.tags);
        EXPECT_TRUE(copy.is_jpeg);
    }
}

TEST(freeimage_geometry, refuses_pixel_sizes_without_a_kernel_before_any_work)
{
    zo_test::stdout_capture timing_lines;
    for (const int bytes : {3, 8}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes per pixel");
        const f_record source = with_depth(bytes);
        ASSERT_EQ(source.bytes_per_pixel(), bytes);
        EXPECT_NE(assertion_text([&] { (void)source.scaled_fast(4, 4); }).find("\"bpp_==4\""), std::string::npos);
        EXPECT_NE(assertion_text([&] { (void)source.rotated(5.0f, true); }).find("\"bpp_==4\""), std::string::npos);
        // Angle zero returns a copy without reaching the pixel size check, so depths that a real
        // rotation refuses pass here.
        EXPECT_EQ(source.rotated(0.0f, true).bytes_per_pixel(), bytes);
    }
    // The whole message is compared, including the position 4682 and the function signature, while
    // the checks above look for the expression alone.
    EXPECT_EQ(assertion_text([] { (void)with_depth(3).scaled_bilinear(4, 4); }),
              "assert \"bpp==1||bpp==4\" failed at ../zo_toolkit/zo/image_simple:4682 in zo::image_unified<Impl> "
              "zo::image_unified<Impl>::scaled_bilinear(int, int) const [with Impl = zo::image_freeimage]\n");
    const f_record grey = with_depth(1);
    EXPECT_NE(assertion_text([&] { (void)grey.rotated(5.0f, false); }).find("\"bpp_==4\""), std::string::npos);
    // Bilinear scaling takes one byte per pixel as well as four, unlike rotation by a real angle,
    // which needs four.
    EXPECT_EQ(grey.scaled_bilinear(4, 3).bytes_per_pixel(), 1);
}

TEST(freeimage_geometry, computed_images_carry_no_profile_and_the_copy_at_angle_zero_keeps_it)
{
    zo_test::stdout_capture timing_lines;
    f_record source(40, 30);
    zo_test::fill_pattern(zo::rows_of(source), 9);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    source.set_profile(srgb);
    cmsCloseProfile(srgb);
    // Without a profile in the source the EXPECT_FALSE checks below would pass and prove nothing.
    ASSERT_NE(source.icc_profile, nullptr);

    // A profile can sit in two places, the Little CMS handle and the record inside the bitmap;
    // either one counts, so a result is free of a profile only if both are gone.
    const auto has_profile = [](const f_record& image) {
        const FIICCPROFILE* record = image.get_icc_profile();
        return image.icc_profile != nullptr || (record && record->size > 0);
    };
    EXPECT_TRUE(has_profile(source.rotated(0.0f, true)));
    EXPECT_FALSE(has_profile(source.rotated(1.7f, true)));
    EXPECT_FALSE(has_profile(source.scaled_fast(20, 15)));
    EXPECT_FALSE(has_profile(source.scaled_bilinear(20, 15)));
    EXPECT_FALSE(has_profile(source.scaled_bilinear(80, 60)));
}

} // namespace
