/*
 * Checks the box blur as callers meet it: the order of its radius and pixel size checks, its
 * rounding on tiny images worked out by hand, and what it leaves alone in the image. Most tests go
 * through the blur_box member, and a few call the dispatchers or a driver directly to reach checks
 * that the member would settle first. Where the builds round differently, the test sets the SIMD
 * level, and the band count if that matters, before blurring. The last test compares the row pass
 * with ImageMagick when it is installed.
 */
#include "zo/filters/box_blur.h"

#include "zo/core/exception.h"
#include "zo/core/simd_support.h"
#include "filter_test_bytes.h"
#include "support/image_assertion_text.h"
#include "support/image_band_count.h"
#include "support/stream_capture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace zo_test;

const char box_error[] = "ERROR: box blur currently only available for a bpp of 1 or 4.";

// Fills the image while it still has four bytes per pixel and converts afterwards, so each depth
// starts from the same colour. The single colour matters: its blur equals the input, which lets
// one comparison serve all depths.
f_image freeimage_of_depth(int w, int h, int bytes_per_pixel)
{
    f_image image(w, h);
    image.fill(zo::pixel_argb(0xFF336699u));
    if (bytes_per_pixel != 4)
        image.convert_to_bytes_per_pixel(bytes_per_pixel);
    return image;
}

// For each depth a radius of 0 or below returns quietly, even where radius 2 throws, which shows
// that the radius is looked at first. One-byte images neither throw nor change.
TEST(box_blur_front, checks_the_radius_first_then_the_pixel_size)
{
    for (const int bpp : {1, 3, 4, 8}) {
        SCOPED_TRACE(testing::Message() << "FreeImage with " << bpp << " bytes per pixel");
        f_image image = freeimage_of_depth(6, 5, bpp);
        const std::vector<unsigned char> before = get_pixel_bytes(image);
        for (const int radius : {0, -3})
            EXPECT_NO_THROW(image.blur_box(radius, true, true));
        const bool blurred = bpp == 4;
        const bool refused = bpp == 3 || bpp == 8;
        EXPECT_EQ(thrown_text([&] { image.blur_box(2, true, true); }), refused ? box_error : "");
        // A uniform image stays uniform; the one-byte FreeImage store is left alone.
        EXPECT_EQ(get_pixel_bytes(image), before) << (blurred ? "blurred" : "untouched");
    }
    c_image grey(QImage(8, 4, QImage::Format_Grayscale8));
    const std::vector<unsigned char> grey_before = get_pixel_bytes(grey);
    EXPECT_NO_THROW(grey.blur_box(3, true, true));
    EXPECT_EQ(get_pixel_bytes(grey), grey_before);
    // Both passes are off and the call still throws, so the pixel size is checked whether or not
    // there is anything to blur.
    c_image rgb888(QImage(8, 4, QImage::Format_RGB888));
    EXPECT_EQ(thrown_text([&] { rgb888.blur_box(1, false, false); }), box_error);
}

// The order is the reverse of the member's: radius 0 would do nothing, yet the assertion still
// fires for a one-byte image.
TEST(box_blur_dispatchers, assert_the_pixel_size_before_the_radius)
{
    f_image grey = freeimage_of_depth(4, 4, 1);
    const std::string text = assertion_text([&] { zo::blur_box_bpp4(grey, 0, true, true); });
    // The regex must match the whole text, including the final newline. Only the line number is
    // left open, so code may move within the header, but a changed signature or parameter type
    // fails here.
    const std::regex want(
        "assert \"img\\.bytes_per_pixel\\(\\)==4\" failed at \\.\\./zo_toolkit/zo/image_simple:\\d+ in "
        "void zo::blur_box_bpp4\\(zo::image_unified<Impl>&, int, bool, bool\\) \\[with Impl = zo::image_freeimage\\]\n");
    EXPECT_TRUE(std::regex_match(text, want)) << text;
    c_image grey_c(QImage(4, 4, QImage::Format_Grayscale8));
    EXPECT_NE(assertion_text([&] { zo::blur_box_bpp4(grey_c, 3, true, true); })
                  .find("[with Impl = zo::image_crossbreed]\n"),
              std::string::npos);
}

