// The develop kernel's colour steps on sixteen pixels at a time: develop_kernel_avx2.cpp's steps
// lane for lane in registers twice as wide, with mask registers for the selections. Every step
// is the same integer arithmetic or exact replacement that the AVX2 form explains; the tests
// compare the forms over every colour.

#include "engine/develop_kernel_p.h"

#include <immintrin.h>

namespace engine {
namespace develop_avx512 {

namespace {

using develop_avx2::colour_tables;

// A fresh zero as the merge source breaks the gather's dependency on the register's last value.
inline __m512i gather(const std::int32_t* table, __m512i index)
{
    // The index counts 32-bit entries (scale 4) and is not range-checked. Callers keep it in
    // 0..255 for bytes and max − min, and in 0..510 for max + min.
    __m512i fresh = _mm512_setzero_si512();
    asm volatile("" : "+v"(fresh));
    return _mm512_mask_i32gather_epi32(fresh, static_cast<__mmask16>(0xFFFF), index, table, 4);
}

inline __m512i max3(__m512i a, __m512i b, __m512i c)
{
    return _mm512_max_epi32(a, _mm512_max_epi32(b, c));
}

inline __m512i min3(__m512i a, __m512i b, __m512i c)
{
    return _mm512_min_epi32(a, _mm512_min_epi32(b, c));
}

inline __m512i byte_at(__m512i v, int shift)
{
    return _mm512_and_si512(_mm512_srli_epi32(v, shift), _mm512_set1_epi32(255));
}

// x / d for unsigned 32-bit x as (x × magic) >> shift with a 64-bit product (see the AVX2 form).
inline __m512i divide_u32(__m512i x, long long magic, int shift)
{
    // The multiply reads only the low 32 bits of each 64-bit lane, so even and odd pixels are
    // divided separately. With the shifts used here (39 and up) each quotient fits 32 bits, so the
    // final OR joins halves that never overlap.
    const __m512i m = _mm512_set1_epi64(magic);
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(x, m), shift);
    const __m512i odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(x, 32), m), shift);
    return _mm512_or_si512(even, _mm512_slli_epi64(odd, 32));
}

// The largest input is max + min = 510, and 51000000 fits a 32-bit lane.
inline __m512i times_100000(__m512i x)
{
    return _mm512_mullo_epi32(x, _mm512_set1_epi32(100000));
}

// Takes max + min, not the lightness itself: 255 gives 25500000 / 510 = 50000.
inline __m512i lightness_of(__m512i mm)
{
    return divide_u32(times_100000(mm), 0x80808081LL, 40);
}

inline __m512i saturation_of(__m512i c)
{
    return divide_u32(times_100000(c), 0x80808081LL, 39);
}

// The shift by 3 is v × 256 with the division's first >> 5 already taken out. For example 50000
// gives 400000 / 3125 = 128, while 100000 gives 256, which the minimum brings down to 255.
inline __m512i to_channel(__m512i v)
{
    const __m512i q = divide_u32(_mm512_slli_epi32(v, 3), 0xA7C5AC5, 39);
    return _mm512_min_epi32(q, _mm512_set1_epi32(255));
}

inline __m512i sextant_position(__m512i d, __m512i c)
{
    const __m512 n = _mm512_cvtepi32_ps(_mm512_mullo_epi32(d, _mm512_set1_epi32(60000)));
    // Grey has c = 0 and d = 0; dividing by 1 instead yields 0 rather than a NaN. With d = 100 and
    // c = 200 the result is 30000, half of the full 60000.
    const __m512 den = _mm512_cvtepi32_ps(_mm512_max_epi32(c, _mm512_set1_epi32(1)));
    return _mm512_cvttps_epi32(_mm512_div_ps(n, den));
}

