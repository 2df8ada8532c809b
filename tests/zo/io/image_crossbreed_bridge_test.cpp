/*
 * Checks how pixels get from an image_freeimage into an image_unified<image_crossbreed>. The tests
 * fill a source through its own accessors, construct the bridged image from it and read the result
 * through QImage calls. Four-byte pixels must arrive unchanged, eight-byte ones reduced to 8 bits
 * per channel, and an empty source must give a null image. The last test goes the other way with a
 * plain memcpy.
 */
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

TEST(crossbreed_from_freeimage, a_32_bit_image_is_copied_byte_for_byte_without_transform)
{
    zo::image_freeimage source(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            source.get(x, y) = zo::pixel_argb(0x80000000u | static_cast<std::uint32_t>(y * 16 + x));
    }
    // A profile with transforms must not change what is copied.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    source.set_profile(srgb);
    cmsCloseProfile(srgb);

    const zo::image_unified<zo::image_crossbreed> bridged(source);
    ASSERT_EQ(bridged.size(), QSize(3, 2));
    EXPECT_EQ(bridged.format(), QImage::Format_ARGB32);
    // One memcmp covers the whole image because rows of 3 x 4 = 12 bytes lie back to back on both
    // sides, 24 bytes in all.
    EXPECT_EQ(std::memcmp(bridged.constBits(), source.bits(), 3 * 2 * 4), 0);
    EXPECT_EQ(bridged.pixel(2, 1), 0x80000012u); // row 0 is the top row on both sides
    EXPECT_TRUE(bridged.tags.empty());
    EXPECT_FALSE(bridged.is_jpeg || bridged.is_tiff || bridged.is_raw);
}

TEST(crossbreed_from_freeimage, other_depths_are_converted_and_the_source_is_left_alone)
{
    zo::image_freeimage source(2, 1);
    source.convert_to_bytes_per_pixel(8);
    auto* samples = reinterpret_cast<std::uint16_t*>(source.bits()); // R, G, B, A
    const std::uint16_t pixel[4] = {0x1234, 0x5678, 0x9ABC, 0xFFFF};
    std::memcpy(samples, pixel, sizeof pixel);

    const zo::image_unified<zo::image_crossbreed> bridged(source);
    EXPECT_EQ(source.bytes_per_pixel(), 8);
    ASSERT_EQ(bridged.size(), QSize(2, 1));
    // The high byte of each 16-bit sample remains: 0x1234 gives 0x12, 0x5678 gives 0x56, 0x9ABC
    // gives 0x9A and alpha 0xFFFF gives 0xFF.
    EXPECT_EQ(bridged.pixel(0, 0), 0xFF12569Au);

    const zo::image_unified<zo::image_crossbreed> from_empty{zo::image_freeimage()};
    EXPECT_TRUE(from_empty.isNull());
}

TEST(crossbreed_from_freeimage, sixteen_bit_samples_convert_as_freeimage_converts_them)
{
    // Copied in row bands; every sample, odd width and several bands included, must match
    // FreeImage's own 32-bit conversion.
    zo::image_freeimage source(37, 23);
    source.convert_to_bytes_per_pixel(8);
    std::mt19937 random(7);
    for (int y = 0; y < source.height(); ++y) {
        auto* samples = reinterpret_cast<std::uint16_t*>(source.scanline(y));
        for (int i = 0; i < source.width() * 4; ++i)
            samples[i] = static_cast<std::uint16_t>(random());
    }
    FIBITMAP* reference = FreeImage_ConvertTo32Bits(source.bitmap);
    ASSERT_NE(reference, nullptr);

    const zo::image_unified<zo::image_crossbreed> bridged(source);
    ASSERT_EQ(bridged.size(), QSize(37, 23));
    // Row y is compared with scanline y of the reference, without a flip. Only the 37 x 4 = 148
    // pixel bytes are compared, so row padding has no influence.
    for (int y = 0; y < 23; ++y)
        EXPECT_EQ(std::memcmp(bridged.constScanLine(y), FreeImage_GetScanLine(reference, y), 37 * 4), 0) << "row " << y;
    FreeImage_Unload(reference);
}

TEST(crossbreed_from_freeimage, the_other_way_is_a_copy_into_bits)
{
    const zo::image_crossbreed shown(4, 3, zo::pixel_argb(0xFF405060u));
    zo::image_freeimage saved(shown.width(), shown.height());
    // A single copy of 4 x 3 x 4 = 48 bytes is enough because neither side pads its 16-byte rows.
    std::memcpy(saved.bits(), shown.constBits(), static_cast<std::size_t>(shown.width()) * shown.height() * 4);
    EXPECT_EQ(saved.get(3, 2).argb(), 0xFF405060u);
}

} // namespace