// Row pass only: nearest in the four-byte row pass of both builds, truncation in the one-byte
// scalar rows (a one-row image has no AVX2 block either).
TEST(box_blur_rows, give_the_means_of_the_clamped_window)
{
    // Expected values for the pixels 0 and 255. At radius 3 the left window holds four 0s and
    // three 255s, 765 / 7 = 109.29, and the right one three and four, 1020 / 7 = 145.71, which is
    // 146 to nearest and 145 truncated. At radius 1 the means are whole, 85 and 170, and both ways
    // agree.
    struct row {
        const char* name;
        int radius;
        unsigned char nearest[2];
        unsigned char truncated[2];
    };
    const bool has_avx2 = zo::simd_support::instance().avx2;
    for (const row& r : {row{"radius 1", 1, {85, 170}, {85, 170}}, row{"radius 3", 3, {109, 146}, {109, 145}}}) {
        for (const auto level : {zo::simd_level::sse2, zo::simd_level::avx2}) {
            if (level == zo::simd_level::avx2 && !has_avx2)
                continue;
            SCOPED_TRACE(testing::Message() << r.name << (level == zo::simd_level::avx2 ? ", AVX2" : ", SSE2"));
            simd_level_scope scope(level);
            s4_image four(2, 1);
            // All four bytes of a pixel are equal, so every channel, alpha included, must come out
            // the same.
            set_pixel_bytes(four, {0, 0, 0, 0, 255, 255, 255, 255});
            four.blur_box(r.radius, true, false);
            const unsigned char a = r.nearest[0];
            const unsigned char b = r.nearest[1];
            EXPECT_EQ(get_pixel_bytes(four), (std::vector<unsigned char>{a, a, a, a, b, b, b, b}));
            s1_image one(2, 1);
            set_pixel_bytes(one, {0, 255});
            one.blur_box(r.radius, true, false);
            EXPECT_EQ(get_pixel_bytes(one), (std::vector<unsigned char>{r.truncated[0], r.truncated[1]}));
        }
    }
}

// A four-byte image 20 pixels wide in one band: the SSE2 column pass rounds columns 0..15 (one
// step of 16) and divides in 16..19; the AVX2 one divides in all 20. Column [1, 0] at radius 1
// sums 2 in row 0: 0.67 rounds to 1 and divides to 0.
TEST(box_blur_columns, split_vector_and_tail_columns_from_the_band_start)
{
    // Groups of 16 columns are counted from the start of each band. Two bands of ten columns, for
    // example, would hold no full group, and no column would round up.
    band_count_option count(1);
    const bool has_avx2 = zo::simd_support::instance().avx2;
    for (const bool avx2 : {false, true}) {
        if (avx2 && !has_avx2)
            continue;
        SCOPED_TRACE(avx2 ? "AVX2" : "SSE2");
        simd_level_scope scope(avx2 ? zo::simd_level::avx2 : zo::simd_level::sse2);
        s4_image image(20, 2);
        std::vector<unsigned char> bytes(20 * 2 * 4, 0);
        // The first 80 bytes are row 0, 20 pixels of four bytes, and row 1 stays 0.
        std::fill(bytes.begin(), bytes.begin() + 80, 1);
        set_pixel_bytes(image, bytes);
        image.blur_box(1, false, true);
        // Only row 0 is compared. Row 1 sums to 1, and 0.33 becomes 0 by either rule, so it could
        // not tell them apart.
        const std::vector<unsigned char> out = get_pixel_bytes(image);
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(out[x * 4], (!avx2 && x < 16) ? 1 : 0) << "column " << x;
    }
}

TEST(box_blur_driver, keeps_tags_flags_and_profile_with_one_pass)
{
    for (const bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "rows only" : "columns only");
        f_image image(9, 7);
        zo_test::fill_pattern(zo::rows_of(image), 5);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        image.set_profile(srgb);
        // The test's own handle is closed before the blur, so the checks below concern what the
        // image itself holds.
        cmsCloseProfile(srgb);
        image.tags["Make"] = "Orvanta";
        image.is_jpeg = true;
        image.blur_box(2, horizontal, !horizontal);
        EXPECT_EQ(image.tags.size(), 1u);
        EXPECT_TRUE(image.is_jpeg);
        EXPECT_NE(image.icc_profile, nullptr);
        EXPECT_NE(image.forward_transform(), nullptr);
    }
}

