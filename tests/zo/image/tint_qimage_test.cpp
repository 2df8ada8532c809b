/*
 * Checks that tinting multiplies each channel of an image, alpha included, by the matching
 * component of a colour, divides by 255 and rounds to nearest. A four-pixel strip is tinted with
 * several colours and compared word by word. The result must be a new unpremultiplied ARGB image,
 * whatever the input format, and the caller's image must stay as it was.
 */
#include "zo/image/tint_qimage.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A 4 x 1 strip of unpremultiplied ARGB words: opaque white, a half-transparent mid colour,
// opaque black and a fully transparent colour.
QImage strip()
{
    QImage image(4, 1, QImage::Format_ARGB32);
    const std::uint32_t words[4] = {0xFFFFFFFFu, 0x80C86419u, 0xFF000000u, 0x0040A0FFu};
    for (int x = 0; x < 4; ++x)
        image.setPixel(x, 0, words[x]);
    return image;
}

// Reads the raw word of row 0 as stored, so it suits 32-bit formats only, and x must lie inside
// the row.
std::uint32_t word(const QImage& image, int x)
{
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(0))[x];
}

TEST(tint_qimage, multiplies_each_channel_by_its_own_component)
{
    struct row { const char* name; QColor colour; std::uint32_t want[4]; };
    // Colour survives under zero alpha, since nothing is premultiplied: the last pixel keeps
    // 0x40A0FF under white. In the row with factor 128, blue 25 * 128 / 255 = 12.55 gives 13, or
    // 0x0D, and alpha 128 * 128 / 255 = 64.25 gives 64, or 0x40.
    const row rows[] = {
        {"white opaque changes nothing", QColor(255, 255, 255, 255),
         {0xFFFFFFFFu, 0x80C86419u, 0xFF000000u, 0x0040A0FFu}},
        {"black keeps only alpha", QColor(0, 0, 0, 255), {0xFF000000u, 0x80000000u, 0xFF000000u, 0x00000000u}},
        {"red keeps only red", QColor(255, 0, 0, 255), {0xFFFF0000u, 0x80C80000u, 0xFF000000u, 0x00400000u}},
        {"blue factor on blue, alpha on alpha", QColor(255, 255, 128, 128),
         {0x80FFFF80u, 0x40C8640Du, 0x80000000u, 0x0040A080u}},
        // rgb(146,152,148), the main window's icon tint: 200 * 146/255 = 114.5098 -> 115,
        // 100 * 152/255 = 59.6078 -> 60, 25 * 148/255 = 14.5098 -> 15.
        {"icon tint rounds to nearest", QColor(146, 152, 148, 255),
         {0xFF929894u, 0x80733C0Fu, 0xFF000000u, 0x00255F94u}},
    };
    const QImage source = strip();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QImage tinted = zo::tint_qimage(source, r.colour);
        ASSERT_EQ(tinted.format(), QImage::Format_ARGB32);
        ASSERT_EQ(tinted.size(), source.size());
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(word(tinted, x), r.want[x]) << "pixel " << x << std::hex << " got 0x" << word(tinted, x);
    }
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(word(source, x), strip().pixel(x, 0)) << "the caller's image changed at pixel " << x;
}

// RGB888 has no alpha, so the conversion supplies 255. Red 10 and blue 30 pass unchanged as 0x0A
// and 0x1E, while green is multiplied by 0. A null image gives a null image back.
TEST(tint_qimage, converts_other_formats_first)
{
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(QColor(10, 20, 30));
    const QImage tinted = zo::tint_qimage(rgb, QColor(255, 0, 255, 255));
    ASSERT_EQ(tinted.format(), QImage::Format_ARGB32);
    EXPECT_EQ(tinted.pixel(2, 1), 0xFF0A001Eu);
    EXPECT_EQ(rgb.format(), QImage::Format_RGB888);

    EXPECT_TRUE(zo::tint_qimage(QImage(), Qt::white).isNull());
}

} // namespace
