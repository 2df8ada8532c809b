/*
 * Compares the member blur with a direct, slow version of the same filter and fixes its behaviour
 * at the limits of its input. The typed test runs the four-byte record types over small sizes and
 * radii, with images narrower than the window among them. The plain tests cover results that can
 * be worked out by hand, the timer output, pixel sizes that are refused with an assertion, and a
 * radius above the limit, which leaves the image as it was. Because blur prints its timing to
 * standard output, the tests hold a capture object while they call it.
 */
#include "zo/filters/stack_blur.h"

#include "filter_test_bytes.h"
#include "support/image_assertion_text.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zo_test;

// The two passes of the tent filter written directly: floor(sum k(i) * v / (r + 1)^2), clamped.
std::vector<unsigned char> tent_blur(const std::vector<unsigned char>& in, int w, int h, int r)
{
    // The weights r + 1 - |i| add up to (r + 1)^2: radius 1 gives 1, 2, 1 and a divisor of 4. A
    // constant image therefore keeps its values exactly.
    const int weight = (r + 1) * (r + 1);
    std::vector<int> rows(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int i = -r; i <= r; ++i)
                    sum += (r + 1 - std::abs(i)) * in[(y * w + clamp_position(x + i, w)) * 4 + c];
                // The first pass is already rounded down before the second reads it. Keeping the
                // full sums and dividing once at the end could give other bytes.
                rows[(y * w + x) * 4 + c] = sum / weight;
            }
    std::vector<unsigned char> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int i = -r; i <= r; ++i)
                    sum += (r + 1 - std::abs(i)) * rows[(clamp_position(y + i, h) * w + x) * 4 + c];
                out[(y * w + x) * 4 + c] = static_cast<unsigned char>(sum / weight);
            }
    return out;
}

template <typename Record>
class stack_blur_stores : public ::testing::Test {};
using four_byte_records = ::testing::Types<s4_image, c_image, f_image>;
TYPED_TEST_SUITE(stack_blur_stores, four_byte_records);

TYPED_TEST(stack_blur_stores, equal_the_two_pass_tent_formula)
{
    const stdout_capture quiet;
    for (const int w : {1, 2, 3, 7, 20})
        for (const int h : {1, 2, 3, 9})
            for (const int r : {1, 2, 5, 17}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << ", radius " << r);
                const std::vector<unsigned char> in = mask_like_bytes(static_cast<std::size_t>(w) * h * 4, w * 5u + h * 3u + r);
                TypeParam image(w, h);
                set_pixel_bytes(image, in);
                image.blur(r);
                ASSERT_EQ(get_pixel_bytes(image), tent_blur(in, w, h, r));
            }
}

TEST(stack_blur, a_bright_pixel_spreads_a_constant_image_stays_and_radius_0_still_times)
{
    const stdout_capture out;
    s4_image row(3, 1);
    set_pixel_bytes(row, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0});
    row.blur(1);
    // Left: 0 + 2 * 0 + 255 = 255, over 4 is 63. Middle: 2 * 255 = 510, over 4 is 127. The column
    // pass sees the single row repeated and changes nothing.
    EXPECT_EQ(get_pixel_bytes(row), (std::vector<unsigned char>{63, 63, 63, 63, 127, 127, 127, 127, 63, 63, 63, 63}));

    s4_image constant(13, 6);
    constant.fill(zo::pixel<4, unsigned char>{{12, 200, 37, 99}});
    const std::vector<unsigned char> before = get_pixel_bytes(constant);
    for (const int r : {1, 4, 40}) {
        constant.blur(r);
        EXPECT_EQ(get_pixel_bytes(constant), before) << "radius " << r;
    }
    // The timer prints on every call, also when nothing is done.
    s4_image untouched(3, 1);
    const stdout_capture timing;
    untouched.blur(0);
    EXPECT_NE(timing.text().find("<- blur"), std::string::npos) << timing.text();
}

TEST(stack_blur, refuses_pixels_that_are_not_four_bytes_and_huge_radii)
{
    const stdout_capture quiet;
    s1_image one(4, 4);
    const std::string text = assertion_text([&] { one.blur(2); });
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // line number open.
    EXPECT_EQ(text.rfind("assert \"bytes_per_pixel()==4\" failed at ../zo_toolkit/zo/image_simple:", 0), 0u) << text;
    EXPECT_NE(text.find("in void zo::image_unified<Impl>::blur(int) [with Impl = zo::image_simple<1, unsigned char>]\n"),
              std::string::npos);
    zo::image_unified<zo::image_simple<3, unsigned char>> three(4, 4, true);
    EXPECT_NE(assertion_text([&] { three.blur(1); }), "");
    f_image rgb(4, 4);
    rgb.convert_to_bytes_per_pixel(3);
    EXPECT_NE(assertion_text([&] { rgb.blur(1); }), "");

    s4_image image(5, 5);
    zo_test::fill_pattern(zo::rows_of(image), 4);
    const std::vector<unsigned char> before = get_pixel_bytes(image);
    image.blur(zo::max_stack_blur_radius + 1);
    EXPECT_EQ(get_pixel_bytes(image), before);
}

} // namespace
