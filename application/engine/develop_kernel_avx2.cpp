// The develop kernel's colour steps on eight pixels at a time. Every step is the plain path's
// integer arithmetic or an exact replacement for it (each one says why it is exact); the tests
// compare the two over every colour.

#include "engine/develop_kernel_p.h"

#include <immintrin.h>

namespace engine {
namespace develop_avx2 {

namespace {

// A gather merges into its destination register, so it waits for whatever that register held,
// often a value from the loop's previous round: the rounds would run one after another. Starting
// from a fresh zero breaks that chain. The empty asm keeps the compiler from seeing that the
// zero is unused under a full mask and dropping it.
inline __m256i gather(const std::int32_t* table, __m256i index)
{
    __m256i fresh = _mm256_setzero_si256();
    asm volatile("" : "+x"(fresh));
    return _mm256_mask_i32gather_epi32(fresh, reinterpret_cast<const int*>(table), index, _mm256_set1_epi32(-1), 4);
}

inline __m256i max3(__m256i a, __m256i b, __m256i c)
{
    return _mm256_max_epi32(a, _mm256_max_epi32(b, c));
}

inline __m256i min3(__m256i a, __m256i b, __m256i c)
{
    return _mm256_min_epi32(a, _mm256_min_epi32(b, c));
}

inline __m256i byte_at(__m256i v, int shift)
{
    return _mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(255));
}

// x / d for unsigned 32-bit x, as (x × magic) >> shift with a 64-bit product: the multiplier and
// shift a compiler chooses for dividing a 32-bit unsigned value by the constant d, exact for
// every x.
inline __m256i divide_u32(__m256i x, long long magic, int shift)
{
    const __m256i m = _mm256_set1_epi64x(magic);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, m), shift);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), m), shift);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

inline __m256i times_100000(__m256i x)
{
    return _mm256_mullo_epi32(x, _mm256_set1_epi32(100000));
}

// The HSL lightness (max + min) × 100000 / 510 and saturation C × 100000 / 255, rounded down as
// the converter does: x / 510 = (x × 0x80808081) >> 40, x / 255 = (x × 0x80808081) >> 39.
inline __m256i lightness_of(__m256i mm)
{
    return divide_u32(times_100000(mm), 0x80808081LL, 40);
}

inline __m256i saturation_of(__m256i c)
{
    return divide_u32(times_100000(c), 0x80808081LL, 39);
}

// min(255, v × 256 / 100000) for v in 0..100000: v × 256 < 2^25, and
// x / 100000 = ((x >> 5) × 0xA7C5AC5) >> 39.
inline __m256i to_channel(__m256i v)
{
    const __m256i q = divide_u32(_mm256_slli_epi32(v, 3), 0xA7C5AC5, 39);
    return _mm256_min_epi32(q, _mm256_set1_epi32(255));
}

// (mid − min) × 60000 / C rounded down, 0 <= mid − min <= C <= 255. In float: the numerator is
// below 2^24 and exact; a quotient that is not whole lies at least 1/C >= 1/255 from the next
// whole number, while rounding the quotient (below 65536) moves it by at most 2^-9.
inline __m256i sextant_position(__m256i d, __m256i c)
{
    const __m256 n = _mm256_cvtepi32_ps(_mm256_mullo_epi32(d, _mm256_set1_epi32(60000)));
    const __m256 den = _mm256_cvtepi32_ps(_mm256_max_epi32(c, _mm256_set1_epi32(1)));
    return _mm256_cvttps_epi32(_mm256_div_ps(n, den));
}

// The HSL round trip with lightness l and saturation s (both 0..100000) for colours whose largest
// and smallest channels are hi_in and lo_in (see respread in develop_kernel.cpp).
__attribute__((always_inline)) inline void respread(__m256i& r, __m256i& g, __m256i& b, __m256i hi_in,
                                                    __m256i lo_in, __m256i l, __m256i s)
{
    const __m256i c = _mm256_sub_epi32(hi_in, lo_in);
    const __m256i from_middle = _mm256_abs_epi32(_mm256_sub_epi32(l, _mm256_set1_epi32(50000)));
    const __m256i room = _mm256_sub_epi32(_mm256_set1_epi32(100000), _mm256_add_epi32(from_middle, from_middle));
    const __m256i h2 = _mm256_srli_epi32(_mm256_min_epi32(s, room), 1);
    const __m256i lo = _mm256_sub_epi32(l, h2);
    const __m256i d = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(r, g), b), hi_in),
                                       _mm256_add_epi32(lo_in, lo_in));
    const __m256i q = sextant_position(d, c);
    // q × h2 <= 60000 × 50000 fits 32 unsigned bits; x / 30000 = (x × 0x45E7B273) >> 45.
    const __m256i mid = _mm256_add_epi32(lo, divide_u32(_mm256_mullo_epi32(q, h2), 0x45E7B273, 45));
    const __m256i hi_out = to_channel(_mm256_add_epi32(l, h2));
    const __m256i lo_out = to_channel(lo);
    const __m256i mid_out = to_channel(mid);
    auto place = [&](__m256i v) {
        const __m256i low_or_mid = _mm256_blendv_epi8(mid_out, lo_out, _mm256_cmpeq_epi32(v, lo_in));
        return _mm256_blendv_epi8(low_or_mid, hi_out, _mm256_cmpeq_epi32(v, hi_in));
    };
    r = place(r);
    g = place(g);
    b = place(b);
}

