/*
 * Blurs along rows or columns with AVX2 by sliding integer window sums over src and writing the
 * scaled, rounded means to dst. The row passes hold the sums of several rows in one register and
 * walk along x; the column pass holds one sum per byte and walks down y. Each step adds the
 * entering value, writes the mean, then subtracts the leaving value, so a step costs the same at
 * any radius. A pass can't run in place, since leaving values are read from src after the output
 * at their position was stored.
 */
#include "zo/filters/box_blur_kernels_p.h"

#include <immintrin.h>

#include <cstring>

// Built with -mavx2 (never -mfma): the helpers here and those of filter_kernels_p.h have internal
// linkage, so nothing compiled for AVX2 can stand in for code of the SSE2 build.

namespace zo {
namespace filter_kernels {

namespace {

// The conversion rounds by the current MXCSR mode, by default to nearest with ties to even. With
// radius 1 a sum of 5 gives about 1.67 and so 2, where truncation would give 1. Sums above 2^24
// may lose low bits on the way to float.
inline __m256i nearest(__m256i sums, __m256 scale)
{
    return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sums), scale));
}

// Loads exactly eight bytes, at any alignment, and zero-extends them to eight 32-bit lanes.
inline __m256i widen8(const unsigned char* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The four channel values of the pixels at p0 and p1 as eight 32-bit lanes, p0's in the low half.
inline __m256i widen_two_pixels(const unsigned char* p0, const unsigned char* p1)
{
    int word0;
    int word1;
    // Copying just four bytes keeps the last pixel of a row from reading past its end.
    std::memcpy(&word0, p0, 4);
    std::memcpy(&word1, p1, 4);
    return _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_cvtsi32_si128(word0), _mm_cvtsi32_si128(word1)));
}

} // namespace

void box_row_bpp4_pairs_avx2(const plane& src, const plane& dst, int radius, float scale, int first_row,
                             int pair_count)
{
    const int w = src.width;
    const __m256 s = _mm256_set1_ps(scale);
    const __m256i zero = _mm256_setzero_si256();
    for (int pair = 0; pair < pair_count; ++pair) {
        const int y = first_row + pair * 2;
        const unsigned char* in0 = plane_row(src, y);
        const unsigned char* in1 = plane_row(src, y + 1);
        unsigned char* out0 = plane_row(dst, y);
        unsigned char* out1 = plane_row(dst, y + 1);
        alignas(32) int start[8];
        for (int c = 0; c < 4; ++c) {
            // The start window stops at radius - 1 because the loop adds x + radius before the
            // first mean. With radius 2 it covers positions -2 to 1, the first two clamped to
            // pixel 0, and x = 0 then adds pixel 2.
            start[c] = clamped_window_sum(-radius, radius - 1, w, [in0, c](int k) { return in0[k * 4 + c]; });
            start[4 + c] = clamped_window_sum(-radius, radius - 1, w, [in1, c](int k) { return in1[k * 4 + c]; });
        }
        __m256i sums = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        for (int x = 0; x < w; ++x) {
            const int enter = min_int(x + radius, w - 1) * 4;
            sums = _mm256_add_epi32(sums, widen_two_pixels(in0 + enter, in1 + enter));
            const __m256i v = nearest(sums, s);
            // packs and packus work per half: each half's first four bytes are its pixel.
            const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v, v), zero);
            const int word0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
            const int word1 = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
            std::memcpy(out0 + x * 4, &word0, 4);
            std::memcpy(out1 + x * 4, &word1, 4);
            // Clamped like the start window, so the copies of pixel 0 counted there come off
            // again: with radius 2, the steps x = 0, 1 and 2 each subtract it once.
            const int leave = max_int(x - radius, 0) * 4;
            sums = _mm256_sub_epi32(sums, widen_two_pixels(in0 + leave, in1 + leave));
        }
    }
}

