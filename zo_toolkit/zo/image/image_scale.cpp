#include "zo/image/image_scale.h"

#include "zo/core/assert.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zo {

namespace {

int last_of(int size)
{
    return size - 1;
}

int limit_to(int v, int last)
{
    return std::min(std::max(v, 0), last);
}

template <int N>
void copy_pixel(const unsigned char* from, unsigned char* to)
{
    std::memcpy(to, from, N);
}

// Nearest-pixel copy: position(i, ratio, size) gives the source column of result column i (and
// the row of result row i), already limited to the image; the columns once per band.
template <int N, typename Ratio, typename Position>
void copy_nearest(const image_rows& source, const image_rows& result, int top, int bottom, Ratio rx, Ratio ry,
                  Position position)
{
    std::vector<int> columns(result.width);
    for (int x = 0; x < result.width; ++x)
        columns[x] = position(x, rx, source.width);
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* from = source.row(position(y, ry, source.height));
        unsigned char* out = result.row(y);
        for (int x = 0; x < result.width; ++x)
            copy_pixel<N>(from + static_cast<std::ptrdiff_t>(columns[x]) * N, out + static_cast<std::ptrdiff_t>(x) * N);
    }
}

float ratio_of(int source_size, int result_size)
{
    return static_cast<float>(source_size) / static_cast<float>(result_size);
}

// The truncating kernel: one product and truncation per coordinate.
int truncated_position(int i, float ratio, int size)
{
    return limit_to(static_cast<int>(static_cast<float>(i) * ratio), last_of(size));
}

int rounded_position(int x, float ratio, int size)
{
    const int position = static_cast<int>(static_cast<double>(static_cast<float>(x) * ratio) + 0.5);
    return limit_to(position, last_of(size));
}

// 1/1024 steps from one result pixel to the next; the offset 1536 is one and a half pixels.
// In 64 bits: x × step nears 1024 × the source width, beyond int from 2^21 columns on.
int fixed_point_position(int x, std::int64_t step, int size)
{
    const auto position = static_cast<std::int64_t>(static_cast<double>(x * step) + 1536.0);
    return static_cast<int>(std::clamp<std::int64_t>(position / 1024, 0, last_of(size)));
}

// The source rows (or columns) of a bilinear upscale and the 8-bit weight of the second one.
struct upscale_tap {
    int first = 0;     // index of the first row or column
    int step = 0;      // 1 to the second one, 0 at the last (the edge stands in for its neighbour)
    int weight = 0;    // 0..255, the second one's share in 1/256
};

// Four-byte kernel: position i * ratio in single precision, its integer part and fraction.
upscale_tap four_byte_tap(int i, float ratio, int size)
{
    const float p = static_cast<float>(i) * ratio;
    upscale_tap t;
    t.first = static_cast<int>(p);
    if (t.first >= last_of(size)) {
        // With a step of 0 any weight gives the edge pixel itself.
        t.first = last_of(size);
        return t;
    }
    t.step = 1;
    t.weight = static_cast<int>((p - static_cast<float>(t.first)) * 256.0f);
    return t;
}

// One-byte kernel: position in 1/1024 of a source pixel, moved by offset - 480, limited at 0.
// In 64 bits for the same reason as the fixed-point position.
upscale_tap one_byte_tap(int i, float ratio_1024, int offset, int size)
{
    std::int64_t p = offset + static_cast<std::int64_t>(static_cast<float>(i) * ratio_1024) - 480;
    if (p < 0)
        p = 0;
    upscale_tap t;
    if (p >> 10 >= last_of(size)) {
        t.first = last_of(size);
        return t;
    }
    t.first = static_cast<int>(p >> 10);
    t.step = 1;
    t.weight = static_cast<int>(p & 1023) >> 2;
    return t;
}

int blend(int a, int b, int weight)
{
    return (a * (256 - weight) + b * weight) >> 8;
}

// Where each result of an averaged line takes its values from, found by counting in units of 1/D
// of a source value: e is the share of the current result still to fill.
struct average_span {
    int carry = -1;            // index of the value whose rest opens the sum; -1: the sum opens at 0
    float carry_weight = 0.0f;
    int first = 0;             // whole values first .. end - 1 (indices before limiting to S - 1)
    int end = 0;
    int partial = -1;          // index of the value whose share closes the sum; -1: none
    float partial_weight = 0.0f;
};

std::vector<average_span> average_plan(int s, int d)
{
    std::vector<average_span> plan(d);
    int e = s;
    int k = 0;
    int carry = -1;
    float carry_weight = 0.0f;
    for (int j = 0; j < d; ++j) {
        average_span& span = plan[j];
        span.carry = carry;
        span.carry_weight = carry_weight;
        span.first = k;
        while (e >= d) {
            ++k;
            e -= d;
        }
        span.end = k;
        const int index = std::min(k, s - 1);
        if (e > 0) {
            span.partial = index;
            span.partial_weight = static_cast<float>(e) / static_cast<float>(d);
            e -= d;
        }
        if (e != 0) {
            carry = index;
            carry_weight = static_cast<float>(-e) / static_cast<float>(d);
            ++k;
            e += s;
        } else {
            carry = -1;
            e = s;
        }
    }
    return plan;
}