// The pixels a crossbreed shares with another QImage are detached before the bands write, and
// the timing logs stay silent.
TEST(box_blur_driver, writes_only_its_own_pixels_and_prints_nothing)
{
    c_image image(40, 9);
    zo_test::fill_pattern(zo::rows_of(image), 21);
    // Copying a QImage shares its pixels until one side is written to, while copy() makes separate
    // ones. The pattern is drawn before both, so all three start out equal.
    const QImage shared = static_cast<const QImage&>(image);
    const QImage kept = shared.copy();
    const stdout_capture out;
    image.blur_box(3, true, true);
    // If the blur wrote into the shared pixels, shared would differ from kept. The next check
    // makes sure that the image did change, since a blur that did nothing would pass this one.
    EXPECT_EQ(shared, kept);
    EXPECT_NE(static_cast<const QImage&>(image), kept);
    EXPECT_EQ(out.text(), "");
}

TEST(box_blur_driver, leaves_images_without_pixels_and_limits_huge_radii)
{
    s1_image empty(0, 0);
    EXPECT_NO_THROW(empty.blur_box(3, true, true));
    s1_image wide(5, 0);
    // Calls the driver itself, so an image with columns but no rows has to be handled there too
    // and not only in the member.
    EXPECT_NO_THROW(zo::blur_box_bpp1_sse2(wide, 3, true, true));

    // Beyond the limit the radius is the limit: no sum or position leaves 32 bits.
    s4_image image(7, 3);
    zo_test::fill_pattern(zo::rows_of(image), 11);
    // Copied before either blur, so both start from the same pixels. Without a limit, 2 * INT_MAX
    // + 1 would not fit in an int.
    s4_image limited = image;
    image.blur_box(INT_MAX, true, true);
    limited.blur_box(zo::max_filter_radius, true, true);
    EXPECT_EQ(get_pixel_bytes(image), get_pixel_bytes(limited));
}

// ImageMagick's convolution with a 1 x (2r + 1) rectangle and repeated edge pixels is the same
// row mean; the two may round differently, so one level is allowed. It checks the edge rule.
TEST(box_blur_rows, agree_with_imagemagick)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int w = 37;
    const int h = 5;
    c_image image(w, h);
    zo_test::fill_pattern(zo::rows_of(image), 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            zo_test::pixel_at(zo::rows_of(image), x, y)[3] = 255;   // opaque: colours blur alone
    const QString in = dir.filePath("in.png");
    ASSERT_TRUE(static_cast<const QImage&>(image).save(in));
    // Radius 20 makes a window of 41 pixels, wider than the 37 of the image, so every pixel
    // depends on the repeated edge.
    for (const int radius : {1, 4, 20}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        const QString out = dir.filePath(QString("out%1.png").arg(radius));
        QProcess magick;
        // The kernel is 2 * radius + 1 wide and one high, 9x1 for radius 4. The scale option
        // normalizes its weights to a sum of 1, which turns the convolution into a mean, and the
        // edge setting repeats the border pixels.
        magick.start(convert, {in, "-define", "convolve:scale=!", "-virtual-pixel", "edge", "-morphology", "Convolve",
                               QString("Rectangle:%1x1").arg(2 * radius + 1), "-depth", "8", out});
        ASSERT_TRUE(magick.waitForFinished(30000));
        ASSERT_EQ(magick.exitCode(), 0) << magick.readAllStandardError().toStdString();
        // The PNG may load in another format, for instance without alpha. Converting gives four
        // bytes per pixel, as the byte-by-byte comparison below needs.
        const QImage theirs = QImage(out).convertToFormat(QImage::Format_ARGB32);
        // An image that failed to load has size 0 x 0, so this also stops the test before any scan
        // line is read.
        ASSERT_EQ(theirs.size(), QSize(w, h));
        // Blurs a copy, because the next radius needs the unblurred image that was saved for
        // ImageMagick.
        c_image ours = image;
        ours.blur_box(radius, true, false);
        const zo::image_rows rows = zo::rows_of(ours);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int a = zo_test::pixel_at(rows, x, y)[c];
                    const int b = theirs.constScanLine(y)[x * 4 + c];
                    EXPECT_LE(std::abs(a - b), 1) << "pixel (" << x << ", " << y << ") channel " << c;
                }
    }
}

} // namespace