// Rebuilds each colour around lightness l without computing a hue: the largest channel goes to l +
// h2, the smallest to l − h2, and the middle one keeps its relative place between them. r, g and b
// must still hold the values hi_in and lo_in were taken from, because both the middle channel and
// the final selection are derived from them.
__attribute__((always_inline)) inline void respread(__m512i& r, __m512i& g, __m512i& b, __m512i hi_in,
                                                    __m512i lo_in, __m512i l, __m512i s)
{
    const __m512i c = _mm512_sub_epi32(hi_in, lo_in);
    const __m512i from_middle = _mm512_abs_epi32(_mm512_sub_epi32(l, _mm512_set1_epi32(50000)));
    // The widest spread that keeps both ends within 0..100000. For l = 30000 the room is 60000, so
    // s = 80000 is cut to 60000, h2 is 30000, and the ends land on 0 and 60000.
    const __m512i room = _mm512_sub_epi32(_mm512_set1_epi32(100000), _mm512_add_epi32(from_middle, from_middle));
    const __m512i h2 = _mm512_srli_epi32(_mm512_min_epi32(s, room), 1);
    const __m512i lo = _mm512_sub_epi32(l, h2);
    // The sum of the channels less the largest and twice the smallest leaves middle − smallest,
    // with no need to know which channel is the middle one.
    const __m512i d = _mm512_sub_epi32(_mm512_sub_epi32(_mm512_add_epi32(_mm512_add_epi32(r, g), b), hi_in),
                                       _mm512_add_epi32(lo_in, lo_in));
    const __m512i q = sextant_position(d, c);
    // A full q of 60000 adds 2 × h2 and reaches the upper end; q = 30000 adds h2 and lands on l.
    const __m512i mid = _mm512_add_epi32(lo, divide_u32(_mm512_mullo_epi32(q, h2), 0x45E7B273, 45));
    const __m512i hi_out = to_channel(_mm512_add_epi32(l, h2));
    const __m512i lo_out = to_channel(lo);
    const __m512i mid_out = to_channel(mid);
    // A set mask bit takes the last operand. The test against hi_in comes second and so wins for
    // grey, where a channel equals both ends.
    auto place = [&](__m512i v) {
        const __m512i low_or_mid = _mm512_mask_blend_epi32(_mm512_cmpeq_epi32_mask(v, lo_in), mid_out, lo_out);
        return _mm512_mask_blend_epi32(_mm512_cmpeq_epi32_mask(v, hi_in), low_or_mid, hi_out);
    };
    r = place(r);
    g = place(g);
    b = place(b);
}

// lroundf(d × strength) for whole d (|d| <= 255), as the AVX2 form forms it.
inline __m512i tint_step(__m512i d, __m512 strength)
{
    const __m512 x = _mm512_mul_ps(_mm512_cvtepi32_ps(d), strength);
    const __m512 whole = _mm512_roundscale_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512 fraction = _mm512_sub_ps(x, whole);
    const __m512 one = _mm512_set1_ps(1.0f);
    // Halves move away from zero by comparing the fraction, since the processor's nearest rounding
    // would send them to even. For d = −20 and strength 0.125, x is −2.5, whole −2, fraction −0.5,
    // and the result −3.
    const __m512 up = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(fraction, _mm512_set1_ps(0.5f), _CMP_GE_OQ), one);
    const __m512 down = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(fraction, _mm512_set1_ps(-0.5f), _CMP_LE_OQ), one);
    return _mm512_cvttps_epi32(_mm512_sub_ps(_mm512_add_ps(whole, up), down));
}

// Red lands in bits 16..23 and blue in bits 0..7, the pixel's own layout and the reverse of
// channel_words and tint_words. Bits 24..31 stay 0 so that the source alpha can be ORed in.
inline __m512i pack(__m512i r, __m512i g, __m512i b)
{
    return _mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_or_si512(_mm512_slli_epi32(g, 8), b));
}

