/*
 * Scales shadow bytes by a strength and lays shadow bytes onto four-byte pixels, 32 bytes of the
 * written image a step. Both functions widen bytes to 32-bit lanes, multiply in single precision,
 * round to nearest and narrow again. The aligned loads and stores fault on an address that isn't a
 * multiple of 32, and a count that isn't a multiple of the step would run past the end.
 */
#include "zo/filters/shadow_artificial_kernels_p.h"

#include <immintrin.h>

// Built with -mavx2 (never -mfma); nothing here is inline code of another header.

namespace zo {
namespace filter_kernels {

namespace {

// Rounds where the scalar code truncates: 3 at strength 0.5 is 1.5 and gives 2 here, not 1.
inline __m256i strengthen8(__m128i bytes8, __m256 strength, __m256 top)
{
    const __m256 p = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes8)), strength);
    // min keeps a NaN product (its second operand): it converts to INT_MIN and saturates to 0.
    return _mm256_cvtps_epi32(_mm256_min_ps(top, p));
}

} // namespace

void shadow_strength_blocks_avx2(unsigned char* first, long count, float strength)
{
    const __m256 s = _mm256_set1_ps(strength);
    const __m256 top = _mm256_set1_ps(255.0f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (long i = 0; i < count; i += 32) {
        __m256i* p = reinterpret_cast<__m256i*>(first + i);
        const __m256i v = _mm256_load_si256(p);
        const __m128i lo = _mm256_castsi256_si128(v);
        const __m128i hi = _mm256_extracti128_si256(v, 1);
        const __m256i r0 = strengthen8(lo, s, top);
        const __m256i r1 = strengthen8(_mm_srli_si128(lo, 8), s, top);
        const __m256i r2 = strengthen8(hi, s, top);
        const __m256i r3 = strengthen8(_mm_srli_si128(hi, 8), s, top);
        // The packs work within each 128-bit half, which leaves the groups of four values in the
        // order 0 2 4 6 1 3 5 7; the permutation puts them back in sequence.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(r0, r1), _mm256_packs_epi32(r2, r3));
        _mm256_store_si256(p, _mm256_permutevar8x32_epi32(packed, order));
    }
}

void shadow_apply_blocks_avx2(unsigned char* pixels, const unsigned char* shadow, long count)
{
    const __m256 k = _mm256_castsi256_ps(_mm256_set1_epi32(0x3B808081));   // 1/255 in single precision
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i top = _mm256_set1_epi32(255);
    for (long i = 0; i < count; i += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(pixels + i * 4);
        const __m256i px = _mm256_load_si256(p);
        const __m256i a = _mm256_srli_epi32(px, 24);
        const __m256i s = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shadow + i)));
        const __m256 scale = _mm256_mul_ps(_mm256_cvtepi32_ps(a), k);
        // The cap comes before the shift: 200 + 56 = 256 shifted by 24 would leave alpha 0.
        __m256i result = _mm256_slli_epi32(_mm256_min_epi32(_mm256_add_epi32(a, s), top), 24);
        for (int c = 0; c < 3; ++c) {
            const __m256i channel = _mm256_and_si256(_mm256_srli_epi32(px, 8 * c), byte);
            // The scale is at most 1, so no channel passes 255 and the OR can't spill into its
            // neighbour.
            const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(scale, _mm256_cvtepi32_ps(channel)));
            result = _mm256_or_si256(result, _mm256_slli_epi32(v, 8 * c));
        }
        _mm256_store_si256(p, result);
    }
}

} // namespace filter_kernels
} // namespace zo
