/*
 * Runs the column pass of the alpha blur four pixels at a time, with one running sum per column
 * for up to 128 columns. It reads the temporary and writes the image, and leaves the columns that
 * do not fill a group to the caller.
 */
#include "zo/filters/blur_transparent_adjacent_kernels_p.h"

#include <emmintrin.h>

namespace zo {
namespace filter_kernels {

void transparent_columns_bpp4_sse2(const plane& temporary, const plane& image, int radius, int t, float b,
                                   int x_begin, int x_end, int y1, int y2)
{
    constexpr int chunk = 128;   // pixels swept down the rows together
    // Aligned loads and stores need addresses that are multiples of 16; w is a multiple of 4, so
    // each step meets that.
    alignas(16) int sums[chunk];
    const int h = temporary.height;
    const __m128i tv = _mm_set1_epi32(t);
    const __m128 bv = _mm_set1_ps(b);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (int cx = x_begin; cx < x_end; cx += chunk) {
        const int w = min_int(chunk, x_end - cx);
        column_start_sums(temporary, cx * 4 + 3, 4, w, y1, radius, sums);
        for (int y = y1; y <= y2; ++y) {
            const unsigned char* in = plane_row(temporary, min_int(y + radius, h - 1)) + cx * 4;
            const unsigned char* leave = plane_row(temporary, max_int(y - radius, 0)) + cx * 4;
            const unsigned char* q_row = plane_row(temporary, y) + cx * 4;
            unsigned char* out = plane_row(image, y) + cx * 4;
            for (int j = 0; j < w; j += 4) {
                __m128i* sp = reinterpret_cast<__m128i*>(sums + j);
                const __m128i entering = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j * 4)), 24);
                const __m128i s = _mm_add_epi32(_mm_load_si128(sp), entering);
                const __m128i v = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(s, tv)), bv));
                // SSE2 has no 32-bit minimum or maximum, so the two saturating packs do the clamp:
                // 300 ends as 255 and -40 as 0.
                const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);   // 0..255
                // Widens the low four bytes back to one per 32-bit lane, then moves them into the
                // alpha position.
                const __m128i alpha = _mm_slli_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(packed, zero), zero), 24);
                const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q_row + j * 4));
                const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + j * 4));
                const __m128i transparent = _mm_cmpeq_epi32(_mm_srli_epi32(q, 24), zero);
                const __m128i updated = _mm_or_si128(_mm_and_si128(q, colour), alpha);
                // Stands in for a blend instruction, which SSE2 lacks: the old pixel where the
                // mask is all ones, the updated one elsewhere.
                const __m128i result = _mm_or_si128(_mm_and_si128(transparent, old), _mm_andnot_si128(transparent, updated));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * 4), result);
                const __m128i leaving = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + j * 4)), 24);
                // Stored for kept pixels too, since the rows below need the sum.
                _mm_store_si128(sp, _mm_sub_epi32(s, leaving));
            }
        }
    }
}

} // namespace filter_kernels
} // namespace zo