inline __m512i gamma_step(const colour_tables& t, __m512i px, __m512i& tint_out)
{
    // One table serves three channels: each channel's value picks its own entry, and the shift
    // then takes that channel's byte from it.
    __m512i r = byte_at(gather(t.channel_words, byte_at(px, 16)), 0);
    __m512i g = byte_at(gather(t.channel_words, byte_at(px, 8)), 8);
    __m512i b = byte_at(gather(t.channel_words, byte_at(px, 0)), 16);
    if (!t.apply)
        return pack(r, g, b);
    const __m512i hi = max3(r, g, b);
    const __m512i lo = min3(r, g, b);
    // Taken before respread overwrites the channels; the lightness and tint tables are both
    // indexed by the sum ahead of gamma.
    const __m512i mm = _mm512_add_epi32(hi, lo);
    respread(r, g, b, hi, lo, gather(t.lightness, mm), saturation_of(_mm512_sub_epi32(hi, lo)));
    if (t.tint)
        tint_out = gather(t.tint_words, mm);
    return pack(r, g, b);
}

inline __m512i saturation_step(const colour_tables& t, __m512i colour, __m512i tint, __m512 strength)
{
    const __m512i byte_mask = _mm512_set1_epi32(255);
    __m512i r = byte_at(colour, 16);
    __m512i g = byte_at(colour, 8);
    __m512i b = byte_at(colour, 0);
    if (t.tint) {
        // Tint words hold red in the low byte, so the shifts run opposite to those that unpack the
        // colour.
        r = _mm512_and_si512(_mm512_add_epi32(r, tint_step(_mm512_sub_epi32(byte_at(tint, 0), r), strength)),
                             byte_mask);
        g = _mm512_and_si512(_mm512_add_epi32(g, tint_step(_mm512_sub_epi32(byte_at(tint, 8), g), strength)),
                             byte_mask);
        b = _mm512_and_si512(_mm512_add_epi32(b, tint_step(_mm512_sub_epi32(byte_at(tint, 16), b), strength)),
                             byte_mask);
    }
    const __m512i hi = max3(r, g, b);
    const __m512i lo = min3(r, g, b);
    // Lightness and chroma are measured again because the tint has moved the channels; the
    // saturation table already contains the user's multiplier.
    respread(r, g, b, hi, lo, lightness_of(_mm512_add_epi32(hi, lo)), gather(t.saturation, _mm512_sub_epi32(hi, lo)));
    return pack(r, g, b);
}

} // namespace

// The first pass parks a block's gamma results and tint colours in local arrays, and the second
// finishes and writes them. For count = 600 it develops 592 pixels in blocks of 256, 256 and 80,
// and leaves the last 8 to the caller.
int develop_colours(const colour_tables& t, const unsigned char* in, unsigned char* out, int count)
{
    // Two passes over blocks, as in the AVX2 form.
    constexpr int block = 256;
    // The aligned stores and loads below fault on an address that is not a multiple of 64.
    alignas(64) std::int32_t colour[block];
    alignas(64) std::int32_t tint[block] = {};
    const __m512 strength = _mm512_set1_ps(t.tint_strength);
    const __m512i alpha_mask = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    const int whole = count - count % 16;
    for (int first = 0; first < whole; first += block) {
        // Both whole and block are multiples of 16, so n is too and the inner loops never run past
        // it.
        const int n = whole - first < block ? whole - first : block;
        const unsigned char* const src = in + 4 * first;
        unsigned char* const dst = out + 4 * first;
        for (int i = 0; i < n; i += 16) {
            const __m512i px = _mm512_loadu_si512(src + 4 * i);
            __m512i tint_colour = _mm512_setzero_si512();
            const __m512i c = gamma_step(t, px, tint_colour);
            _mm512_store_si512(colour + i, c);
            _mm512_store_si512(tint + i, tint_colour);
        }
        for (int i = 0; i < n; i += 16) {
            __m512i c = _mm512_load_si512(colour + i);
            if (t.apply)
                c = saturation_step(t, c, _mm512_load_si512(tint + i), strength);
            // The source is read again for its alpha. This holds when in and out are the same,
            // because the first pass is done with the block and each group is read before it is
            // written.
            const __m512i px = _mm512_loadu_si512(src + 4 * i);
            _mm512_storeu_si512(dst + 4 * i, _mm512_or_si512(_mm512_and_si512(px, alpha_mask), c));
        }
    }
    return whole;
}

} // namespace develop_avx512
} // namespace engine
