#include "zo/image/image_rotate.h"

#include "zo/core/simd_support.h"
#include "zo/io/image_freeimage.h"
#include "support/stream_capture.h"
#include "support/geometry_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

template <typename Record>
class rotate_kernels : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zo::simd_support::instance().avx2)
            GTEST_SKIP() << "the processor has no AVX2";
    }
};
using records = ::testing::Types<zo::image_unified<zo::image_simple<1, unsigned char>>,
                                 zo::image_unified<zo::image_simple<3, unsigned char>>,
                                 zo::image_unified<zo::image_simple<4, unsigned char>>,
                                 zo::image_unified<zo::image_crossbreed>,
                                 zo::image_unified<zo::image_freeimage>>;
TYPED_TEST_SUITE(rotate_kernels, records);

const float nan_angle = std::numeric_limits<float>::quiet_NaN();

// Compares the kernel's bytes with the plain band function's. The one difference the kernel may
// show: in its 8-pixel groups (columns below (width - 1) & ~7) a one-byte bilinear value exactly
// on a half rounds to even, where the plain path rounds it up.
void expect_same_bytes(const zo::image_rows& plain, const zo::image_rows& kernel, bool bilinear)
{
    const bool halves_may_differ = bilinear && plain.bytes_per_pixel == 1;
    const int group_end = (plain.width - 1) & ~7;
    int mismatches = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            for (int b = 0; b < plain.bytes_per_pixel; ++b) {
                const int p = zo_test::pixel_at(plain, x, y)[b];
                const int k = zo_test::pixel_at(kernel, x, y)[b];
                if (p == k)
                    continue;
                const bool half_to_even = halves_may_differ && x < group_end && k + 1 == p && k % 2 == 0;
                if (!half_to_even && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") byte " << b << ": plain " << p << ", kernel " << k;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TYPED_TEST(rotate_kernels, give_the_plain_band_functions_bytes_for_every_split_of_a_row)
{
    // Widths around the group of 8: no group (8), one group and one single pixel (9), one group and
    // 8 single pixels (16), and odd widths on both sides.
    for (const int width : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 40}) {
        for (const int height : {1, 4, 9}) {
            TypeParam source(width, height);
            zo_test::fill_pattern(zo::rows_of(source), width * 31u + height);
            for (const float degrees : {1.7f, -33.3f, 90.0f, 180.0f, 270.0f, 360.0f, 12345.6f, nan_angle}) {
                for (const bool bilinear : {false, true}) {
                    SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << degrees << " degrees, "
                                                    << (bilinear ? "bilinear" : "nearest"));
                    const float angle = zo::rotation_radians(degrees);
                    TypeParam plain(width, height);
                    TypeParam kernel(width, height);
                    zo::rotate_band(zo::rows_of(source), zo::rows_of(plain), source.rect(), angle,
                                    bilinear, zo::rotate_kernel::plain);
                    // In two bands, as the runner cuts it.
                    const int split = height / 2;
                    zo::rotate_image_rect(kernel, QRect(0, 0, width, split), angle, bilinear, source);
                    zo::rotate_image_rect(kernel, QRect(0, split, width, height - split), angle, bilinear, source);
                    expect_same_bytes(zo::rows_of(plain), zo::rows_of(kernel), bilinear);
                }
            }
        }
    }
}

TYPED_TEST(rotate_kernels, write_nothing_for_a_band_whose_bottom_is_above_its_top)
{
    TypeParam source(12, 5);
    zo_test::fill_pattern(zo::rows_of(source), 7);
    TypeParam destination(12, 5);
    zo_test::fill_with(zo::rows_of(destination), [](int, int) { return 77; });
    const QRect upside_down(QPoint(0, 3), QPoint(11, 2));
    zo::rotate_image_rect(destination, upside_down, 0.3f, true, source);
    zo::rotate_band(zo::rows_of(source), zo::rows_of(destination), upside_down, 0.3f, true,
                    zo::rotate_kernel::plain);
    for (const int v : zo_test::first_channel(zo::rows_of(destination)))
        ASSERT_EQ(v, 77);
}

TEST(rotate_kernel_indices, a_source_of_more_than_2_pow_31_pixels_is_read_where_it_lies)
{
    if (!zo::simd_support::instance().avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    // 46341 x 46341 one-byte pixels, just over 2^31: the block is reserved, and only its last row
    // is ever written or read. Its pixel indices leave int from column 41708 on.
    constexpr int side = 46341;
    std::unique_ptr<zo::image_simple<1, unsigned char>> source;
    try {
        source = std::make_unique<zo::image_simple<1, unsigned char>>(side, side);
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "this machine can't reserve 2 GiB";
    }
    const zo::image_rows in = zo::store_rows(*source);
    zo_test::fill_with(zo::image_rows{in.row(side - 1), in.stride, side, 1, 1}, [](int x, int) { return x % 251; });
    // The destination's rows all lie in one buffer: only the last one is written.
    std::vector<unsigned char> last_row(side);
    const zo::image_rows out{last_row.data(), 0, side, side, 1};
    for (const bool bilinear : {false, true}) {
        SCOPED_TRACE(bilinear ? "bilinear" : "nearest");
        std::fill(last_row.begin(), last_row.end(), 0);
        zo::rotate_band(in, out, QRect(0, side - 1, side, 1), 0.0f, bilinear, zo::rotate_kernel::avx2);
        for (const int x : {0, 41707, 41708, side - 1})
            EXPECT_EQ(last_row[static_cast<std::size_t>(x)], x % 251) << "column " << x;
    }
}

// The one place where the two paths differ shows which one ran. A 9 x 2 one-byte image turned
// by 90: row 1 samples position 4.5 between columns of 10 and 11 (equal rows), so v = 10.5. The
// plain path rounds it away from zero; the kernel's group (columns 0 .. 7) to even, its single
// column 8 away from zero.
TEST(rotated_paths, the_switch_forces_the_plain_path_and_the_probe_chooses_the_kernel)
{
    if (!zo::simd_support::instance().avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    zo_test::stdout_capture timing_lines;
    zo::image_unified<zo::image_simple<1, unsigned char>> source(9, 2);
    zo_test::fill_with(zo::rows_of(source), [](int x, int) { return 10 + (x & 1); });
    const auto row_1 = [](const zo::image_unified<zo::image_simple<1, unsigned char>>& image) {
        const std::vector<int> all = zo_test::first_channel(zo::rows_of(image));
        return std::vector<int>(all.begin() + 9, all.end());
    };
    {
        const zo_test::simd_level_scope scope(zo::simd_level::plain);
        EXPECT_EQ(row_1(source.rotated(90.0f, true)), (std::vector<int>{11, 11, 11, 11, 11, 11, 11, 11, 11}));
    }
    {
        const zo_test::simd_level_scope scope(zo::simd_level::avx2);
        EXPECT_EQ(row_1(source.rotated(90.0f, true)), (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 10, 11}));
    }
}

} // namespace