unsigned char averaged_byte(float sum, float scale)
{
    const int v = static_cast<int>(std::roundf(sum * scale));
    return static_cast<unsigned char>(std::min(std::max(v, 0), 255));
}

// The three steps of an averaged sum over count interleaved lines, four floats at a time with
// SSE2 (each element rounded exactly as alone), the rest one by one.
inline __m128 four_values(const unsigned char* v)
{
    std::int32_t word;
    std::memcpy(&word, v, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
}

void start_sums(float* sum, const unsigned char* v, float weight, int count)
{
    int i = 0;
    const __m128 w = _mm_set1_ps(weight);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(sum + i, v ? _mm_mul_ps(four_values(v + i), w) : _mm_setzero_ps());
    for (; i < count; ++i)
        sum[i] = v ? static_cast<float>(v[i]) * weight : 0.0f;
}

void add_values(float* sum, const unsigned char* v, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(sum + i, _mm_add_ps(_mm_loadu_ps(sum + i), four_values(v + i)));
    for (; i < count; ++i)
        sum[i] = sum[i] + static_cast<float>(v[i]);
}

void add_shares(float* sum, const unsigned char* v, float weight, int count)
{
    int i = 0;
    const __m128 w = _mm_set1_ps(weight);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(sum + i, _mm_add_ps(_mm_loadu_ps(sum + i), _mm_mul_ps(four_values(v + i), w)));
    for (; i < count; ++i)
        sum[i] = sum[i] + static_cast<float>(v[i]) * weight;
}

// Averages `count` interleaved lines at once: value k of line i is values(k)[i] (values(k) points
// at count consecutive bytes). sums holds count floats. out(j) receives the count results of j.
// Count is a constant for the rows of one pixel (1 or 4 channels) so the loops unroll, or 0 for a
// count known only at run time (a group of columns).
template <int Count, typename Values, typename Out>
void average_lines(const std::vector<average_span>& plan, int s, int runtime_count, float* sums, Values values,
                   Out out)
{
    const int count = Count > 0 ? Count : runtime_count;
    float own[Count > 0 ? Count : 1];   // the sums of one pixel stay in registers
    float* const sum = Count > 0 ? own : sums;
    const float scale = static_cast<float>(plan.size()) / static_cast<float>(s);
    for (std::size_t j = 0; j < plan.size(); ++j) {
        const average_span& span = plan[j];
        start_sums(sum, span.carry < 0 ? nullptr : values(span.carry), span.carry_weight, count);
        for (int k = span.first; k < span.end; ++k)
            add_values(sum, values(std::min(k, s - 1)), count);
        if (span.partial >= 0)
            add_shares(sum, values(span.partial), span.partial_weight, count);
        unsigned char* o = out(static_cast<int>(j));
        for (int i = 0; i < count; ++i)
            o[i] = averaged_byte(sum[i], scale);
    }
}

template <int N>
void average_rows_of(const image_rows& source, const image_rows& intermediate, int top, int bottom)
{
    const std::vector<average_span> plan = average_plan(source.width, intermediate.width);
    for (int r = top; r <= bottom; ++r) {
        const unsigned char* from = source.row(std::min(r, last_of(source.height)));
        unsigned char* to = intermediate.row(r);
        average_lines<N>(
            plan, source.width, N, nullptr, [&](int k) { return from + static_cast<std::ptrdiff_t>(k) * N; },
            [&](int j) { return to + static_cast<std::ptrdiff_t>(j) * N; });
    }
}

} // namespace

void scale_nearest_truncating(const image_rows& source, const image_rows& result, int top, int bottom)
{
    if (source.is_empty() || result.is_empty() || bottom < top)
        return;
    ZO_ASSERT(source.bytes_per_pixel == result.bytes_per_pixel);
    const float rx = ratio_of(source.width, result.width);
    const float ry = ratio_of(source.height, result.height);
    if (result.bytes_per_pixel == 1)
        copy_nearest<1>(source, result, top, bottom, rx, ry, truncated_position);
    else if (result.bytes_per_pixel == 4)
        copy_nearest<4>(source, result, top, bottom, rx, ry, truncated_position);
    else
        ZO_ASSERT(result.bytes_per_pixel == 1 || result.bytes_per_pixel == 4);
}

void scale_nearest_rounding_bpp1(const image_rows& source, const image_rows& result, int top, int bottom)
{
    if (source.is_empty() || result.is_empty() || bottom < top)
        return;
    ZO_ASSERT(source.bytes_per_pixel == 1 && result.bytes_per_pixel == 1);
    copy_nearest<1>(source, result, top, bottom, ratio_of(source.width, result.width),
                    ratio_of(source.height, result.height), rounded_position);
}

