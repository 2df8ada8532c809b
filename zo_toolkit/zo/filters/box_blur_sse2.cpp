/*
 * Does the four-byte row pass and the column pass of the blur with SSE2, sliding integer window
 * sums over src and storing their rounded means in dst. The row pass carries one pixel's four
 * channel sums along x, the column pass a buffer of byte sums down y. Both rebuild their sums from
 * src at the start of a row or chunk, so a band needs no result of another band.
 */
#include "zo/filters/box_blur_kernels_p.h"

#include <emmintrin.h>

#include <cstring>

namespace zo {
namespace filter_kernels {

namespace {

// The four channel values of the pixel at p as four 32-bit lanes.
inline __m128i widen_pixel(const unsigned char* p)
{
    int word;
    std::memcpy(&word, p, 4);
    // Interleaving with zero twice widens bytes to 16 and then 32 bits, as SSE2 has no single
    // instruction for it.
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}

inline __m128i nearest(__m128i sums, __m128 scale)
{
    return _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sums), scale));
}

} // namespace

void box_row_bpp4_nearest_sse2(const plane& src, const plane& dst, int radius, float scale, int y1, int y2)
{
    const int w = src.width;
    const __m128 s = _mm_set1_ps(scale);
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* in = plane_row(src, y);
        unsigned char* out = plane_row(dst, y);
        // Positions -radius to radius - 1; the loop adds the last one. For a channel 10, 20, 30
        // and radius 1 the start is 10 + 10 = 20. The sums at the three means are 40, 60 and 80,
        // giving 13, 20 and 27.
        int start[4];
        for (int c = 0; c < 4; ++c)
            start[c] = clamped_window_sum(-radius, radius - 1, w, [in, c](int k) { return in[k * 4 + c]; });
        __m128i sums = _mm_setr_epi32(start[0], start[1], start[2], start[3]);
        for (int x = 0; x < w; ++x) {
            sums = _mm_add_epi32(sums, widen_pixel(in + min_int(x + radius, w - 1) * 4));
            const __m128i v = nearest(sums, s);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
            const int word = _mm_cvtsi128_si32(bytes);
            std::memcpy(out + x * 4, &word, 4);
            sums = _mm_sub_epi32(sums, widen_pixel(in + max_int(x - radius, 0) * 4));
        }
    }
}

void box_columns_nearest_sse2(const plane& src, const plane& dst, int radius, float scale, int byte_begin,
                              int byte_end, int y1, int y2)
{
    // The columns go in chunks, each swept down all rows with its sums in this buffer: a chunk's
    // rows stay in the cache between entering and leaving the window.
    constexpr int chunk = 512;
    // The aligned loads and stores below need this alignment.
    alignas(16) int sums[chunk];
    const int h = src.height;
    const __m128 s = _mm_set1_ps(scale);
    const __m128i zero = _mm_setzero_si128();
    for (int cb = byte_begin; cb < byte_end; cb += chunk) {
        const int w = min_int(chunk, byte_end - cb);
        column_start_sums(src, cb, 1, w, y1, radius, sums);
        for (int y = y1; y <= y2; ++y) {
            const unsigned char* in = plane_row(src, min_int(y + radius, h - 1)) + cb;
            const unsigned char* leave = plane_row(src, max_int(y - radius, 0)) + cb;
            unsigned char* out = plane_row(dst, y) + cb;
            // Each step writes 16 whole bytes, so a byte count that isn't a multiple of 16 would
            // run past byte_end.
            for (int j = 0; j < w; j += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
                const __m128i lo = _mm_unpacklo_epi8(v, zero);
                const __m128i hi = _mm_unpackhi_epi8(v, zero);
                __m128i* sp = reinterpret_cast<__m128i*>(sums + j);
                __m128i s0 = _mm_add_epi32(_mm_load_si128(sp), _mm_unpacklo_epi16(lo, zero));
                __m128i s1 = _mm_add_epi32(_mm_load_si128(sp + 1), _mm_unpackhi_epi16(lo, zero));
                __m128i s2 = _mm_add_epi32(_mm_load_si128(sp + 2), _mm_unpacklo_epi16(hi, zero));
                __m128i s3 = _mm_add_epi32(_mm_load_si128(sp + 3), _mm_unpackhi_epi16(hi, zero));
                // With 128-bit registers both packs keep the byte order, so no reordering is
                // needed.
                const __m128i r01 = _mm_packs_epi32(nearest(s0, s), nearest(s1, s));
                const __m128i r23 = _mm_packs_epi32(nearest(s2, s), nearest(s3, s));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(r01, r23));
                const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + j));
                const __m128i llo = _mm_unpacklo_epi8(l, zero);
                const __m128i lhi = _mm_unpackhi_epi8(l, zero);
                // Only now does the leaving row come off, after the mean was taken from the full
                // window; the stored sums then lack just the row that the next y adds.
                _mm_store_si128(sp, _mm_sub_epi32(s0, _mm_unpacklo_epi16(llo, zero)));
                _mm_store_si128(sp + 1, _mm_sub_epi32(s1, _mm_unpackhi_epi16(llo, zero)));
                _mm_store_si128(sp + 2, _mm_sub_epi32(s2, _mm_unpacklo_epi16(lhi, zero)));
                _mm_store_si128(sp + 3, _mm_sub_epi32(s3, _mm_unpackhi_epi16(lhi, zero)));
            }
        }
    }
}

} // namespace filter_kernels
} // namespace zo
