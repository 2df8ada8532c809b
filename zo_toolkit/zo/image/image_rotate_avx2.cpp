#include "zo/image/image_rotate_avx2_p.h"

#include "zo/image/image_rotate_sampling_p.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// Built with -mavx2 (never -mfma): everything but the entry function has internal linkage, and no
// inline function of another header is called, so nothing compiled here can stand in for code of
// the plain path. Results equal the plain band function's except that one-byte bilinear values
// exactly on a half round to even in the 8-pixel groups.

namespace zo {
namespace {

struct group_frame {
    __m256 c;
    __m256 ns;
    __m256 cx;
    __m256 cy;
    __m256i zero;
    __m256i last_x;   // width - 1
    __m256i last_y;   // height - 1
    __m256i width;
    int width_px;
};

group_frame make_group_frame(const rotation_frame& f, int width, int height)
{
    group_frame g;
    g.c = _mm256_set1_ps(f.c);
    g.ns = _mm256_set1_ps(f.ns);
    g.cx = _mm256_set1_ps(f.cx);
    g.cy = _mm256_set1_ps(f.cy);
    g.zero = _mm256_setzero_si256();
    g.last_x = _mm256_set1_epi32(width - 1);
    g.last_y = _mm256_set1_epi32(height - 1);
    g.width = _mm256_set1_epi32(width);
    g.width_px = width;
    return g;
}

// Source positions of the 8 pixels in xs, in the plain path's order of operations.
inline void group_positions(const group_frame& g, __m256 xs, __m256 a, __m256 b, __m256& sx, __m256& sy)
{
    const __m256 dx = _mm256_sub_ps(xs, g.cx);
    sx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, g.c), a), g.cx);
    sy = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, g.ns), b), g.cy);
}

// Integral floats (or NaN) to int: exact, NaN and out-of-range give INT_MIN.
inline __m256i to_int(__m256 integral)
{
    return _mm256_cvtps_epi32(integral);
}

inline __m256i round_even(__m256 v)
{
    return to_int(_mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

inline __m256i limit(__m256i v, __m256i zero, __m256i last)
{
    return _mm256_min_epi32(_mm256_max_epi32(v, zero), last);
}

inline __m256i pixel_index(const group_frame& g, __m256i x, __m256i y)
{
    return _mm256_add_epi32(_mm256_mullo_epi32(y, g.width), x);
}

struct bilinear_group {
    __m256i x0, x1, y0, y1;       // the neighbours' columns and rows, limited to the image
    __m256 fx, fy, gx, gy;        // fractions and their complements
};

inline bilinear_group bilinear_group_at(const group_frame& g, __m256 sx, __m256 sy)
{
    const __m256 fl_x = _mm256_floor_ps(sx);
    const __m256 fl_y = _mm256_floor_ps(sy);
    bilinear_group b;
    // ceil differs from floor + 1 only at integral positions, where the second weight is 0.
    b.x0 = limit(to_int(fl_x), g.zero, g.last_x);
    b.x1 = limit(to_int(_mm256_ceil_ps(sx)), g.zero, g.last_x);
    b.y0 = limit(to_int(fl_y), g.zero, g.last_y);
    b.y1 = limit(to_int(_mm256_ceil_ps(sy)), g.zero, g.last_y);
    const __m256 one = _mm256_set1_ps(1.0f);
    b.fx = _mm256_sub_ps(sx, fl_x);
    b.fy = _mm256_sub_ps(sy, fl_y);
    b.gx = _mm256_sub_ps(one, b.fx);
    b.gy = _mm256_sub_ps(one, b.fy);
    return b;
}

inline __m256i lane_0(__m256i v)
{
    return _mm256_broadcastd_epi32(_mm256_castsi256_si128(v));
}

// The common case of a small turn: the 8 pixels read 8 neighbouring columns of one pair of rows,
// so plain loads replace the gathers (the same bytes).
inline bool is_contiguous(const bilinear_group& b)
{
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i same = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi32(b.x0, _mm256_add_epi32(lane_0(b.x0), iota)),
                         _mm256_cmpeq_epi32(b.x1, _mm256_add_epi32(b.x0, one))),
        _mm256_and_si256(_mm256_cmpeq_epi32(b.y0, lane_0(b.y0)), _mm256_cmpeq_epi32(b.y1, lane_0(b.y1))));
    return _mm256_movemask_epi8(same) == -1;
}