void box_columns_nearest_avx2(const plane& src, const plane& dst, int radius, float scale, int byte_begin,
                              int byte_end, int y1, int y2)
{
    // A multiple of 32, so a last chunk cut short by byte_end still splits into whole 32-byte
    // steps.
    constexpr int chunk = 512;
    alignas(32) int sums[chunk];
    const int h = src.height;
    const __m256 s = _mm256_set1_ps(scale);
    // packs and packus work per 128-bit lane; this puts the four 4-byte groups back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int cb = byte_begin; cb < byte_end; cb += chunk) {
        const int w = min_int(chunk, byte_end - cb);
        // The first step adds row y1 + radius, so the sums must start with the clamped rows y1 -
        // radius to y1 + radius - 1.
        column_start_sums(src, cb, 1, w, y1, radius, sums);
        for (int y = y1; y <= y2; ++y) {
            const unsigned char* in = plane_row(src, min_int(y + radius, h - 1)) + cb;
            const unsigned char* leave = plane_row(src, max_int(y - radius, 0)) + cb;
            unsigned char* out = plane_row(dst, y) + cb;
            for (int j = 0; j < w; j += 32) {
                __m256i* sp = reinterpret_cast<__m256i*>(sums + j);
                __m256i s0 = _mm256_add_epi32(_mm256_load_si256(sp), widen8(in + j));
                __m256i s1 = _mm256_add_epi32(_mm256_load_si256(sp + 1), widen8(in + j + 8));
                __m256i s2 = _mm256_add_epi32(_mm256_load_si256(sp + 2), widen8(in + j + 16));
                __m256i s3 = _mm256_add_epi32(_mm256_load_si256(sp + 3), widen8(in + j + 24));
                const __m256i r01 = _mm256_packs_epi32(nearest(s0, s), nearest(s1, s));
                const __m256i r23 = _mm256_packs_epi32(nearest(s2, s), nearest(s3, s));
                // Before the permute the groups hold bytes 0-3, 8-11, 16-19, 24-27, then 4-7,
                // 12-15, 20-23, 28-31.
                const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(r01, r23), order);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), bytes);
                _mm256_store_si256(sp, _mm256_sub_epi32(s0, widen8(leave + j)));
                _mm256_store_si256(sp + 1, _mm256_sub_epi32(s1, widen8(leave + j + 8)));
                _mm256_store_si256(sp + 2, _mm256_sub_epi32(s2, widen8(leave + j + 16)));
                _mm256_store_si256(sp + 3, _mm256_sub_epi32(s3, widen8(leave + j + 24)));
            }
        }
    }
}

void box_row_bpp1_blocks_avx2(const plane& src, const plane& dst, int radius, float scale, int first_row,
                              int block_count)
{
    const int w = src.width;
    const __m256 s = _mm256_set1_ps(scale);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    for (int b = 0; b < block_count; ++b) {
        const int y0 = first_row + b * 8;
        const unsigned char* in[8];
        unsigned char* out[8];
        alignas(32) int start[8];
        for (int i = 0; i < 8; ++i) {
            in[i] = plane_row(src, y0 + i);
            out[i] = plane_row(dst, y0 + i);
            const unsigned char* row = in[i];
            start[i] = clamped_window_sum(-radius, radius - 1, w, [row](int k) { return row[k]; });
        }
        __m256i sums = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        alignas(32) int result[8];
        for (int x = 0; x < w; ++x) {
            const int e = min_int(x + radius, w - 1);
            // Lane i belongs to row i, the same order as in start and in the store to out.
            sums = _mm256_add_epi32(sums, _mm256_setr_epi32(in[0][e], in[1][e], in[2][e], in[3][e], in[4][e],
                                                            in[5][e], in[6][e], in[7][e]));
            // The cast below keeps only the low eight bits, so 256 would turn into 0; the other
            // passes get this limit from packus.
            const __m256i v = _mm256_min_epi32(_mm256_max_epi32(nearest(sums, s), zero), top);
            _mm256_store_si256(reinterpret_cast<__m256i*>(result), v);
            for (int i = 0; i < 8; ++i)
                out[i][x] = static_cast<unsigned char>(result[i]);
            const int l = max_int(x - radius, 0);
            sums = _mm256_sub_epi32(sums, _mm256_setr_epi32(in[0][l], in[1][l], in[2][l], in[3][l], in[4][l],
                                                            in[5][l], in[6][l], in[7][l]));
        }
    }
}

} // namespace filter_kernels
} // namespace zo
