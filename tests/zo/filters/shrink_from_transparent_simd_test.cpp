/*
 * Checks the vectorised shrink routines byte for byte against a slow reference written straight
 * from the definition. The one-byte part builds a pseudo-random mask, works out the wanted result
 * once per radius, then runs the SSE2 and the AVX2 build on a fresh image through a small traits
 * struct that maps a record type to its two functions. The four-byte part has no reference of its
 * own and compares two library calls on the same input. Both parts ask for AVX2 support at run
 * time and skip that build without it.
 */
#include "zo/filters/blur_transparent_adjacent.h"
#include "zo/filters/shrink_from_transparent.h"

#include "zo/core/simd_support.h"
#include "filter_test_bytes.h"
#include "support/image_band_count.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace zo_test;

// The shrink by its definition: a pixel becomes 0 when its window, cut at the border, holds a 0.
std::vector<unsigned char> brute_force_shrink(const std::vector<unsigned char>& in, int w, int h, int radius)
{
    std::vector<unsigned char> out = in;
    // Zeros are looked up in the input and written to the copy, so a pixel cleared here cannot
    // erode its neighbours in turn. The break leaves only the loop over u; the test of out in the
    // loop over v ends the search after a hit, and skips it altogether for a pixel that is 0 from
    // the start.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int v = y - radius; v <= y + radius && out[y * w + x] != 0; ++v)
                for (int u = x - radius; u <= x + radius; ++u)
                    if (u >= 0 && u < w && v >= 0 && v < h && in[v * w + u] == 0) {
                        out[y * w + x] = 0;
                        break;
                    }
    return out;
}

// Mostly opaque grey values with sparse zeros, so that windows both do and don't erode.
std::vector<unsigned char> sparse_mask(int w, int h, std::uint32_t seed)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h);
    std::uint32_t state = seed * 2654435761u + 3u;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        // About 12 in 256 pixels become 0. The others get 1 plus a remainder of at most 254, thus
        // 1 to 255, and never an accidental 0.
        b = (state >> 24) < 12 ? 0 : static_cast<unsigned char>(1 + (state >> 16) % 255);
    }
    return bytes;
}

template <typename Record>
struct shrink_drivers;
template <>
struct shrink_drivers<s1_image> {
    static void sse2(s1_image& i, int r) { zo::shrink_from_transparent_bpp1_sse2_simple1(i, r); }
    static void avx2(s1_image& i, int r) { zo::shrink_from_transparent_bpp1_avx2_simple1(i, r); }
};
template <>
struct shrink_drivers<f_image> {
    static void sse2(f_image& i, int r) { zo::shrink_from_transparent_bpp1_sse2_freeimage(i, r); }
    static void avx2(f_image& i, int r) { zo::shrink_from_transparent_bpp1_avx2_freeimage(i, r); }
};

template <typename Record>
class shrink_builds : public ::testing::Test {};
using one_byte_records = ::testing::Types<s1_image, f_image>;
TYPED_TEST_SUITE(shrink_builds, one_byte_records);

TYPED_TEST(shrink_builds, equal_the_window_test_for_every_size_radius_and_band_count)
{
    using d = shrink_drivers<TypeParam>;
    const bool has_avx2 = zo::simd_support::instance().avx2;
    for (const int bands : {1, 3, 8}) {
        band_count_option count(bands);
        for (const int w : {1, 7, 8, 9, 15, 16, 17, 33}) {
            for (const int h : {1, 7, 8, 9, 16, 17, 33}) {
                const std::vector<unsigned char> in = sparse_mask(w, h, w * 7u + h + bands * 1000u);
                // Radius 40 reaches past the largest side, 33, so one zero anywhere must clear the
                // whole image.
                for (const int radius : {1, 2, 5, 40}) {
                    const std::vector<unsigned char> want = brute_force_shrink(in, w, h, radius);
                    for (const bool avx2 : {false, true}) {
                        if (avx2 && !has_avx2)
                            continue;
                        SCOPED_TRACE(testing::Message() << w << " x " << h << ", radius " << radius << ", " << bands
                                                        << " bands, " << (avx2 ? "AVX2" : "SSE2"));
                        // The shrink works in place, so each build needs an image filled anew from
                        // the input.
                        TypeParam image = make_filter_image<TypeParam>(w, h, 1);
                        set_pixel_bytes(image, in);
                        (avx2 ? d::avx2 : d::sse2)(image, radius);
                        expect_same_image(want, get_pixel_bytes(image), w, 1);
                        if (::testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

// The four-byte family is the four-byte transparent-adjacent blur under another name.
TEST(shrink_four_bytes, computes_the_transparent_adjacent_blur)
{
    const bool has_avx2 = zo::simd_support::instance().avx2;
    band_count_option count(3);
    const int w = 45;
    const int h = 30;
    const std::vector<unsigned char> in = mask_like_bytes(static_cast<std::size_t>(w) * h * 4, 5);
    for (const bool avx2 : {false, true}) {
        if (avx2 && !has_avx2)
            continue;
        SCOPED_TRACE(avx2 ? "AVX2" : "SSE2");
        c_image shrunk(w, h);
        c_image blurred(w, h);
        set_pixel_bytes(shrunk, in);
        set_pixel_bytes(blurred, in);
        if (avx2) {
            zo::shrink_from_transparent_bpp4_avx2_crossbreed(shrunk, 4);
            zo::blur_transparent_adjacent_bpp4_avx2_crossbreed(blurred, 4);
        } else {
            zo::shrink_from_transparent_bpp4_sse2_crossbreed(shrunk, 4);
            zo::blur_transparent_adjacent_bpp4_sse2_crossbreed(blurred, 4);
        }
        EXPECT_EQ(get_pixel_bytes(shrunk), get_pixel_bytes(blurred));
        // Two calls that both did nothing would pass the comparison above; this line rules that
        // out.
        EXPECT_NE(get_pixel_bytes(shrunk), in);
    }
}

} // namespace
