/*
 * Checks gamma correction and the black and white stretch, first through their tables and helper
 * functions, then on whole images. The images are built with pixels_of and read back with at, and
 * the expected values can be worked out by hand. Gamma looks each colour value up in a table; the
 * stretch counts pixels by the sum of their three colours, picks a black and a white point that
 * leave out a given share, and spreads the values between them. Both leave alpha as it was.
 * Because the methods print, stdout is captured before they are called.
 */
#include "zo/image/image_tone.h"
#include "zo/image/image_unified.h"

#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using image4 = zo::image_unified<zo::image_simple<4, unsigned char>>;

constexpr float raw_gamma = 0.45454544f;

// A four-byte image of `count` pixels in one row, each (b, g, r, alpha).
image4 pixels_of(const std::vector<zo::pixel_argb>& pixels)
{
    // One row, so the pixels lie back to back and can be copied as a single block.
    image4 image(static_cast<int>(pixels.size()), 1);
    std::memcpy(image.data, pixels.data(), pixels.size() * 4);
    return image;
}

// There is no range check: i has to be below the number of pixels in the row.
zo::pixel_argb at(const image4& image, int i)
{
    zo::pixel_argb p;
    std::memcpy(&p, image.data + 4 * i, 4);
    return p;
}

// Takes int to spare the callers casts; values outside 0 to 255 wrap modulo 256.
zo::pixel_argb bgra(int b, int g, int r, int a = 255)
{
    zo::pixel_argb p;
    p.b = static_cast<std::uint8_t>(b);
    p.g = static_cast<std::uint8_t>(g);
    p.r = static_cast<std::uint8_t>(r);
    p.a = static_cast<std::uint8_t>(a);
    return p;
}

TEST(gamma_tables, the_raw_exponent)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &raw_gamma, 4);
    // Comparing bits tells apart even neighbouring floats that print alike.
    EXPECT_EQ(bits, 0x3EE8BA2Eu);
    EXPECT_EQ(raw_gamma, 1.0f / 2.2f);

    const auto t8 = zo::gamma_table_8(raw_gamma);
    struct row { int in; int want; };
    // Entry i is 255 * (i / 255) ^ exponent, rounded to nearest: 1 gives 20.54 and so 21, 64 gives
    // 136.04 and so 136, 254 gives 254.54 and so 255.
    for (const row& r : {row{0, 0}, {1, 21}, {64, 136}, {128, 186}, {254, 255}, {255, 255}}) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(t8[r.in], r.want);
    }
    const auto t16 = zo::gamma_table_16(raw_gamma);
    EXPECT_EQ(t16[0], 0);
    // The same formula on the 16-bit scale: 65535 * (1 / 65535) ^ 0.4545 is about 423.8.
    EXPECT_EQ(t16[1], 424);
    EXPECT_EQ(t16[32768], 47824);
    EXPECT_EQ(t16[65535], 65535);
}

TEST(gamma_tables, identity_full_scale_and_out_of_range_exponents)
{
    const auto one = zo::gamma_table_8(1.0f);
    const auto zero = zo::gamma_table_8(0.0f);
    const auto zero16 = zo::gamma_table_16(0.0f);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(one[i], i);
        // Anything to the power 0 is 1, and std::pow counts 0 to the power 0 as 1 too, so even
        // entry 0 is full scale.
        EXPECT_EQ(zero[i], 255);
    }
    EXPECT_EQ(zero16[0], 65535);
    // Below 0 the entry for 0 is infinite: clamped to full scale, never undefined.
    EXPECT_EQ(zo::gamma_table_8(-1.0f)[0], 255);
    EXPECT_EQ(zo::gamma_table_16(-1.0f)[0], 65535);
    // NaN fails every ordinary comparison and converting it to an integer is undefined, so it
    // needs a defined result: 0.
    EXPECT_EQ(zo::gamma_table_8(std::numeric_limits<float>::quiet_NaN())[100], 0);
}

