/*
 * Turns a band of rows by mapping each destination pixel back to a source position and sampling
 * there. The entry function checks that the two images match, then hands the band to the AVX2
 * kernel or to the plain loop instantiated for the pixel size. Both build their rotation frame
 * from the full image size, not from the band, so separately processed bands join without seams.
 */
#include "zo/image/image_rotate.h"

#include "zo/core/assert.h"
#include "zo/core/simd_support.h"
#include "zo/image/image_rotate_avx2_p.h"
#include "zo/image/image_rotate_sampling_p.h"

#include <emmintrin.h>

#include <cstdint>

namespace zo {

namespace {

// The reference band function. Columns 0 .. 4 * ((W - 1) / 4) - 1 get their positions four at a
// time (SSE2 vectors of the same single-precision steps), the last 1 to 4 columns one at a time;
// the split does not change any result.
template <int N>
void rotate_rows_plain(const image_rows& source, const image_rows& destination, int top, int bottom, float angle_rad,
                       bool bilinear)
{
    const int width = destination.width;
    const rotation_frame f = make_rotation_frame(angle_rad, width, destination.height);
    // Width 8 gives 4 and width 9 gives 8, so at least one column is left for the single-pixel
    // call.
    const int group_end = 4 * ((width - 1) / 4);
    const __m128 c = _mm_set1_ps(f.c);
    const __m128 ns = _mm_set1_ps(f.ns);
    const __m128 cx = _mm_set1_ps(f.cx);
    const __m128 cy = _mm_set1_ps(f.cy);
    const __m128 step = _mm_set1_ps(4.0f);
    for (int y = top; y <= bottom; ++y) {
        unsigned char* out = destination.origin + y * destination.stride;
        const float dy = static_cast<float>(y) - f.cy;
        // Both row terms depend on y alone, so they are computed once per row.
        const __m128 a = _mm_set1_ps(f.s * dy);
        const __m128 b = _mm_set1_ps(dy * f.c);
        // Column numbers up to 2^24 are exact in single precision, so adding 4 repeatedly
        // accumulates no error.
        __m128 xs = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
        int x = 0;
        for (; x < group_end; x += 4, xs = _mm_add_ps(xs, step)) {
            const __m128 dx = _mm_sub_ps(xs, cx);
            alignas(16) float sx[4];
            alignas(16) float sy[4];
            // Keep this order of additions: regrouping could change the rounding and with it the
            // sampled pixel.
            _mm_store_ps(sx, _mm_add_ps(_mm_add_ps(_mm_mul_ps(c, dx), a), cx));
            _mm_store_ps(sy, _mm_add_ps(_mm_add_ps(_mm_mul_ps(ns, dx), b), cy));
            for (int i = 0; i < 4; ++i)
                sample_at<N>(source, sx[i], sy[i], bilinear, out + static_cast<std::ptrdiff_t>(x + i) * N);
        }
        // x continues where the groups stopped; the last column is passed inclusively.
        rotate_single_pixels<N>(source, out, y, x, width - 1, f, bilinear);
    }
}

} // namespace

float rotation_radians(float degrees)
{
    // For 90 degrees the quotient is exactly 0.5, and pi / 2 is rounded to single only once, at
    // the end.
    return static_cast<float>(static_cast<double>(degrees / 180.0f) * 3.141592653589793);
}

void rotate_band(const image_rows& source, const image_rows& destination, QRect band, float angle_rad, bool bilinear,
                 rotate_kernel kernel)
{
    // Empty bands and images leave before the assertions, so they need not match in size or
    // format.
    if (band.bottom() < band.top() || destination.is_empty() || source.is_empty())
        return;
    // The source stride is checked because the kernel finds a pixel as y * width + x, which leaves
    // no room for row padding.
    ZO_ASSERT(source.width == destination.width && source.height == destination.height
              && source.bytes_per_pixel == destination.bytes_per_pixel
              && source.stride == static_cast<std::ptrdiff_t>(source.width) * source.bytes_per_pixel);
    ZO_ASSERT(band.top() >= 0 && band.bottom() < destination.height);
    if (kernel == rotate_kernel::avx2) {
        ZO_ASSERT(simd_support::instance().avx2);
        // The kernel's gathers index the source's pixels with 32-bit integers.
        if (static_cast<std::int64_t>(source.width) * source.height <= std::int64_t(1) << 31) {
            // At the limit of 2^31 pixels the last index is 2^31 - 1, the largest a signed 32-bit
            // lane holds.
            rotate_band_avx2(source, destination, band.top(), band.bottom(), angle_rad, bilinear);
            return;
        }
    }
    // Reached for the plain kernel and for sources too large for the vector one; the size becomes
    // a template argument here.
    switch (destination.bytes_per_pixel) {
    case 1:
        rotate_rows_plain<1>(source, destination, band.top(), band.bottom(), angle_rad, bilinear);
        break;
    case 3:
        rotate_rows_plain<3>(source, destination, band.top(), band.bottom(), angle_rad, bilinear);
        break;
    case 4:
        rotate_rows_plain<4>(source, destination, band.top(), band.bottom(), angle_rad, bilinear);
        break;
    default:
        ZO_ASSERT(destination.bytes_per_pixel == 1 || destination.bytes_per_pixel == 3
                  || destination.bytes_per_pixel == 4);
    }
}

} // namespace zo