inline int first_lane(__m256i v)
{
    return _mm_cvtsi128_si32(_mm256_castsi256_si128(v));
}

// v = (P00 (1-fy) + P01 fy) (1-fx) + (P10 (1-fy) + P11 fy) fx, the plain path's products and sums.
inline __m256 blend(__m256 p00, __m256 p10, __m256 p01, __m256 p11, __m256 fx, __m256 fy, __m256 gx, __m256 gy)
{
    const __m256 left = _mm256_add_ps(_mm256_mul_ps(p00, gy), _mm256_mul_ps(p01, fy));
    const __m256 right = _mm256_add_ps(_mm256_mul_ps(p10, gy), _mm256_mul_ps(p11, fy));
    return _mm256_add_ps(_mm256_mul_ps(left, gx), _mm256_mul_ps(right, fx));
}

// 8 four-byte pixels as 16-bit halves: lo holds pixels 0, 1 | 4, 5, hi pixels 2, 3 | 6, 7.
struct halves {
    __m256i lo;
    __m256i hi;
};

inline halves to_halves(__m256i pixels)
{
    const __m256i zero = _mm256_setzero_si256();
    return halves{_mm256_unpacklo_epi8(pixels, zero), _mm256_unpackhi_epi8(pixels, zero)};
}

// Pixel k with pixel k + 4 (one per 128-bit half) as floats, k = 0 .. 3.
template <int K>
inline __m256 pair_of(const halves& h)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i words = K < 2 ? h.lo : h.hi;
    return _mm256_cvtepi32_ps(K % 2 == 0 ? _mm256_unpacklo_epi16(words, zero) : _mm256_unpackhi_epi16(words, zero));
}

template <int K>
inline __m256i blend_pair(const halves& p00, const halves& p10, const halves& p01, const halves& p11,
                          const bilinear_group& b)
{
    // The weights of pixel k to its four channels, those of pixel k + 4 to the upper half.
    const __m256i spread = _mm256_setr_epi32(K, K, K, K, K + 4, K + 4, K + 4, K + 4);
    const __m256 v = blend(pair_of<K>(p00), pair_of<K>(p10), pair_of<K>(p01), pair_of<K>(p11),
                           _mm256_permutevar8x32_ps(b.fx, spread), _mm256_permutevar8x32_ps(b.fy, spread),
                           _mm256_permutevar8x32_ps(b.gx, spread), _mm256_permutevar8x32_ps(b.gy, spread));
    return round_even(v);
}

void bilinear_group_bpp4(const group_frame& g, const int* source, __m256 sx, __m256 sy, unsigned char* out)
{
    const bilinear_group b = bilinear_group_at(g, sx, sy);
    __m256i g00, g10, g01, g11;
    if (is_contiguous(b)) {
        const int* upper = source + static_cast<std::ptrdiff_t>(first_lane(b.y0)) * g.width_px + first_lane(b.x0);
        const int* lower = source + static_cast<std::ptrdiff_t>(first_lane(b.y1)) * g.width_px + first_lane(b.x0);
        g00 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
        g10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 1));
        g01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
        g11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 1));
    } else {
        g00 = _mm256_i32gather_epi32(source, pixel_index(g, b.x0, b.y0), 4);
        g10 = _mm256_i32gather_epi32(source, pixel_index(g, b.x1, b.y0), 4);
        g01 = _mm256_i32gather_epi32(source, pixel_index(g, b.x0, b.y1), 4);
        g11 = _mm256_i32gather_epi32(source, pixel_index(g, b.x1, b.y1), 4);
    }
    const halves p00 = to_halves(g00);
    const halves p10 = to_halves(g10);
    const halves p01 = to_halves(g01);
    const halves p11 = to_halves(g11);
    const __m256i r0 = blend_pair<0>(p00, p10, p01, p11, b);
    const __m256i r1 = blend_pair<1>(p00, p10, p01, p11, b);
    const __m256i r2 = blend_pair<2>(p00, p10, p01, p11, b);
    const __m256i r3 = blend_pair<3>(p00, p10, p01, p11, b);
    // Unsigned saturation to 16 and then 8 bits puts the 32 bytes back in pixel order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(r0, r1), _mm256_packus_epi32(r2, r3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

