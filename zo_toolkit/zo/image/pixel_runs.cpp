/*
 * Writes runs of identical pixels and sums colour channels over raw pixel memory, in 16-byte steps
 * where it can. fill_run picks the writer by pixel size, and each writer leaves memory untouched
 * when the count is zero or negative. Loads and stores are unaligned and no state is kept between
 * calls, so runs that don't overlap can be filled from several threads at once.
 */
#include "zo/image/pixel_runs.h"

#include <emmintrin.h>

#include <cstring>

namespace zo {

void fill_run_bpp1(unsigned char* first, std::int64_t count, unsigned char value)
{
    if (count > 0)
        std::memset(first, value, static_cast<std::size_t>(count));
}

void fill_run_bpp3(unsigned char* first, std::int64_t count, const unsigned char (&value)[3])
{
    if (count <= 0)
        return;
    // Three equal bytes make the run uniform, so grey needs no per-pixel loop.
    if (value[0] == value[1] && value[1] == value[2]) {
        std::memset(first, value[0], static_cast<std::size_t>(count) * 3);
        return;
    }
    for (std::int64_t i = 0; i < count; ++i, first += 3)
        std::memcpy(first, value, 3);
}

void fill_run_bpp4(unsigned char* first, std::int64_t count, std::uint32_t value)
{
    if (count <= 0)
        return;
    // A word of four equal bytes (0, 0xFFFFFFFF) is a byte fill: memset is the fastest writer the
    // C library has.
    if (value == (value & 0xFFu) * 0x01010101u) {
        std::memset(first, static_cast<int>(value & 0xFFu), static_cast<std::size_t>(count) * 4);
        return;
    }
    const __m128i word4 = _mm_set1_epi32(static_cast<int>(value));
    unsigned char* const end = first + count * 4;
    unsigned char* p = first;
    // Each loop takes what the wider one before it left: 21 pixels are 84 bytes, written as one
    // block of 64, one of 16 and a single 4-byte pixel. Testing the remaining distance keeps a
    // wide store from passing the end.
    for (; end - p >= 64; p += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), word4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), word4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), word4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), word4);
    }
    for (; end - p >= 16; p += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), word4);
    for (; p < end; p += 4)
        std::memcpy(p, &value, 4);
}

void fill_run(unsigned char* first, std::int64_t count, const unsigned char* value, int bytes_per_pixel)
{
    switch (bytes_per_pixel) {
    case 1:
        fill_run_bpp1(first, count, value[0]);
        break;
    case 3: {
        const unsigned char triple[3] = {value[0], value[1], value[2]};
        fill_run_bpp3(first, count, triple);
        break;
    }
    // Every size other than 1 and 3 lands here and reads four bytes at value; memcpy is used
    // because value may be unaligned.
    default: {
        std::uint32_t word;
        std::memcpy(&word, value, 4);
        fill_run_bpp4(first, count, word);
        break;
    }
    }
}

bgr_sums sum_bgr_bpp4(const unsigned char* first, const unsigned char* end)
{
    // _mm_sad_epu8 against zero adds the eight bytes of each half into a 64-bit lane; masking all
    // but one channel's byte of every pixel leaves that channel's sum of two pixels per lane.
    const __m128i zero = _mm_setzero_si128();
    // Keeps the lowest byte of each pixel; the shifts by 8 and 16 bring bytes 1 and 2 down to it.
    // Two pixels with byte 0 of 200 and 100 add 300 to their lane.
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    __m128i sum_b = zero;
    __m128i sum_g = zero;
    __m128i sum_r = zero;
    const unsigned char* p = first;
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        sum_b = _mm_add_epi64(sum_b, _mm_sad_epu8(_mm_and_si128(v, low_byte), zero));
        sum_g = _mm_add_epi64(sum_g, _mm_sad_epu8(_mm_and_si128(_mm_srli_epi32(v, 8), low_byte), zero));
        sum_r = _mm_add_epi64(sum_r, _mm_sad_epu8(_mm_and_si128(_mm_srli_epi32(v, 16), low_byte), zero));
    }
    auto lanes = [](__m128i s) {
        std::uint64_t lane[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), s);
        return lane[0] + lane[1];
    };
    bgr_sums sums;
    sums.b = lanes(sum_b);
    sums.g = lanes(sum_g);
    sums.r = lanes(sum_r);
    // At most three whole pixels remain here.
    for (; end - p >= 4; p += 4) {
        sums.b += p[0];
        sums.g += p[1];
        sums.r += p[2];
    }
    return sums;
}

} // namespace zo
