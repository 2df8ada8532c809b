/*
 * Pins down how the shrink treats its arguments and which pixels it erodes. The member function is
 * tested first for the error it throws, then the two dispatchers for their assertion text, and
 * last the member again on small images with at most one zero pixel. The two levels differ at
 * radius 0: the member returns quietly there even for a pixel size it would otherwise refuse,
 * while the dispatchers assert all the same.
 */
#include "zo/filters/shrink_from_transparent.h"

#include "filter_test_bytes.h"
#include "support/image_assertion_text.h"

#include <QImage>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using namespace zo_test;

const char front_error[] = "ERROR: shrink_from_transparent currently only available for a bpp of 1.";

TEST(shrink_from_transparent_front, refuses_every_size_but_one_byte)
{
    s4_image s4(5, 5);
    EXPECT_EQ(thrown_text([&] { s4.shrink_from_transparent(1); }), front_error);
    EXPECT_EQ(thrown_text([&] { s4.shrink_from_transparent(0); }), "");
    c_image argb(5, 5);
    EXPECT_EQ(thrown_text([&] { argb.shrink_from_transparent(2); }), front_error);
    f_image four(5, 5);
    EXPECT_EQ(thrown_text([&] { four.shrink_from_transparent(2); }), front_error);
    // A one-byte crossbreed is left alone without a word.
    c_image grey(QImage(5, 5, QImage::Format_Grayscale8));
    grey.fill(zo::pixel_argb(0u));
    EXPECT_NO_THROW(grey.shrink_from_transparent(2));
}

TEST(shrink_from_transparent_dispatchers, assert_the_pixel_size_even_for_radius_0)
{
    f_image four(5, 5);
    const std::string text = assertion_text([&] { zo::shrink_from_transparent_bpp1(four, 0); });
    // regex_match must cover the whole text, final newline included; only the line number is left
    // open, as digits.
    EXPECT_TRUE(std::regex_match(
        text, std::regex("assert \"img\\.bytes_per_pixel\\(\\)==1\" failed at \\.\\./zo_toolkit/zo/image_simple:\\d+ in "
                         "void zo::shrink_from_transparent_bpp1\\(zo::image_unified<Impl>&, int\\) \\[with Impl = "
                         "zo::image_freeimage\\]\n")))
        << text;
    f_image grey(5, 5, 1);
    EXPECT_NE(assertion_text([&] { zo::shrink_from_transparent_bpp4(grey, 0); })
                  .find("in void zo::shrink_from_transparent_bpp4(zo::image_unified<Impl>&, int) [with Impl = "
                        "zo::image_freeimage]\n"),
              std::string::npos);
    c_image grey_c(QImage(4, 4, QImage::Format_Grayscale8));
    EXPECT_NE(assertion_text([&] { zo::shrink_from_transparent_bpp4(grey_c, 1); })
                  .find("[with Impl = zo::image_crossbreed]\n"),
              std::string::npos);
}

TEST(shrink_from_transparent_rows, erode_exactly_the_window_of_each_zero)
{
    struct row {
        const char* name;
        int w, h, radius, x0, y0;   // the single 0 pixel; x0 < 0 for none
    };
    // With the zero at (5, 4) and radius 2, columns 3 to 7 of rows 2 to 6 become 0, 25 pixels in
    // all. In the corner with radius 3 the window is cut to 4 x 4.
    for (const row& r : {row{"inside", 11, 9, 2, 5, 4}, row{"at the corner", 11, 9, 3, 0, 0},
                         row{"no zero", 6, 4, 3, -1, -1}, row{"radius beyond the image", 5, 3, 1000, 4, 2},
                         row{"one pixel high", 9, 1, 2, 3, 0}, row{"one pixel wide", 1, 9, 2, 0, 3}}) {
        SCOPED_TRACE(r.name);
        f_image image(r.w, r.h, 1);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(r.w) * r.h, 17);
        // Without this test the row with -1, -1 would index before the start of the vector.
        if (r.x0 >= 0)
            bytes[r.y0 * r.w + r.x0] = 0;
        set_pixel_bytes(image, bytes);
        image.shrink_from_transparent(r.radius);
        const std::vector<unsigned char> out = get_pixel_bytes(image);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                const bool eroded = r.x0 >= 0 && std::abs(x - r.x0) <= r.radius && std::abs(y - r.y0) <= r.radius;
                EXPECT_EQ(out[y * r.w + x], eroded ? 0 : 17) << "pixel (" << x << ", " << y << ")";
            }
    }
    // An image without columns has no window to search and must come through without an exception.
    s1_image empty(0, 3);
    EXPECT_NO_THROW(empty.shrink_from_transparent(2));
}

} // namespace
