/*
 * Computes blurred alpha values eight at a time, for the column pass and for blocks of eight rows.
 * The column kernel keeps one running sum per column and moves eight neighbouring columns down
 * together. Along a row each sum depends on the one before, so the row kernel runs eight rows side
 * by side instead, one per lane. Both get their result from new_alpha, and both expect the caller
 * to pass sizes that leave no remainder.
 */
#include "zo/filters/blur_transparent_adjacent_kernels_p.h"

#include <immintrin.h>

#include <cstring>

// Built with -mavx2 (never -mfma); every helper has internal linkage.

namespace zo {
namespace filter_kernels {

namespace {

inline __m256i new_alpha(__m256i sums, __m256i t, __m256 b)
{
    const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(sums, t)), b));
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

inline unsigned int load_word(const unsigned char* p)
{
    unsigned int word;
    std::memcpy(&word, p, 4);
    return word;
}

} // namespace

void transparent_columns_bpp4_avx2(const plane& temporary, const plane& image, int radius, int t, float b,
                                   int x_begin, int x_end, int y1, int y2)
{
    constexpr int chunk = 128;
    // The aligned loads and stores below fault on an address that is not a multiple of 32. As
    // chunk and w are multiples of 8, each step stays aligned and inside the array.
    alignas(32) int sums[chunk];
    const int h = temporary.height;
    const __m256i tv = _mm256_set1_epi32(t);
    const __m256 bv = _mm256_set1_ps(b);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    for (int cx = x_begin; cx < x_end; cx += chunk) {
        const int w = min_int(chunk, x_end - cx);
        // Sums for row y1 without its lowest row, which the loop adds first.
        column_start_sums(temporary, cx * 4 + 3, 4, w, y1, radius, sums);
        for (int y = y1; y <= y2; ++y) {
            const unsigned char* in = plane_row(temporary, min_int(y + radius, h - 1)) + cx * 4;
            const unsigned char* leave = plane_row(temporary, max_int(y - radius, 0)) + cx * 4;
            const unsigned char* q_row = plane_row(temporary, y) + cx * 4;
            unsigned char* out = plane_row(image, y) + cx * 4;
            for (int j = 0; j < w; j += 8) {
                __m256i* sp = reinterpret_cast<__m256i*>(sums + j);
                // The logical shift by 24 drops the colours and leaves the alpha as a number from
                // 0 to 255 in each lane.
                const __m256i entering =
                    _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j * 4)), 24);
                const __m256i s = _mm256_add_epi32(_mm256_load_si256(sp), entering);
                const __m256i alpha = _mm256_slli_epi32(new_alpha(s, tv, bv), 24);
                const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q_row + j * 4));
                const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + j * 4));
                // Tests the temporary's alpha, not the image's; matching lanes become all ones,
                // which the byte-wise blend needs to take whole pixels.
                const __m256i transparent = _mm256_cmpeq_epi32(_mm256_srli_epi32(q, 24), zero);
                const __m256i updated = _mm256_or_si256(_mm256_and_si256(q, colour), alpha);
                // Eight pixels are written back at once, so those to be kept are stored again with
                // their old value.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * 4),
                                    _mm256_blendv_epi8(updated, old, transparent));
                const __m256i leaving =
                    _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(leave + j * 4)), 24);
                _mm256_store_si256(sp, _mm256_sub_epi32(s, leaving));
            }
        }
    }
}

// The caller makes sure that each block's eight rows lie in the band; nothing is checked here.
void transparent_row_bpp4_blocks_avx2(const plane& image, const plane& temporary, int radius, int t, float b,
                                      int first_row, int block_count)
{
    const int w = image.width;
    const __m256i tv = _mm256_set1_epi32(t);
    const __m256 bv = _mm256_set1_ps(b);
    for (int blk = 0; blk < block_count; ++blk) {
        const int y0 = first_row + blk * 8;
        const unsigned char* in[8];
        unsigned char* out[8];
        alignas(32) int start[8];
        for (int i = 0; i < 8; ++i) {
            in[i] = plane_row(image, y0 + i);
            out[i] = plane_row(temporary, y0 + i);
            const unsigned char* row = in[i];
            // Each row's sum starts one value short, as in the scalar code.
            start[i] = clamped_window_sum(-radius, radius - 1, w, [row](int k) { return row[k * 4 + 3]; });
        }
        __m256i sums = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        alignas(32) int alpha[8];
        for (int x = 0; x < w; ++x) {
            // The byte offset is the same for the eight rows, so the edge clamp is worked out once
            // per column.
            const int e = min_int(x + radius, w - 1) * 4 + 3;
            // setr puts its first argument in the lowest lane, which keeps lane i on row i, in
            // step with start and alpha.
            sums = _mm256_add_epi32(sums, _mm256_setr_epi32(in[0][e], in[1][e], in[2][e], in[3][e], in[4][e],
                                                            in[5][e], in[6][e], in[7][e]));
            _mm256_store_si256(reinterpret_cast<__m256i*>(alpha), new_alpha(sums, tv, bv));
            for (int i = 0; i < 8; ++i) {
                const unsigned int p = load_word(in[i] + x * 4);
                // The copied 0 alpha is what makes the column pass keep the image's pixel.
                const unsigned int value = (p >> 24) == 0 ? p : (p & 0x00FFFFFFu) | (static_cast<unsigned int>(alpha[i]) << 24);
                std::memcpy(out[i] + x * 4, &value, 4);
            }
            const int l = max_int(x - radius, 0) * 4 + 3;
            sums = _mm256_sub_epi32(sums, _mm256_setr_epi32(in[0][l], in[1][l], in[2][l], in[3][l], in[4][l],
                                                            in[5][l], in[6][l], in[7][l]));
        }
    }
}

} // namespace filter_kernels
} // namespace zo
