/*
 * Checks the turning and mirroring of images by the orientation codes 1 to 8. First the tag texts
 * are mapped to codes, then correct_orientation() is run on small images of four stores whose
 * pixels read as letters. Last, orient_band() is called directly on raw buffers, band by band, and
 * compared with a separately written formula for each code. Codes 5 to 8 swap width and height, so
 * the tests look at the resulting size as well as at the pixels.
 */
#include "zo/image/image_orientation.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_unified.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(orientation_code, exiftool_texts)
{
    struct row { const char* text; int code; };
    // Matching has to be exact and respect case. An empty or unknown text gives 1, the code that
    // leaves an image as it is.
    const row rows[] = {
        {"Horizontal (normal)", 1},
        {"", 1},
        {"Mirror horizontal", 2},
        {"Rotate 180", 3},
        {"Mirror vertical", 4},
        {"Mirror horizontal and rotate 270 CW", 5},
        {"Rotate 270 CW", 6},
        // Not 2 (its text begins this one) and not 8 ("rotate" is lower case here).
        {"Mirror horizontal and rotate 90 CW", 7},
        {"Rotate 90 CW", 8},
        {"rotate 90 cw", 1},
        {"Unknown (0)", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(zo::orientation_code(QString::fromLatin1(r.text)), r.code);
    }
}

// The pixels of the 3 x 2 example, a b c / d e f, as the letters' codes in every byte.
template <typename Record>
void fill_letters(Record& image)
{
    // The row view gives every store the same access by address, so the helper works whatever the
    // pixel size. The pixel at (1, 1) gets 'a' + 3 + 1 = 'e'; the 3 is the fixed width of the
    // example.
    const zo::image_rows rows = zo::rows_of(image);
    for (int y = 0; y < rows.height; ++y) {
        for (int x = 0; x < rows.width; ++x)
            std::memset(rows.row(y) + x * rows.bytes_per_pixel, 'a' + y * 3 + x, static_cast<std::size_t>(rows.bytes_per_pixel));
    }
}

// The image's pixels as letters, rows separated by '/'; "?" for a pixel whose bytes differ.
template <typename Record>
std::string letters(Record& image)
{
    const zo::image_rows rows = zo::rows_of(image);
    std::string out;
    for (int y = 0; y < rows.height; ++y) {
        if (y > 0)
            out += '/';
        for (int x = 0; x < rows.width; ++x) {
            const unsigned char* p = rows.row(y) + x * rows.bytes_per_pixel;
            // Each byte of a pixel was given the same letter, so unequal bytes mean that a pixel
            // was torn apart or mixed with a neighbour.
            bool uniform = true;
            for (int i = 1; i < rows.bytes_per_pixel; ++i)
                uniform = uniform && p[i] == p[0];
            out += uniform ? static_cast<char>(p[0]) : '?';
        }
    }
    return out;
}

template <typename Record>
class orientation_on_store : public ::testing::Test {};
using records = ::testing::Types<zo::image_unified<zo::image_simple<1, unsigned char>>,
                                 zo::image_unified<zo::image_simple<3, unsigned char>>,
                                 zo::image_unified<zo::image_simple<4, unsigned char>>,
                                 zo::image_unified<zo::image_crossbreed>>;
TYPED_TEST_SUITE(orientation_on_store, records);

TYPED_TEST(orientation_on_store, the_seven_codes_on_three_by_two)
{
    struct row { int code; const char* want; };
    // The slashes show the shape too: codes 5 to 8 give three rows of two. For code 8 the left
    // column, read from the bottom up as d a, becomes the first row.
    const row rows[] = {
        {2, "cba/fed"}, {3, "fed/cba"}, {4, "def/abc"}, {5, "ad/be/cf"},
        {6, "cf/be/ad"}, {7, "fc/eb/da"}, {8, "da/eb/fc"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.code);
        TypeParam image(3, 2);
        fill_letters(image);
        // The tag names code 8 whatever code is applied, so the checks below show that the call
        // goes by its argument and leaves tag and flags alone, even when the pixels move to a new
        // buffer.
        image.tags[QStringLiteral("Orientation")] = QStringLiteral("Rotate 90 CW");
        image.is_tiff = true;
        image.is_raw = true;
        image.correct_orientation(r.code);
        EXPECT_EQ(letters(image), r.want);
        EXPECT_EQ(image.tags.at(QStringLiteral("Orientation")), QStringLiteral("Rotate 90 CW"));
        EXPECT_TRUE(image.is_tiff && image.is_raw && !image.is_jpeg);
    }
}

TYPED_TEST(orientation_on_store, other_codes_and_tiny_images_stay)
{
    for (const int code : {1, 0, 9, -1}) {
        SCOPED_TRACE(code);
        TypeParam image(3, 2);
        fill_letters(image);
        const unsigned char* before = zo::rows_of(image).origin;
        image.correct_orientation(code);
        EXPECT_EQ(letters(image), "abc/def");
        // An unchanged address shows that nothing was reallocated for a code that asks for no
        // change.
        EXPECT_EQ(zo::rows_of(image).origin, before);
    }
    TypeParam one(1, 1);
    fill_letters(one);
    // The same image goes through all seven codes in turn; one pixel looks alike in each
    // orientation.
    for (int code = 2; code <= 8; ++code) {
        one.correct_orientation(code);
        EXPECT_EQ(letters(one), "a");
    }
    TypeParam empty(0, 0);
    // Code 8 would swap the sides, but with no pixels there is nothing to read and the image must
    // stay empty.
    empty.correct_orientation(8);
    EXPECT_TRUE(empty.rect().isEmpty());
}

TEST(orientation, the_alpha_byte_travels_with_its_pixel)
{
    zo::image_unified<zo::image_crossbreed> image(2, 1);
    image.setPixel(0, 0, 0x11223344u);
    image.setPixel(1, 0, 0x80AABBCCu);
    // With one source row, code 8 stands the pixels upright: the left one ends on top and the
    // right one below it.
    image.correct_orientation(8);
    ASSERT_EQ(image.size(), QSize(1, 2));
    EXPECT_EQ(image.pixel(0, 0), 0x11223344u);
    EXPECT_EQ(image.pixel(0, 1), 0x80AABBCCu);
}

// Every pixel size, wide enough for several tiles of the transposing codes, cut into uneven
// bands: the result is the table's formula pixel for pixel, whatever the cut.
TEST(orientation, bands_of_any_cut_give_the_formula)
{
    const int ws = 131;
    const int hs = 70;
    for (const int bpp : {1, 3, 4, 6, 8, 12}) {
        // The rows are packed without padding, and the 8 spare bytes keep a read slightly past the
        // last pixel inside the vector.
        std::vector<unsigned char> source(static_cast<std::size_t>(ws) * hs * bpp + 8);
        // i * 7 alone repeats every 256 bytes; the slowly growing i / 251 shifts the pattern so
        // that distant pixels are less likely to look alike.
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 7 + i / 251);
        const std::ptrdiff_t source_stride = ws * bpp;
        const zo::image_rows s {source.data(), source_stride, ws, hs, bpp};
        for (int code = 2; code <= 8; ++code) {
            SCOPED_TRACE(std::to_string(bpp) + " bytes, code " + std::to_string(code));
            // 131 x 70 for codes 2 to 4 and 70 x 131 for codes 5 to 8.
            const QSize size = zo::oriented_size(code, QSize(ws, hs));
            // Target rows with filler bytes after them, as FreeImage pads its rows.
            const std::ptrdiff_t stride = size.width() * bpp + 8;
            std::vector<unsigned char> target(static_cast<std::size_t>(stride) * size.height(), 0);
            const zo::image_rows d {target.data(), stride, size.width(), size.height(), bpp};
            // The bands are cut from this area, not from the target's size, so its left and top
            // are respected below.
            const QRect area = zo::orientation_band_area(code, s, d);
            // Band heights run 1, 3, 7, 15 and so on. top moves by the height just done before h
            // grows, so the bands neither overlap nor leave gaps, and min() trims the last one.
            for (int top = area.top(), h = 1; top <= area.bottom(); top += h, h = h * 2 + 1) {
                const QRect band(area.left(), top, area.width(), std::min(h, area.bottom() - top + 1));
                zo::orient_band(code, s, d, band);
            }
            // Counting gives one failure per case instead of up to 131 * 70 = 9170 of them.
            int wrong = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    int sx = x;
                    int sy = y;
                    // Goes from the target pixel back to its source, so each target pixel is
                    // checked once. For code 6 the target's (0, 0) comes from (130, 0), the top
                    // right corner of the source.
                    switch (code) {
                    case 2: sx = ws - 1 - x; break;
                    case 3: sx = ws - 1 - x; sy = hs - 1 - y; break;
                    case 4: sy = hs - 1 - y; break;
                    case 5: sx = y; sy = x; break;
                    case 6: sx = ws - 1 - y; sy = x; break;
                    case 7: sx = ws - 1 - y; sy = hs - 1 - x; break;
                    case 8: sx = y; sy = hs - 1 - x; break;
                    }
                    // Compares bpp bytes per pixel, so the filler after each target row is not
                    // looked at.
                    wrong += std::memcmp(d.row(y) + x * bpp, s.row(sy) + sx * bpp, bpp) != 0;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

} // namespace
