/*
 * Erodes by sliding a window along rows, then columns, keeping for each line a running count of
 * the 0 bytes under it. The row pass turns image bytes into a mask; the column pass reads that
 * mask and clears image bytes in place. Both add the entering byte, test the count against 0, then
 * drop the leaving byte. The mask rows up to radius above and below a column band must be finished
 * before that band runs.
 */
#include "zo/filters/shrink_from_transparent_kernels_p.h"

#include <immintrin.h>

#include <cstring>

// Built with -mavx2 (never -mfma); every helper has internal linkage.

namespace zo {
namespace filter_kernels {

namespace {

inline int is_zero(unsigned char v)
{
    return v == 0 ? 1 : 0;
}

// 1 in each 32-bit lane whose byte of the eight at p is 0.
inline __m256i zero_flags(const unsigned char* p)
{
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    // A match is -1 in its lane; the logical shift keeps only the top bit, giving 1.
    return _mm256_srli_epi32(_mm256_cmpeq_epi32(v, _mm256_setzero_si256()), 31);
}

} // namespace

void shrink_rows_avx2(const plane& image, const plane& mask, int radius, int first_row, int block_count)
{
    const int w = image.width;
    for (int blk = 0; blk < block_count; ++blk) {
        const int y0 = first_row + blk * 8;
        const unsigned char* in[8];
        unsigned char* out[8];
        alignas(32) int start[8];
        for (int i = 0; i < 8; ++i) {
            in[i] = plane_row(image, y0 + i);
            out[i] = plane_row(mask, y0 + i);
            const unsigned char* row = in[i];
            // Leaves out offset +radius, which the loop adds at x = 0 before its first test.
            start[i] = clamped_window_sum(-radius, radius - 1, w, [row](int k) { return is_zero(row[k]); });
        }
        __m256i counts = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        const __m256i zero = _mm256_setzero_si256();
        alignas(32) int open[8];
        for (int x = 0; x < w; ++x) {
            // Clamping repeats the border byte, so a 0 there may count more than once. Radius 1 on
            // the row 5 7 0 gives counts 0, 1, 2 and mask 255, 0, 0.
            const int e = min_int(x + radius, w - 1);
            const __m256i entering = _mm256_setr_epi32(in[0][e], in[1][e], in[2][e], in[3][e], in[4][e], in[5][e],
                                                        in[6][e], in[7][e]);
            counts = _mm256_sub_epi32(counts, _mm256_cmpeq_epi32(entering, zero));   // -(-1) adds 1
            _mm256_store_si256(reinterpret_cast<__m256i*>(open), _mm256_cmpeq_epi32(counts, zero));
            for (int i = 0; i < 8; ++i)
                out[i][x] = static_cast<unsigned char>(open[i]);   // -1 -> 255, 0 -> 0
            // Uses the same clamp as the entering side, so every byte added is later removed
            // exactly as often.
            const int l = max_int(x - radius, 0);
            const __m256i leaving = _mm256_setr_epi32(in[0][l], in[1][l], in[2][l], in[3][l], in[4][l], in[5][l],
                                                       in[6][l], in[7][l]);
            counts = _mm256_add_epi32(counts, _mm256_cmpeq_epi32(leaving, zero));
        }
    }
}

void shrink_columns_avx2(const plane& mask, const plane& image, int radius, int x_begin, int x_end, int y1, int y2)
{
    constexpr int chunk = 256;
    alignas(32) int counts[chunk];
    const int h = mask.height;
    const __m256i zero = _mm256_setzero_si256();
    for (int cx = x_begin; cx < x_end; cx += chunk) {
        // Stays a multiple of 8 when the column range is one, as the loop over j needs: it has no
        // scalar tail.
        const int w = min_int(chunk, x_end - cx);
        // The counts must start one row short of the full window, since row y1 + radius is added
        // first.
        column_start_zero_counts(mask, cx, w, y1, radius, counts);
        for (int y = y1; y <= y2; ++y) {
            const unsigned char* in = plane_row(mask, min_int(y + radius, h - 1)) + cx;
            const unsigned char* leave = plane_row(mask, max_int(y - radius, 0)) + cx;
            unsigned char* out = plane_row(image, y) + cx;
            for (int j = 0; j < w; j += 8) {
                __m256i* cp = reinterpret_cast<__m256i*>(counts + j);
                const __m256i c = _mm256_add_epi32(_mm256_load_si256(cp), zero_flags(in + j));
                // Keep the image byte where the count is 0: a byte mask from the lanes' low bytes.
                const __m256i keep32 = _mm256_cmpeq_epi32(c, zero);
                const __m256i keep16 = _mm256_packs_epi32(keep32, keep32);
                const __m256i keep8 = _mm256_packs_epi16(keep16, keep16);
                // The packs work within each 128-bit half, so columns 0 to 3 land in element 0 and
                // columns 4 to 7 in element 4.
                const unsigned int lo = static_cast<unsigned int>(_mm256_extract_epi32(keep8, 0));
                const unsigned int hi = static_cast<unsigned int>(_mm256_extract_epi32(keep8, 4));
                // Counts 0 2 0 0 0 0 0 1 give lo 0xFFFF00FF and hi 0x00FFFFFF, clearing columns 1
                // and 7.
                unsigned long long keep = lo | (static_cast<unsigned long long>(hi) << 32);
                unsigned long long bytes;
                std::memcpy(&bytes, out + j, 8);
                bytes &= keep;
                std::memcpy(out + j, &bytes, 8);
                _mm256_store_si256(cp, _mm256_sub_epi32(c, zero_flags(leave + j)));
            }
        }
    }
}

} // namespace filter_kernels
} // namespace zo