void bilinear_group_bpp1(const group_frame& g, const unsigned char* source, __m256 sx, __m256 sy, unsigned char* out)
{
    const bilinear_group b = bilinear_group_at(g, sx, sy);
    // 32-bit gathers at byte addresses; only the first byte counts.
    const int* base = reinterpret_cast<const int*>(source);
    const __m256i low_byte = _mm256_set1_epi32(0xFF);
    const auto fetch = [&](__m256i index) {
        return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_i32gather_epi32(base, index, 1), low_byte));
    };
    const __m256 v = blend(fetch(pixel_index(g, b.x0, b.y0)), fetch(pixel_index(g, b.x1, b.y0)),
                           fetch(pixel_index(g, b.x0, b.y1)), fetch(pixel_index(g, b.x1, b.y1)), b.fx, b.fy, b.gx,
                           b.gy);
    const __m256i r = limit(round_even(v), g.zero, _mm256_set1_epi32(255));
    const __m256i words = _mm256_packus_epi32(r, r);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const std::int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
    const std::int32_t second = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
    __builtin_memcpy(out, &first, 4);
    __builtin_memcpy(out + 4, &second, 4);
}

void nearest_group_bpp4(const group_frame& g, const int* source, __m256 sx, __m256 sy, unsigned char* out)
{
    const __m256i ix = limit(round_even(sx), g.zero, g.last_x);
    const __m256i iy = limit(round_even(sy), g.zero, g.last_y);
    const __m256i pixels = _mm256_i32gather_epi32(source, pixel_index(g, ix, iy), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
}

void nearest_group_bpp1(const group_frame& g, const unsigned char* source, __m256 sx, __m256 sy, unsigned char* out)
{
    const __m256i ix = limit(round_even(sx), g.zero, g.last_x);
    const __m256i iy = limit(round_even(sy), g.zero, g.last_y);
    alignas(32) std::int32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), pixel_index(g, ix, iy));
    for (int i = 0; i < 8; ++i)
        out[i] = source[index[i]];
}

template <int N>
void rotate_rows(const image_rows& source, const image_rows& destination, int top, int bottom, float angle_rad,
                 bool bilinear)
{
    const int width = destination.width;
    const rotation_frame f = make_rotation_frame(angle_rad, width, destination.height);
    const group_frame g = make_group_frame(f, width, destination.height);
    // Groups cover columns 0 .. group_end - 1: right rounded down to a multiple of 8, so the last
    // 1 to 8 columns of a row are single pixels (width 16: one group and 8 single pixels).
    const int group_end = N == 3 ? 0 : ((width - 1) & ~7);
    const __m256 first_xs = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 step = _mm256_set1_ps(8.0f);
    for (int y = top; y <= bottom; ++y) {
        unsigned char* out = destination.origin + y * destination.stride;
        const float dy = static_cast<float>(y) - f.cy;
        const __m256 a = _mm256_set1_ps(dy * f.s);
        const __m256 b = _mm256_set1_ps(dy * f.c);
        __m256 xs = first_xs;
        int x = 0;
        for (; x < group_end; x += 8, xs = _mm256_add_ps(xs, step)) {
            __m256 sx;
            __m256 sy;
            group_positions(g, xs, a, b, sx, sy);
            unsigned char* group_out = out + static_cast<std::ptrdiff_t>(x) * N;
            if constexpr (N == 4) {
                const int* pixels = reinterpret_cast<const int*>(source.origin);
                if (bilinear)
                    bilinear_group_bpp4(g, pixels, sx, sy, group_out);
                else
                    nearest_group_bpp4(g, pixels, sx, sy, group_out);
            } else if constexpr (N == 1) {
                if (bilinear)
                    bilinear_group_bpp1(g, source.origin, sx, sy, group_out);
                else
                    nearest_group_bpp1(g, source.origin, sx, sy, group_out);
            }
        }
        rotate_single_pixels<N>(source, out, y, x, width - 1, f, bilinear);
    }
}

} // namespace

void rotate_band_avx2(const image_rows& source, const image_rows& destination, int top, int bottom, float angle_rad,
                      bool bilinear)
{
    switch (destination.bytes_per_pixel) {
    case 1:
        rotate_rows<1>(source, destination, top, bottom, angle_rad, bilinear);
        break;
    case 3:
        rotate_rows<3>(source, destination, top, bottom, angle_rad, bilinear);
        break;
    case 4:
        rotate_rows<4>(source, destination, top, bottom, angle_rad, bilinear);
        break;
    default:
        break;
    }
}

} // namespace zo
