// PNG coding in memory for every store: round trips, the channel order in the file (checked with
// Qt's own PNG reader), and damaged or oversized input, which must leave the record as it was.

#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/png_coding.h"
#include "support/image_load_fixtures.h"

#include <QImage>
#include <QtEndian>

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using s1 = zo::image_unified<zo::image_simple<1, unsigned char>>;
using s3 = zo::image_unified<zo::image_simple<3, unsigned char>>;
using s4 = zo::image_unified<zo::image_simple<4, unsigned char>>;
using crossbreed = zo::image_unified<zo::image_crossbreed>;
using freeimage_record = zo::image_unified<zo::image_freeimage>;

QImage as_qimage(const zo::array<unsigned char>& png)
{
    return QImage::fromData(png.data, static_cast<int>(png.size), "PNG");
}

zo::array<unsigned char> copy_of(const QByteArray& bytes)
{
    zo::array<unsigned char> a(static_cast<std::uint64_t>(bytes.size()));
    std::memcpy(a.data, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return a;
}

QByteArray bytes_of(const zo::array<unsigned char>& a)
{
    return QByteArray(reinterpret_cast<const char*>(a.data), static_cast<int>(a.size));
}

s4 pattern_s4(int width, int height)
{
    s4 image(width, height);
    for (int i = 0; i < width * height; ++i) {
        const unsigned char bgra[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(3 * i + 1),
                                       static_cast<unsigned char>(200 - i), static_cast<unsigned char>(255 - 2 * i)};
        std::memcpy(image.data + 4 * i, bgra, 4);
    }
    return image;
}

// Four-byte pixels are B, G, R, A in memory and R, G, B, A in the file.
TEST(image_png, four_byte_pixels_round_trip_with_red_from_byte_2)
{
    const s4 image = pattern_s4(2, 2);
    const zo::array<unsigned char> png = image.encode_png();
    ASSERT_FALSE(png.empty());
    const QImage file = as_qimage(png);
    ASSERT_EQ(file.size(), QSize(2, 2));
    EXPECT_EQ(file.pixel(0, 0), qRgba(200, 1, 0, 255));
    EXPECT_EQ(file.pixel(1, 1), qRgba(197, 10, 3, 249));

    s4 back(1, 1);
    back.tags[QStringLiteral("Artist")] = QStringLiteral("kept");
    back.is_jpeg = true;
    ASSERT_TRUE(back.decode_png(png));
    ASSERT_EQ(back.width, 2);
    EXPECT_EQ(std::memcmp(back.data, image.data, 16), 0);
    EXPECT_EQ(back.tags.at(QStringLiteral("Artist")), QStringLiteral("kept"));
    EXPECT_TRUE(back.is_jpeg);

    crossbreed c(1, 1);
    ASSERT_TRUE(c.decode_png(png));
    EXPECT_EQ(std::memcmp(c.constBits(), image.data, 16), 0);
    freeimage_record f(1, 1);
    ASSERT_TRUE(f.decode_png(png));
    ASSERT_EQ(f.bytes_per_pixel(), 4);
    EXPECT_EQ(std::memcmp(f.scanline(0), image.data, 8), 0);
    EXPECT_EQ(std::memcmp(f.scanline(1), image.data + 8, 8), 0);
    EXPECT_EQ(c.encode_png().size, png.size);
    EXPECT_EQ(bytes_of(f.encode_png()), bytes_of(png));
}

TEST(image_png, three_byte_pixels_are_rgb_and_decode_opaque)
{
    s3 image(3, 1);
    const unsigned char rgb[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::memcpy(image.data, rgb, 9);
    const zo::array<unsigned char> png = image.encode_png();
    EXPECT_EQ(as_qimage(png).pixel(0, 0), qRgb(10, 20, 30));
    crossbreed c(1, 1);
    ASSERT_TRUE(c.decode_png(png));
    EXPECT_EQ(c.pixel(2, 0), qRgba(70, 80, 90, 255));
    s3 back(1, 1);
    ASSERT_TRUE(back.decode_png(png));
    EXPECT_EQ(std::memcmp(back.data, rgb, 9), 0);
}

TEST(image_png, grey_pixels_round_trip_as_grey)
{
    s1 grey(5, 3);
    for (int i = 0; i < 15; ++i)
        grey.data[i] = static_cast<unsigned char>(17 * i);
    const zo::array<unsigned char> png = grey.encode_png();
    const QImage file = as_qimage(png);
    EXPECT_TRUE(file.isGrayscale());
    EXPECT_EQ(file.pixel(4, 2), qRgb(238, 238, 238));
    s1 back(1, 1);
    ASSERT_TRUE(back.decode_png(png));
    EXPECT_EQ(std::memcmp(back.data, grey.data, 15), 0);
}

// FreeImage bitmaps: 32 bits as RGBA, 24 bits (rows padded to 4 bytes) as RGB, grey as grey;
// 64 bits has no 8-bit PNG form.
TEST(image_png, freeimage_depths)
{
    freeimage_record rgba(zo::image_freeimage(3, 2, zo::pixel_argb(0x80112233u)));
    EXPECT_EQ(as_qimage(rgba.encode_png()).pixel(2, 1), qRgba(0x11, 0x22, 0x33, 0x80));

    freeimage_record rgb = rgba;
    rgb.convert_to_bytes_per_pixel(3);
    ASSERT_EQ(rgb.bytes_per_pixel(), 3);
    EXPECT_EQ(as_qimage(rgb.encode_png()).pixel(2, 1), qRgb(0x11, 0x22, 0x33));

    freeimage_record grey(zo::image_freeimage(3, 2, static_cast<unsigned char>(99)));
    EXPECT_EQ(as_qimage(grey.encode_png()).pixel(1, 1), qRgb(99, 99, 99));

    freeimage_record wide = rgba;
    wide.convert_to_64_bits();
    const zo_test::load_warning_capture warnings;
    EXPECT_TRUE(wide.encode_png().empty());
    EXPECT_TRUE(freeimage_record().encode_png().empty());
    EXPECT_TRUE(s4(0, 0).encode_png().empty());
    EXPECT_TRUE(crossbreed(0, 0).encode_png().empty());
}

TEST(image_png, decoding_replaces_the_freeimage_profile)
{
    freeimage_record image = freeimage_record(2, 2);
    cmsHPROFILE wide = zo_test::wide_gamut_profile();
    image.set_profile(wide);
    const zo::array<unsigned char> png = s4(3, 3).encode_png();
    ASSERT_TRUE(image.decode_png(png));
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.icc_profile, nullptr);
    EXPECT_EQ(image.forward_transform(), nullptr);
    cmsCloseProfile(wide);
}

// Nothing is replaced until a whole image was decoded: an empty buffer, every cut of a valid
// file, damaged data and a header asking for too much leave the record as it was.
TEST(image_png, bad_input_leaves_the_record_unchanged)
{
    const s4 source = pattern_s4(9, 7);
    const QByteArray png = bytes_of(source.encode_png());
    s4 record = pattern_s4(2, 3);
    const QByteArray before(reinterpret_cast<const char*>(record.data), 24);
    auto unchanged = [&] {
        return record.width == 2 && record.height == 3 && QByteArray(reinterpret_cast<const char*>(record.data), 24) == before;
    };
    const zo_test::load_warning_capture warnings;
    EXPECT_FALSE(record.decode_png(zo::array<unsigned char>()));
    EXPECT_TRUE(unchanged());
    // Cuts into the pixel data; a file cut only in its 12-byte end chunk still holds every pixel.
    for (int length = 1; length < png.size() - 12; ++length) {
        EXPECT_FALSE(record.decode_png(copy_of(png.left(length)))) << length;
        ASSERT_TRUE(unchanged()) << length;
    }
    QByteArray damaged = png;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_FALSE(record.decode_png(copy_of(damaged)));
    EXPECT_TRUE(unchanged());

    // The header claims 1,000,000 x 1,000,000 pixels (IHDR width and height, with a valid CRC): refused,
    // by its data or by its size, before libpng allocates them.
    QByteArray huge = png;
    qToBigEndian<quint32>(1000000, huge.data() + 16);
    qToBigEndian<quint32>(1000000, huge.data() + 20);
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(huge[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToBigEndian<quint32>(crc ^ 0xFFFFFFFFu, huge.data() + 29);
    EXPECT_FALSE(record.decode_png(copy_of(huge)));
    EXPECT_TRUE(unchanged());
    EXPECT_TRUE(warnings.warnings().filter(QStringLiteral("1000000 x 1000000")).size() == 1)
        << warnings.text();

    // The memory limit of the loaders holds here too.
    zo::image_freeimage::set_max_decoded_bytes(9 * 7 * 4 - 1);
    EXPECT_FALSE(record.decode_png(copy_of(png)));
    zo::image_freeimage::set_max_decoded_bytes(0);
    EXPECT_TRUE(unchanged());
    EXPECT_TRUE(record.decode_png(copy_of(png)));
    EXPECT_EQ(record.width, 9);
}

TEST(image_png, the_coder_takes_strides_and_refuses_what_png_cannot_hold)
{
    // Rows 8 bytes apart holding 1 RGB pixel each.
    const unsigned char rows[16] = {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6};
    zo::png_rows padded;
    padded.origin = rows;
    padded.stride = 8;
    padded.width = 1;
    padded.height = 2;
    padded.layout = zo::png_layout::rgb;
    const QImage image = as_qimage(zo::encode_png_rows(padded, zo::png_effort::fast));
    EXPECT_EQ(image.pixel(0, 1), qRgb(4, 5, 6));

    const zo_test::load_warning_capture warnings;
    zo::png_rows too_wide = padded;
    too_wide.width = 1000001;
    too_wide.stride = 3 * 1000001;
    too_wide.height = 1;
    std::vector<unsigned char> line(3 * 1000001);
    too_wide.origin = line.data();
    EXPECT_TRUE(zo::encode_png_rows(too_wide, zo::png_effort::fast).empty());
    zo::png_rows short_stride = padded;
    short_stride.stride = 2;
    EXPECT_TRUE(zo::encode_png_rows(short_stride, zo::png_effort::fast).empty());
}

} // namespace
