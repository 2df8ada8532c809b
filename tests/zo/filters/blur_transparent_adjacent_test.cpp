#include "zo/filters/blur_transparent_adjacent.h"

#include "zo/core/exception.h"
#include "zo/core/simd_support.h"
#include "filter_test_bytes.h"
#include "support/image_assertion_text.h"
#include "support/image_band_count.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace zo_test;

const char front_error[] = "ERROR: blur_transparent_adjacent currently only available for a bpp of 4.";

// A value image of w x h (one byte, or alpha with the colour 0x336699 for four bytes).
template <typename Record>
Record value_image(int w, int h, int bpp, const std::function<int(int, int)>& value)
{
    Record image = make_filter_image<Record>(w, h, bpp);
    std::vector<unsigned char> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (bpp == 4) {
                bytes.insert(bytes.end(), {0x99, 0x66, 0x33});
            }
            bytes.push_back(static_cast<unsigned char>(value(x, y)));
        }
    set_pixel_bytes(image, bytes);
    return image;
}

template <typename Record>
int value_at(const Record& image, int x, int y)
{
    const zo::image_rows rows = zo::rows_of(image);
    return pixel_at(rows, x, y)[rows.bytes_per_pixel - 1];
}

TEST(blur_transparent_adjacent_front, dispatches_by_pixel_size)
{
    auto half = [](int x, int) { return x < 3 ? 0 : 255; };
    // 24-bit and 64-bit FreeImage images are refused; radius <= 0 returns before the check.
    for (const int bpp : {3, 8}) {
        f_image image(6, 6);
        image.convert_to_bytes_per_pixel(bpp);
        EXPECT_EQ(thrown_text([&] { image.blur_transparent_adjacent(1); }), front_error);
        EXPECT_EQ(thrown_text([&] { image.blur_transparent_adjacent(0); }), "");
    }
    // An 8-bit FreeImage image takes the one-byte path: column 3 of the border at radius 1 gives 85.
    f_image grey = value_image<f_image>(6, 6, 1, half);
    grey.blur_transparent_adjacent(1);
    EXPECT_EQ(value_at(grey, 3, 3), 85);
    // A one-byte crossbreed stays as it is; a 32-bit one takes the four-byte path (0 there).
    c_image grey_c(QImage(6, 6, QImage::Format_Grayscale8));
    grey_c.fill(zo::pixel_argb(0u));
    EXPECT_NO_THROW(grey_c.blur_transparent_adjacent(2));
    c_image four = value_image<c_image>(6, 6, 4, half);
    four.blur_transparent_adjacent(1);
    EXPECT_EQ(value_at(four, 3, 3), 0);
    c_image rgb888(QImage(4, 4, QImage::Format_RGB888));
    EXPECT_EQ(thrown_text([&] { rgb888.blur_transparent_adjacent(3); }), front_error);
}

TEST(blur_transparent_adjacent_dispatchers, assert_the_pixel_size_before_the_radius)
{
    const std::string head = "assert \"img\\.bytes_per_pixel\\(\\)==(1|4)\" failed at \\.\\./zo_toolkit/zo/image_simple:\\d+ in ";
    auto expect_text = [&](const std::string& text, const std::string& function) {
        std::string escaped;
        for (const char ch : function) {
            if (std::string("()[]<>&*.+?").find(ch) != std::string::npos)
                escaped += '\\';
            escaped += ch;
        }
        EXPECT_TRUE(std::regex_match(text, std::regex(head + escaped + "\n"))) << text;
    };
    f_image four(4, 4);
    f_image grey(4, 4, 1);
    s1_image one(4, 4);
    s4_image s4(4, 4);
    c_image grey_c(QImage(4, 4, QImage::Format_Grayscale8));
    expect_text(assertion_text([&] { zo::blur_transparent_adjacent_bpp1(four, 0); }),
                "void zo::blur_transparent_adjacent_bpp1(zo::image_unified<Impl>&, int) [with Impl = zo::image_freeimage]");
    expect_text(assertion_text([&] { zo::blur_transparent_adjacent_bpp4(grey, 0); }),
                "void zo::blur_transparent_adjacent_bpp4(zo::image_unified<Impl>&, int) [with Impl = zo::image_freeimage]");
    expect_text(assertion_text([&] { zo::blur_transparent_adjacent_bpp4(grey_c, 2); }),
                "void zo::blur_transparent_adjacent_bpp4(zo::image_unified<Impl>&, int) [with Impl = zo::image_crossbreed]");
    // S1 and S4 always pass their checks: their texts exist for the record.
    EXPECT_EQ(assertion_text([&] { zo::blur_transparent_adjacent_bpp1(one, 0); }), "");
    EXPECT_EQ(assertion_text([&] { zo::blur_transparent_adjacent_bpp4(s4, 0); }), "");
}

// Values next to transparent borders, holes and lone pixels in one-byte and four-byte images;
// four-byte images narrower than 16 pixels in the SSE2 build go through scalar code only
// (truncation).
const int unchecked = -1;

struct edge_row {
    const char* name;
    int w, h, radius;
    std::function<int(int, int)> value;
    int x, y;
    int one_byte;    // unchecked where the row holds no value for that store
    int four_byte;
};

