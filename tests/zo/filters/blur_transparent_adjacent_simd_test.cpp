/*
 * Checks the SSE2 and AVX2 builds of the transparent-adjacent blur, byte for byte, against a
 * scalar model that runs a horizontal and then a vertical pass. The model also predicts which
 * pixels the vector code handles, since four-byte results are rounded to nearest there and
 * truncated elsewhere. One typed test runs over the image stores and picks their entry points
 * through a traits template. The band count set for the blur and the one given to the model must
 * agree, because the band split decides where vector code stops.
 */
#include "zo/filters/blur_transparent_adjacent.h"

#include "zo/core/simd_support.h"
#include "filter_test_bytes.h"
#include "support/image_band_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace zo_test;

// The transparent-adjacent blur written plainly: window sums, the family's formula, and the
// rounding each pixel gets from its build and band split.
struct model_case {
    int w, h, bpp, radius, bands;
    // Must match the count the blur runs with, as it moves the band edges and so the rounding.
    bool avx2;
};

// The choice shows in the result: 141.81 becomes 142 to nearest but 141 truncated. Window sums
// below the threshold give negative products, which end at 0.
int nearest_or_truncated(float product, bool nearest)
{
    const int v = nearest ? static_cast<int>(std::nearbyint(product)) : static_cast<int>(product);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Blocks of eight rows start at the band's first row, and the last start depends on the band's
// inclusive last row. Rows 0..39 give last_start 24, so rows 32..39 are scalar although eight
// would fit; rows 0..7 have no block at all.
bool row_in_avx2_block(const model_case& m, int y)
{
    if (!m.avx2 || m.bpp == 1)
        return false;
    const band b = band_of(y, m.h, m.bands);
    const int last_start = b.last / 8 * 8 - 8;
    if (b.first > last_start)
        return false;
    return y < b.first + ((last_start - b.first) / 8 + 1) * 8;
}

// Whole groups count from the band's first column, and the remainder is scalar: with 33 columns in
// one band, column 32 is truncated in both builds.
bool column_in_vector_part(const model_case& m, int x)
{
    const band b = band_of(x, m.w, m.bands);
    const int group = m.avx2 ? 32 : 16;
    return x < b.first + (b.last - b.first + 1) / group * group;
}

std::vector<unsigned char> model_blur(const model_case& m, const std::vector<unsigned char>& in)
{
    const int n = 2 * m.radius + 1;
    const int f = 255 * n;
    const float a = 255.0f / static_cast<float>(f);
    const float t = 0.5f * static_cast<float>(f);
    const float c = 255.0f / (static_cast<float>(f) - t);
    // f is odd, so this is half below t: at radius 1, f is 765, t is 382.5 and big_t is 382. Using
    // t for four-byte pixels would shift their results.
    const int big_t = static_cast<int>(0.5f * static_cast<float>(f));
    const float b = 255.0f / static_cast<float>(f - big_t);
    const int value_byte = m.bpp == 1 ? 0 : 3;
    auto at = [&](const std::vector<unsigned char>& img, int x, int y) -> unsigned char {
        return img[(static_cast<std::size_t>(y) * m.w + x) * m.bpp + value_byte];
    };
    auto set = [&](std::vector<unsigned char>& img, int x, int y, int v) {
        img[(static_cast<std::size_t>(y) * m.w + x) * m.bpp + value_byte] = static_cast<unsigned char>(v);
    };
    // Starting from a copy keeps the colour bytes and the transparent pixels.
    std::vector<unsigned char> tmp = in;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (at(in, x, y) == 0)
                continue;   // copied whole
            int s = 0;
            // Clamped positions repeat edge pixels, so n samples are summed even where the radius
            // exceeds the image. At radius 1, values 255, 255, 0 sum to 510, giving 170 for one
            // byte (a plain average) and 85 for four.
            for (int i = -m.radius; i <= m.radius; ++i)
                s += at(in, clamp_position(x + i, m.w), y);
            set(tmp, x, y,
                m.bpp == 1 ? nearest_or_truncated(static_cast<float>(s) * a, false)
                           : nearest_or_truncated(static_cast<float>(s - big_t) * b, row_in_avx2_block(m, y)));
        }
    // Copied from the input, not from tmp: a lone 255 among zeros at radius 1 drops to 0 in the
    // first four-byte pass, is skipped in the second and so keeps its 255.
    std::vector<unsigned char> out = in;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (at(tmp, x, y) == 0)
                continue;   // left as it came
            int s = 0;
            for (int i = -m.radius; i <= m.radius; ++i)
                s += at(tmp, x, clamp_position(y + i, m.h));
            const std::size_t p = (static_cast<std::size_t>(y) * m.w + x) * m.bpp;
            for (int k = 0; k < m.bpp; ++k)
                out[p + k] = tmp[p + k];
            set(out, x, y,
                m.bpp == 1 ? nearest_or_truncated((static_cast<float>(s) - t) * c, false)
                           : nearest_or_truncated(static_cast<float>(s - big_t) * b, column_in_vector_part(m, x)));
        }
    return out;
}