TEST(gamma, changes_colour_and_keeps_alpha)
{
    // The table would change an alpha of 7 or 200, unlike 0 or 255, so a touched alpha shows.
    image4 image = pixels_of({bgra(64, 128, 1, 7), bgra(0, 255, 254, 200)});
    zo_test::stdout_capture out;
    image.gamma(raw_gamma);
    EXPECT_EQ(at(image, 0), bgra(136, 186, 21, 7));
    EXPECT_EQ(at(image, 1), bgra(0, 255, 255, 200));
    EXPECT_NE(out.text().find("<- gamma"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("calc gamma lut 8bit"), std::string::npos) << out.text();
}

TEST(gamma, sixteen_bit_pixels_of_the_qimage_store)
{
    zo::image_unified<zo::image_crossbreed> image(QImage(2, 1, QImage::Format_RGBA64));
    ASSERT_EQ(image.bytes_per_pixel(), 8);
    auto* words = reinterpret_cast<std::uint16_t*>(image.bits());
    // Two pixels of four words each; the fourth and the eighth are alpha and have to come back
    // unchanged.
    const std::uint16_t before[8] = {1, 32768, 0, 1234, 65535, 1, 32768, 0};
    std::memcpy(words, before, sizeof before);
    zo_test::stdout_capture out;
    image.gamma(raw_gamma);
    const std::uint16_t want[8] = {424, 47824, 0, 1234, 65535, 424, 47824, 0};
    // words was taken before the call, so this also requires gamma to work in place.
    EXPECT_EQ(std::memcmp(words, want, sizeof want), 0);
}

TEST(tone, unsupported_pixel_sizes_print_and_stay)
{
    zo::image_unified<zo::image_simple<3, unsigned char>> rgb(2, 1, true);
    zo::image_unified<zo::image_simple<1, unsigned char>> grey(2, 1);
    std::memset(grey.data, 100, 2);
    // Without pixels the image reports 0 bytes per pixel and is refused with the same message as
    // any other unsupported size.
    zo::image_unified<zo::image_crossbreed> null_image;
    zo_test::stdout_capture out;
    rgb.gamma(raw_gamma);
    rgb.adjust_black_white(0.1f);
    grey.adjust_black_white(0.1f);
    null_image.gamma(raw_gamma);
    const std::string text = out.text();
    // Matched to the letter, newline included, so a change of wording in the methods has to be
    // made here as well.
    for (const char* line : {"gamma does not support images with 3 bytes per pixel. Only 1, 4 or 8 bytes per pixel are supported.\n",
                             "adjust_black_white does not support images with 3 bytes per pixel. Only 4 or 8 bytes per pixel are supported.\n",
                             "adjust_black_white does not support images with 1 bytes per pixel. Only 4 or 8 bytes per pixel are supported.\n",
                             "gamma does not support images with 0 bytes per pixel. Only 1, 4 or 8 bytes per pixel are supported.\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(rgb.data[0], 0);
    EXPECT_EQ(grey.data[1], 100);
}

TEST(black_white, the_worked_examples)
{
    zo_test::stdout_capture out;
    {
        SCOPED_TRACE("999 grey and one white, 0.1 %");
        // 0.1 % of 1000 pixels is k = 1, so the single white pixel is passed over. The greys have
        // the sum 300, which puts black at 299 / 3 and white at 301 / 3. A value of 100 lies
        // halfway, 127.5, and is cut to 127; 255 lands far above the range and is clamped.
        std::vector<zo::pixel_argb> pixels(999, bgra(100, 100, 100, 9));
        pixels.push_back(bgra(255, 255, 255));
        image4 image = pixels_of(pixels);
        image.adjust_black_white(0.1f);
        EXPECT_EQ(at(image, 0), bgra(127, 127, 127, 9));
        EXPECT_EQ(at(image, 999), bgra(255, 255, 255));
    }
    {
        SCOPED_TRACE("grey ramp of 1024, 1 %");
        std::vector<zo::pixel_argb> pixels;
        // 1 % of 1024 gives k = 10. With four pixels per level the count passes 10 at the third
        // level from each end: black = 5 / 3, white = 760 / 3. The factor is about 1.0132, so 3
        // becomes 1.35 and then 1, and 253 becomes 254.66 and then 254.
        for (int v = 0; v < 256; ++v) {
            for (int i = 0; i < 4; ++i)
                pixels.push_back(bgra(v, v, v));
        }
        image4 image = pixels_of(pixels);
        image.adjust_black_white(1.0f);
        struct row { int in; int want; };
        for (const row& r : {row{0, 0}, {1, 0}, {2, 0}, {3, 1}, {128, 128}, {253, 254}, {255, 255}}) {
            SCOPED_TRACE(r.in);
            // Each level fills four pixels, so level v starts at index 4 * v.
            EXPECT_EQ(at(image, r.in * 4).g, r.want);
        }
    }
    {
        SCOPED_TRACE("one colour, 0.1 %");
        // All sums are 60, so black is 59 / 3 and white 61 / 3: 10 falls below the range, 20 lies
        // in the middle and 30 above it.
        image4 image = pixels_of(std::vector<zo::pixel_argb>(100, bgra(10, 20, 30)));
        image.adjust_black_white(0.1f);
        EXPECT_EQ(at(image, 50), bgra(0, 127, 255));
    }
    EXPECT_NE(out.text().find("<- adjust_black_white"), std::string::npos);
}

TEST(black_white, points_of_the_edge_cases)
{
    struct row {
        const char* name;
        std::vector<std::pair<int, std::uint32_t>> filled; // bin, count
        std::int32_t k;
        float black;
        float white;
    };
    // Black lies one bin below the first bin at which the count from the dark end exceeds k, and
    // white one bin above its counterpart from the bright end. Both stay within bins 0 to 764 and
    // are divided by 3. If the count never exceeds k, the points end up crossed: black at the last
    // bin, white at 0.
    const row rows[] = {
        {"all black", {{0, 50}}, 0, 0.0f, 1.0f / 3.0f},
        {"all white", {{764, 50}}, 0, 763.0f / 3.0f, 764.0f / 3.0f},
        {"empty", {}, 0, 764.0f / 3.0f, 0.0f},
        {"percentage 0", {{30, 1}, {600, 1}}, 0, 29.0f / 3.0f, 601.0f / 3.0f},
        {"k beyond the pixels", {{30, 1}, {600, 1}}, 2, 764.0f / 3.0f, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::uint32_t> bins(zo::brightness_bins_8, 0);
        for (const auto& f : r.filled)
            bins[f.first] = f.second;
        const zo::black_white_points p = zo::find_black_white(bins.data(), zo::brightness_bins_8, r.k);
        EXPECT_EQ(p.black, r.black);
        EXPECT_EQ(p.white, r.white);
    }
    // With nothing counted, black ends at the last bin: 3 * 65535 - 1, just as 764 is 3 * 255 - 1.
    EXPECT_EQ(zo::find_black_white(std::vector<std::uint32_t>(zo::brightness_bins_16, 0).data(), zo::brightness_bins_16, 0).black,
              196604.0f / 3.0f);
    // The share is rounded down: 0.1 % of 100 pixels is 0.1 and clips none. NaN counts as 0 and a
    // huge percentage stops at the largest 32-bit value.
    EXPECT_EQ(zo::clip_count(1000, 1, 0.1f), 1);
    EXPECT_EQ(zo::clip_count(100, 1, 0.1f), 0);
    EXPECT_EQ(zo::clip_count(10, 10, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(zo::clip_count(10, 10, 1e30f), std::numeric_limits<std::int32_t>::max());
}

// Where black and white meet the factor is infinite and (value - black) * factor is infinite or
// NaN: every colour value becomes 0, without the undefined conversion of such a float.
TEST(black_white, meeting_points_give_zero)
{
    // Reads entries 9, 10 and 11 around a black point of 10.33. The last is plus infinity and
    // still becomes 0, whereas a finite value above the range is clamped to full scale.
    for (const float v : {-1.0f, 0.0f, 1.0f})
        EXPECT_EQ(zo::stretch_table(31.0f / 3.0f, std::numeric_limits<float>::infinity(), 255)[static_cast<int>(31.0f / 3.0f + v)], 0);
    // Sums 29 and 31 at 50 %: black = (31 - 1) / 3 and white = (29 + 1) / 3 meet at 10, where
    // 0 * infinity is NaN.
    image4 image = pixels_of({bgra(9, 10, 10, 40), bgra(10, 10, 11, 50)});
    zo_test::stdout_capture out;
    // 50 % of two pixels is k = 1, so the count from either end passes over one pixel and stops at
    // the other.
    image.adjust_black_white(50.0f);
    EXPECT_EQ(at(image, 0), bgra(0, 0, 0, 40));
    EXPECT_EQ(at(image, 1), bgra(0, 0, 0, 50));
    // A NaN percentage is no error either.
    image4 ramp = pixels_of({bgra(0, 0, 0), bgra(128, 128, 128), bgra(255, 255, 255)});
    // Taken as k = 0: black is 0 and white 764 / 3, so both ends of the ramp stay put.
    ramp.adjust_black_white(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(at(ramp, 0), bgra(0, 0, 0));
    EXPECT_EQ(at(ramp, 2), bgra(255, 255, 255));
}

TEST(black_white, sixteen_bit_method)
{
    // The 16-bit form of the 999 + 1 example: 999 pixels of 25700 and one of full scale. The
    // white pixel's stretch, about 3.9e9, is beyond the 32-bit range: it clamps to full scale
    // (an x86 float-to-int conversion would give INT_MIN and so black).
    QImage pixels(1000, 1, QImage::Format_RGBA64);
    auto* words = reinterpret_cast<std::uint16_t*>(pixels.bits());
    for (int i = 0; i < 1000; ++i) {
        const std::uint16_t v = i == 999 ? 65535 : 25700;
        words[4 * i] = words[4 * i + 1] = words[4 * i + 2] = v;
        words[4 * i + 3] = 77;
    }
    zo::image_unified<zo::image_crossbreed> image(pixels);
    zo_test::stdout_capture out;
    image.adjust_black_white(0.1f);
    // Read from image and not through words, which points into the separate QImage pixels.
    const auto* result = reinterpret_cast<const std::uint16_t*>(image.constBits());
    // The sum 77100 puts black and white a third below and above 25700, so the result is half of
    // full scale, 32767.5, and float rounding may tip it either way.
    EXPECT_NEAR(result[0], 32767, 1);
    EXPECT_EQ(result[1], result[0]);
    EXPECT_EQ(result[3], 77);
    EXPECT_EQ(result[4 * 999], 65535);
}

} // namespace