TEST(blur_transparent_adjacent_rows, values_next_to_borders_holes_and_lone_pixels)
{
    simd_level_scope scope(zo::simd_level::sse2);
    auto vertical_border = [](int x, int) { return x < 4 ? 0 : 255; };
    auto horizontal_border = [](int, int y) { return y < 3 ? 0 : 255; };
    auto hole33 = [](int x, int y) { return x == 3 && y == 3 ? 0 : 255; };
    auto hole44 = [](int x, int y) { return x == 4 && y == 4 ? 0 : 255; };
    auto lone = [](int x, int y) { return x == 4 && y == 4 ? 255 : 0; };
    auto left_column = [](int x, int) { return x == 0 ? 255 : 0; };
    auto all255 = [](int, int) { return 255; };
    const std::vector<edge_row> rows = {
        {"vertical border r1 col 4", 8, 12, 1, vertical_border, 4, 6, 85, 0},
        {"vertical border r1 col 5", 8, 12, 1, vertical_border, 5, 6, 255, 255},
        {"vertical border r2 col 4", 8, 12, 2, vertical_border, 4, 6, 51, 0},
        {"vertical border r2 col 5", 8, 12, 2, vertical_border, 5, 6, 153, 51},
        {"vertical border r2 col 6", 8, 12, 2, vertical_border, 6, 6, 255, 255},
        {"vertical border keeps transparent", 8, 12, 2, vertical_border, 3, 6, 0, 0},
        {"horizontal border r1 row 3", 6, 9, 1, horizontal_border, 2, 3, 85, 85},
        {"horizontal border r1 row 4", 6, 9, 1, horizontal_border, 2, 4, 255, 255},
        {"horizontal border r2 row 3", 6, 9, 2, horizontal_border, 2, 3, 51, 51},
        {"horizontal border r2 row 4", 6, 9, 2, horizontal_border, 2, 4, 153, 153},
        {"lone opaque pixel", 9, 9, 1, lone, 4, 4, 0, 255},
        {"hole stays", 9, 9, 1, hole33, 3, 3, 0, 0},
        {"hole above", 9, 9, 1, hole33, 3, 2, 85, 85},
        {"hole below", 9, 9, 1, hole33, 3, 4, 85, 85},
        {"hole left", 9, 9, 1, hole33, 2, 3, 198, 141},
        {"hole right", 9, 9, 1, hole33, 4, 3, 198, 141},
        {"hole diagonal", 9, 9, 1, hole33, 4, 4, 198, 141},
        {"hole r2 column", 9, 9, 2, hole44, 4, 2, 153, 153},
        {"hole r2 column below", 9, 9, 2, hole44, 4, 6, 153, 153},
        {"hole r2 side", 9, 9, 2, hole44, 2, 5, 234, 214},
        {"hole r2 side right", 9, 9, 2, hole44, 6, 3, 234, 214},
        {"left border column", 6, 7, 1, left_column, 0, 3, 85, 0},
        {"all 255 radius 8", 9, 9, 8, all255, 4, 4, 255, 255},
        {"all 255 radius 9, scalar both passes", 9, 9, 9, all255, 4, 4, unchecked, 253},
        {"all 255 radius 20", 50, 50, 20, all255, 25, 25, 252, unchecked},
    };
    for (const edge_row& r : rows) {
        SCOPED_TRACE(r.name);
        s1_image one = value_image<s1_image>(r.w, r.h, 1, r.value);
        one.blur_transparent_adjacent(r.radius);
        if (r.one_byte != unchecked) {
            EXPECT_EQ(value_at(one, r.x, r.y), r.one_byte) << "one byte";
        }
        s4_image four = value_image<s4_image>(r.w, r.h, 4, r.value);
        four.blur_transparent_adjacent(r.radius);
        if (r.four_byte != unchecked && r.w < 16) {
            EXPECT_EQ(value_at(four, r.x, r.y), r.four_byte) << "four bytes";
        }
        // Blue, green and red never change.
        const zo::image_rows out = zo::rows_of(four);
        EXPECT_EQ(pixel_at(out, r.x, r.y)[0], 0x99);
        EXPECT_EQ(pixel_at(out, r.x, r.y)[2], 0x33);
    }
}

// In vector code the same windows round to nearest: the hole's neighbour 141.81 gives 142 in an
// SSE2 column step (16 columns), and a radius-9 window of 255s gives 255 in AVX2 row blocks and
// column steps (254 and then 253 in scalar code). Rows 0..39 in one band have blocks at 0, 8, 16
// and 24; rows 0, 10 and 20 see only block rows in their column window.
TEST(blur_transparent_adjacent_rows, round_to_nearest_in_vector_code)
{
    band_count_option count(1);
    {
        simd_level_scope scope(zo::simd_level::sse2);
        s4_image image = value_image<s4_image>(16, 9, 4, [](int x, int y) { return x == 3 && y == 3 ? 0 : 255; });
        image.blur_transparent_adjacent(1);
        EXPECT_EQ(value_at(image, 2, 3), 142);
        EXPECT_EQ(value_at(image, 4, 4), 142);
    }
    if (!zo::simd_support::instance().avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    simd_level_scope scope(zo::simd_level::avx2);
    s4_image image = value_image<s4_image>(32, 40, 4, [](int, int) { return 255; });
    image.blur_transparent_adjacent(9);
    for (const int y : {0, 10, 20})
        EXPECT_EQ(value_at(image, 20, y), 255) << "row " << y;
}

TEST(blur_transparent_adjacent_rows, leave_transparent_pixels_bit_for_bit)
{
    s4_image image(20, 11);
    zo_test::fill_pattern(zo::rows_of(image), 9);
    const zo::image_rows rows = zo::rows_of(image);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 20; ++x)
            if ((x + y) % 3 == 0)
                pixel_at(rows, x, y)[3] = 0;
    const std::vector<unsigned char> before = get_pixel_bytes(image);
    image.blur_transparent_adjacent(2);
    const std::vector<unsigned char> after = get_pixel_bytes(image);
    for (std::size_t p = 0; p < before.size(); p += 4) {
        if (before[p + 3] == 0) {
            EXPECT_TRUE(std::equal(before.begin() + p, before.begin() + p + 4, after.begin() + p)) << "pixel " << p / 4;
        }
    }
}

} // namespace