// The pixel size is part of the type because f_image is tested with both sizes.
template <typename Record, int Bpp>
struct store {
    using record = Record;
    static constexpr int bpp = Bpp;
};

// Left undefined, so a store without a specialization fails to compile.
template <typename S>
struct drivers;
template <>
struct drivers<store<s1_image, 1>> {
    static void sse2(s1_image& i, int r) { zo::blur_transparent_adjacent_bpp1_sse2_simple1(i, r); }
    static void avx2(s1_image& i, int r) { zo::blur_transparent_adjacent_bpp1_avx2_simple1(i, r); }
};
template <>
struct drivers<store<f_image, 1>> {
    static void sse2(f_image& i, int r) { zo::blur_transparent_adjacent_bpp1_sse2_freeimage(i, r); }
    static void avx2(f_image& i, int r) { zo::blur_transparent_adjacent_bpp1_avx2_freeimage(i, r); }
};
template <>
struct drivers<store<s4_image, 4>> {
    static void sse2(s4_image& i, int r) { zo::blur_transparent_adjacent_bpp4_sse2_simple4(i, r); }
    static void avx2(s4_image& i, int r) { zo::blur_transparent_adjacent_bpp4_avx2_simple4(i, r); }
};
template <>
struct drivers<store<c_image, 4>> {
    static void sse2(c_image& i, int r) { zo::blur_transparent_adjacent_bpp4_sse2_crossbreed(i, r); }
    static void avx2(c_image& i, int r) { zo::blur_transparent_adjacent_bpp4_avx2_crossbreed(i, r); }
};
template <>
struct drivers<store<f_image, 4>> {
    static void sse2(f_image& i, int r) { zo::blur_transparent_adjacent_bpp4_sse2_freeimage(i, r); }
    static void avx2(f_image& i, int r) { zo::blur_transparent_adjacent_bpp4_avx2_freeimage(i, r); }
};

template <typename S>
class transparent_blur_builds : public ::testing::Test {};
using stores = ::testing::Types<store<s1_image, 1>, store<f_image, 1>, store<s4_image, 4>, store<c_image, 4>,
                                store<f_image, 4>>;
TYPED_TEST_SUITE(transparent_blur_builds, stores);

TYPED_TEST(transparent_blur_builds, equal_their_model_for_every_split_of_bands_and_vectors)
{
    using record = typename TypeParam::record;
    constexpr int bpp = TypeParam::bpp;
    using d = drivers<TypeParam>;
    const bool has_avx2 = zo::simd_support::instance().avx2;
    for (const int bands : {1, 3, 8}) {
        band_count_option count(bands);
        // Widths lie on both sides of the 16 and 32 column groups.
        for (const int w : {1, 3, 15, 16, 17, 31, 32, 33, 100}) {
            // With one band, height 8 has no AVX2 row block and height 9 has one.
            for (const int h : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 40}) {
                const std::vector<unsigned char> in =
                    mask_like_bytes(static_cast<std::size_t>(w) * h * bpp, w * 17u + h * 3u + bands);
                for (const int radius : {1, 2, 3, 9, 18, 20, 30}) {
                    for (const bool avx2 : {false, true}) {
                        if (avx2 && !has_avx2)
                            continue;
                        SCOPED_TRACE(testing::Message() << w << " x " << h << ", radius " << radius << ", " << bands
                                                        << " bands, " << (avx2 ? "AVX2" : "SSE2"));
                        // The blur works in place, so each run needs a fresh image.
                        record image = make_filter_image<record>(w, h, bpp);
                        set_pixel_bytes(image, in);
                        (avx2 ? d::avx2 : d::sse2)(image, radius);
                        expect_same_image(model_blur({w, h, bpp, radius, bands, avx2}, in), get_pixel_bytes(image), w,
                                          bpp);
                        // Ends the test at the first differing case, whose trace names the size,
                        // radius, bands and build.
                        if (::testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

} // namespace