void scale_nearest_fixed_point_bpp4(const image_rows& source, const image_rows& result, int top, int bottom)
{
    if (source.is_empty() || result.is_empty() || bottom < top)
        return;
    ZO_ASSERT(source.bytes_per_pixel == 4 && result.bytes_per_pixel == 4);
    const std::int64_t kx = static_cast<std::int64_t>(source.width) * 1024 / result.width;
    const std::int64_t ky = static_cast<std::int64_t>(source.height) * 1024 / result.height;
    copy_nearest<4>(source, result, top, bottom, kx, ky, fixed_point_position);
}

void upscale_bilinear_bpp4(const image_rows& source, const image_rows& result, int top, int bottom)
{
    if (source.is_empty() || result.is_empty() || bottom < top)
        return;
    ZO_ASSERT(source.bytes_per_pixel == 4 && result.bytes_per_pixel == 4);
    const float rx = ratio_of(source.width, result.width);
    const float ry = ratio_of(source.height, result.height);
    std::vector<upscale_tap> columns(result.width);
    for (int x = 0; x < result.width; ++x)
        columns[x] = four_byte_tap(x, rx, source.width);
    for (int y = top; y <= bottom; ++y) {
        const upscale_tap row = four_byte_tap(y, ry, source.height);
        const unsigned char* upper = source.row(row.first);
        const unsigned char* lower = source.row(row.first + row.step);
        unsigned char* out = result.row(y);
        for (int x = 0; x < result.width; ++x) {
            const upscale_tap& col = columns[x];
            const unsigned char* p00 = upper + static_cast<std::ptrdiff_t>(col.first) * 4;
            const unsigned char* p01 = lower + static_cast<std::ptrdiff_t>(col.first) * 4;
            const unsigned char* p10 = p00 + col.step * 4;
            const unsigned char* p11 = p01 + col.step * 4;
            for (int b = 0; b < 4; ++b) {
                const int l = blend(p00[b], p01[b], row.weight);
                const int r = blend(p10[b], p11[b], row.weight);
                out[x * 4 + b] = static_cast<unsigned char>(blend(l, r, col.weight));
            }
        }
    }
}

void upscale_bilinear_bpp1(const image_rows& source, const image_rows& result, int top, int bottom)
{
    if (source.is_empty() || result.is_empty() || bottom < top)
        return;
    ZO_ASSERT(source.bytes_per_pixel == 1 && result.bytes_per_pixel == 1);
    const float kx = static_cast<float>(static_cast<double>(source.width) * 1024.0 / static_cast<double>(result.width));
    const float ky = static_cast<float>(static_cast<double>(source.height) * 1024.0 / static_cast<double>(result.height));
    const int ox = result.width / source.width;
    const int oy = result.height / source.height;
    std::vector<upscale_tap> columns(result.width);
    for (int x = 0; x < result.width; ++x)
        columns[x] = one_byte_tap(x, kx, ox, source.width);
    for (int y = top; y <= bottom; ++y) {
        const upscale_tap row = one_byte_tap(y, ky, oy, source.height);
        const unsigned char* upper = source.row(row.first);
        const unsigned char* lower = source.row(row.first + row.step);
        unsigned char* out = result.row(y);
        for (int x = 0; x < result.width; ++x) {
            const upscale_tap& col = columns[x];
            const int l = blend(upper[col.first], lower[col.first], row.weight);
            const int r = blend(upper[col.first + col.step], lower[col.first + col.step], row.weight);
            out[x] = static_cast<unsigned char>(blend(l, r, col.weight));
        }
    }
}

void average_rows(const image_rows& source, const image_rows& intermediate, int top, int bottom)
{
    if (source.is_empty() || intermediate.is_empty() || bottom < top)
        return;
    const int n = source.bytes_per_pixel;
    ZO_ASSERT((n == 1 || n == 4) && intermediate.bytes_per_pixel == n);
    ZO_ASSERT(intermediate.width >= 1 && intermediate.width <= source.width);
    if (n == 1)
        average_rows_of<1>(source, intermediate, top, bottom);
    else
        average_rows_of<4>(source, intermediate, top, bottom);
}

void average_columns(const image_rows& intermediate, const image_rows& result, int left, int right)
{
    if (intermediate.is_empty() || result.is_empty() || right < left)
        return;
    const int n = intermediate.bytes_per_pixel;
    ZO_ASSERT((n == 1 || n == 4) && result.bytes_per_pixel == n);
    ZO_ASSERT(result.height >= 1 && result.height <= intermediate.height);
    const std::vector<average_span> plan = average_plan(intermediate.height, result.height);
    // Columns in groups walked row by row: the same sums as column by column, but every row of
    // the intermediate is read front to back.
    const int group_columns = 256;
    std::vector<float> sums(static_cast<std::size_t>(group_columns) * n);
    for (int first = left; first <= right; first += group_columns) {
        const int columns = std::min(group_columns, right - first + 1);
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(first) * n;
        average_lines<0>(
            plan, intermediate.height, columns * n, sums.data(), [&](int k) { return intermediate.row(k) + offset; },
            [&](int j) { return result.row(j) + offset; });
    }
}

} // namespace zo
