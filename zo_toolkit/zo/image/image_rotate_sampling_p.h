#pragma once

// The per-position arithmetic of rotation, shared by the plain band function (image_rotate.cpp)
// and the AVX2 kernel (image_rotate_avx2.cpp). Everything here sits in an anonymous namespace and
// uses no inline function of another header: each of the two units compiles its own copy, so the
// linker can never put the copy built with -mavx2 into the plain path. Only the C library's
// floor/round/cos/sin (never inline templates) and always-inlined SSE2 intrinsics are called.
//
// Integer conversions go through the SSE2 conversion instructions on purpose: NaN, and values
// outside int, give INT_MIN exactly as the AVX2 conversions do, so a NaN angle takes the same
// pixels on both paths (INT_MIN limited to the image is pixel 0; a NaN value stores 0).

#include "zo/image/image_rows.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zo {
namespace {

struct rotation_frame {
    float c = 1.0f;   // cosine of the angle
    float s = 0.0f;   // sine of the angle
    float ns = -0.0f; // -s
    float cx = 0.0f;  // width * 0.5: the centre, not (width - 1) / 2
    float cy = 0.0f;  // height * 0.5
};

inline rotation_frame make_rotation_frame(float angle_rad, int width, int height)
{
    rotation_frame f;
    f.c = static_cast<float>(::cos(static_cast<double>(angle_rad)));
    f.s = static_cast<float>(::sin(static_cast<double>(angle_rad)));
    f.ns = -f.s;
    f.cx = static_cast<float>(width) * 0.5f;
    f.cy = static_cast<float>(height) * 0.5f;
    return f;
}

// To the nearest integer, halves to even (the default rounding mode, which nothing changes).
inline int round_half_even(float v)
{
    return _mm_cvtss_si32(_mm_set_ss(v));
}

inline int truncate_to_int(double v)
{
    return _mm_cvttsd_si32(_mm_set_sd(v));
}

inline int floor_to_int(float v)
{
    return truncate_to_int(::floor(static_cast<double>(v)));
}

inline int round_half_away(float v)
{
    return truncate_to_int(::round(static_cast<double>(v)));
}

// Limited to 0 .. last, as the kernels' max-then-min does.
inline int limit_to(int v, int last)
{
    v = v < 0 ? 0 : v;
    return v > last ? last : v;
}

inline unsigned char saturate_byte(std::int64_t v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline const unsigned char* source_pixel(const image_rows& source, int x, int y)
{
    return source.origin + y * source.stride + static_cast<std::ptrdiff_t>(x) * source.bytes_per_pixel;
}

template <int N>
inline void sample_nearest(const image_rows& source, float sx, float sy, unsigned char* out)
{
    const int ix = limit_to(round_half_even(sx), source.width - 1);
    const int iy = limit_to(round_half_even(sy), source.height - 1);
    std::memcpy(out, source_pixel(source, ix, iy), N);
}

// The four neighbours of a bilinear sample and the fractions, taken from the unlimited floors.
struct bilinear_taps {
    const unsigned char* p00;
    const unsigned char* p10;
    const unsigned char* p01;
    const unsigned char* p11;
    float fx;
    float fy;
};

inline bilinear_taps bilinear_taps_at(const image_rows& source, float sx, float sy)
{
    const int k = floor_to_int(sx);
    const int o = floor_to_int(sy);
    const int x0 = limit_to(k, source.width - 1);
    const int x1 = limit_to(k + 1, source.width - 1);
    const int y0 = limit_to(o, source.height - 1);
    const int y1 = limit_to(o + 1, source.height - 1);
    bilinear_taps t;
    t.p00 = source_pixel(source, x0, y0);
    t.p10 = source_pixel(source, x1, y0);
    t.p01 = source_pixel(source, x0, y1);
    t.p11 = source_pixel(source, x1, y1);
    t.fx = sx - static_cast<float>(k);
    t.fy = sy - static_cast<float>(o);
    return t;
}

// One byte: the blend in single precision, halves away from zero.
inline void blend_bpp1(const bilinear_taps& t, unsigned char* out)
{
    const float gx = 1.0f - t.fx;
    const float gy = 1.0f - t.fy;
    const float left = static_cast<float>(*t.p00) * gy + static_cast<float>(*t.p01) * t.fy;
    const float right = static_cast<float>(*t.p10) * gy + static_cast<float>(*t.p11) * t.fy;
    const float v = left * gx + right * t.fx;
    *out = saturate_byte(round_half_away(v));
}

// Three bytes: r(t) is the integer part of t + 0.5, t a single-precision product widened to
// double before the addition; every term is rounded before its sum, each sum limited to 255.
inline std::int64_t round_half_up(float product)
{
    return truncate_to_int(static_cast<double>(product) + 0.5);
}

inline void blend_bpp3(const bilinear_taps& t, unsigned char* out)
{
    const float gx = 1.0f - t.fx;
    const float gy = 1.0f - t.fy;
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned char l = saturate_byte(round_half_up(static_cast<float>(t.p00[ch]) * gy)
                                              + round_half_up(static_cast<float>(t.p01[ch]) * t.fy));
        const unsigned char r = saturate_byte(round_half_up(static_cast<float>(t.p10[ch]) * gy)
                                              + round_half_up(static_cast<float>(t.p11[ch]) * t.fy));
        out[ch] = saturate_byte(round_half_up(static_cast<float>(l) * gx) + round_half_up(static_cast<float>(r) * t.fx));
    }
}

inline __m128 load_bpp4(const unsigned char* p)
{
    std::int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(word);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// Four bytes as one vector of four floats, alpha like the colours; halves to even, 0..255.
inline void blend_bpp4(const bilinear_taps& t, unsigned char* out)
{
    const __m128 fx = _mm_set1_ps(t.fx);
    const __m128 fy = _mm_set1_ps(t.fy);
    const __m128 gx = _mm_set1_ps(1.0f - t.fx);
    const __m128 gy = _mm_set1_ps(1.0f - t.fy);
    const __m128 left = _mm_add_ps(_mm_mul_ps(load_bpp4(t.p00), gy), _mm_mul_ps(load_bpp4(t.p01), fy));
    const __m128 right = _mm_add_ps(_mm_mul_ps(load_bpp4(t.p10), gy), _mm_mul_ps(load_bpp4(t.p11), fy));
    const __m128 v = _mm_add_ps(_mm_mul_ps(left, gx), _mm_mul_ps(right, fx));
    const __m128i words = _mm_cvtps_epi32(v);
    const __m128i halves = _mm_packs_epi32(words, words);
    const std::int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(halves, halves));
    std::memcpy(out, &word, 4);
}

// Destination pixel out of a source position, by the store's rule.
template <int N>
inline void sample_at(const image_rows& source, float sx, float sy, bool bilinear, unsigned char* out)
{
    if (!bilinear) {
        sample_nearest<N>(source, sx, sy, out);
        return;
    }
    const bilinear_taps t = bilinear_taps_at(source, sx, sy);
    if constexpr (N == 1)
        blend_bpp1(t, out);
    else if constexpr (N == 3)
        blend_bpp3(t, out);
    else
        blend_bpp4(t, out);
}

// The columns first .. last of row y, one at a time.
template <int N>
inline void rotate_single_pixels(const image_rows& source, unsigned char* out_row, int y, int first, int last,
                                 const rotation_frame& f, bool bilinear)
{
    const float dy = static_cast<float>(y) - f.cy;
    const float a = f.s * dy;
    const float b = dy * f.c;
    for (int x = first; x <= last; ++x) {
        const float dx = static_cast<float>(x) - f.cx;
        const float sx = (f.c * dx + a) + f.cx;
        const float sy = (f.ns * dx + b) + f.cy;
        sample_at<N>(source, sx, sy, bilinear, out_row + static_cast<std::ptrdiff_t>(x) * N);
    }
}

} // namespace
} // namespace zo