// lroundf(d × strength) for whole d (|d| <= 255): the float product as the plain path forms it,
// then halves away from zero. Truncation and the fraction x − trunc(x) are exact below 2^23.
inline __m256i tint_step(__m256i d, __m256 strength)
{
    const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(d), strength);
    const __m256 whole = _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 fraction = _mm256_sub_ps(x, whole);
    const __m256 up = _mm256_and_ps(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ), _mm256_set1_ps(1.0f));
    const __m256 down =
        _mm256_and_ps(_mm256_cmp_ps(fraction, _mm256_set1_ps(-0.5f), _CMP_LE_OQ), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(whole, up), down));
}

// Channels after the tables, packed red | green << 8 | blue << 16.
inline __m256i pack(__m256i r, __m256i g, __m256i b)
{
    return _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
}

// Eight pixels through the tables and the gamma step; their tint colour into tint_out.
inline __m256i gamma_step(const colour_tables& t, __m256i px, __m256i& tint_out)
{
    __m256i r = byte_at(gather(t.channel_words, byte_at(px, 16)), 0);
    __m256i g = byte_at(gather(t.channel_words, byte_at(px, 8)), 8);
    __m256i b = byte_at(gather(t.channel_words, byte_at(px, 0)), 16);
    if (!t.apply)
        return pack(r, g, b);
    const __m256i hi = max3(r, g, b);
    const __m256i lo = min3(r, g, b);
    const __m256i mm = _mm256_add_epi32(hi, lo);
    respread(r, g, b, hi, lo, gather(t.lightness, mm), saturation_of(_mm256_sub_epi32(hi, lo)));
    if (t.tint)
        tint_out = gather(t.tint_words, mm);
    return pack(r, g, b);
}

// The tint and the saturation step of eight packed colours.
inline __m256i saturation_step(const colour_tables& t, __m256i colour, __m256i tint, __m256 strength)
{
    const __m256i byte_mask = _mm256_set1_epi32(255);
    __m256i r = byte_at(colour, 16);
    __m256i g = byte_at(colour, 8);
    __m256i b = byte_at(colour, 0);
    if (t.tint) {
        // The converter reads the low byte of each channel (a strength above 1 could leave 0..255).
        r = _mm256_and_si256(_mm256_add_epi32(r, tint_step(_mm256_sub_epi32(byte_at(tint, 0), r), strength)),
                             byte_mask);
        g = _mm256_and_si256(_mm256_add_epi32(g, tint_step(_mm256_sub_epi32(byte_at(tint, 8), g), strength)),
                             byte_mask);
        b = _mm256_and_si256(_mm256_add_epi32(b, tint_step(_mm256_sub_epi32(byte_at(tint, 16), b), strength)),
                             byte_mask);
    }
    const __m256i hi = max3(r, g, b);
    const __m256i lo = min3(r, g, b);
    respread(r, g, b, hi, lo, lightness_of(_mm256_add_epi32(hi, lo)), gather(t.saturation, _mm256_sub_epi32(hi, lo)));
    return pack(r, g, b);
}

} // namespace

int develop_colours(const colour_tables& t, const unsigned char* in, unsigned char* out, int count)
{
    // Two passes over blocks of pixels, so that each loop's chain of dependent steps is short
    // enough for several groups of eight to be under way at once.
    constexpr int block = 256;
    alignas(32) std::int32_t colour[block];
    alignas(32) std::int32_t tint[block] = {};
    const __m256 strength = _mm256_set1_ps(t.tint_strength);
    const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const int whole = count - count % 8;
    for (int first = 0; first < whole; first += block) {
        const int n = whole - first < block ? whole - first : block;
        const unsigned char* const src = in + 4 * first;
        unsigned char* const dst = out + 4 * first;
        for (int i = 0; i < n; i += 8) {
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
            __m256i tint_colour = _mm256_setzero_si256();
            const __m256i c = gamma_step(t, px, tint_colour);
            _mm256_store_si256(reinterpret_cast<__m256i*>(colour + i), c);
            _mm256_store_si256(reinterpret_cast<__m256i*>(tint + i), tint_colour);
        }
        for (int i = 0; i < n; i += 8) {
            __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(colour + i));
            if (t.apply)
                c = saturation_step(t, c, _mm256_load_si256(reinterpret_cast<const __m256i*>(tint + i)), strength);
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                                _mm256_or_si256(_mm256_and_si256(px, alpha_mask), c));
        }
    }
    return whole;
}

} // namespace develop_avx2
} // namespace engine
