/*
 * Converts between four-byte pixels and one-byte planes over an inclusive range of rows. Packing
 * interleaves red and an optional green plane under a fixed opaque alpha; unpacking extracts the
 * two channels again or copies one-byte rows. The four-byte loops take 16 pixels per step with
 * SSE2, then finish each row with scalar code that yields the same bytes. No state is kept between
 * calls.
 */
#include "zo/image/image_pack.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace zo {

void pack_rows(const image_rows& packed, const image_rows& red, const image_rows& green, int top, int bottom)
{
    const int width = packed.width;
    const bool has_green = !green.is_empty();
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    for (int y = top; y <= bottom; ++y) {
        unsigned char* const out = packed.row(y);
        const unsigned char* const r = red.row(y);
        // An empty green plane has no row to point at, so g stays null and both loops below use 0
        // for that channel.
        const unsigned char* const g = has_green ? green.row(y) : nullptr;
        int x = 0;
        // 16 pixels at a time: bytes (0, g, r, 0xFF) interleaved from the two planes.
        for (; x + 16 <= width; x += 16) {
            const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
            const __m128i gv = g ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x)) : zero;
            const __m128i bg_lo = _mm_unpacklo_epi8(zero, gv);
            const __m128i bg_hi = _mm_unpackhi_epi8(zero, gv);
            const __m128i ra_lo = _mm_unpacklo_epi8(rv, opaque);
            const __m128i ra_hi = _mm_unpackhi_epi8(rv, opaque);
            __m128i* const o = reinterpret_cast<__m128i*>(out + 4 * x);
            // Joining the (0, g) and (r, 0xFF) pairs gives whole pixels; the four stores hold
            // pixels 0 to 3, 4 to 7, 8 to 11 and 12 to 15.
            _mm_storeu_si128(o, _mm_unpacklo_epi16(bg_lo, ra_lo));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bg_lo, ra_lo));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bg_hi, ra_hi));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bg_hi, ra_hi));
        }
        for (; x < width; ++x) {
            // The low byte is stored first: r = 0x12 and g = 0x34 make 0xFF123400, in memory 00 34
            // 12 FF.
            const std::uint32_t word = 0xFF000000u | static_cast<std::uint32_t>(r[x]) << 16
                | (g ? static_cast<std::uint32_t>(g[x]) << 8 : 0u);
            std::memcpy(out + 4 * x, &word, 4);
        }
    }
}

// Both planes are written unconditionally, so green must have rows here, unlike in pack_rows.
void unpack_rows_bpp4(const image_rows& image, const image_rows& red, const image_rows& green, int top, int bottom)
{
    const int width = image.width;
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* const in = image.row(y);
        unsigned char* const r = red.row(y);
        unsigned char* const g = green.row(y);
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i* const p = reinterpret_cast<const __m128i*>(in + 4 * x);
            __m128i words[4];
            for (int i = 0; i < 4; ++i)
                words[i] = _mm_loadu_si128(p + i);
            auto channel = [&](int shift) {
                __m128i c[4];
                for (int i = 0; i < 4; ++i)
                    c[i] = _mm_and_si128(_mm_srli_epi32(words[i], shift), low_byte);
                // The mask leaves values of 0 to 255, so neither saturating pack changes them, and
                // the 16 results stay in pixel order.
                return _mm_packus_epi16(_mm_packs_epi32(c[0], c[1]), _mm_packs_epi32(c[2], c[3]));
            };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), channel(16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), channel(8));
        }
        for (; x < width; ++x) {
            r[x] = in[4 * x + 2];
            g[x] = in[4 * x + 1];
        }
    }
}

void unpack_rows_bpp1(const image_rows& image, const image_rows& red, int top, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        std::memcpy(red.row(y), image.row(y), static_cast<std::size_t>(image.width));
}

} // namespace zo
