#pragma once

// What the filters' vector sources (_sse2, _avx2) and the drivers share. Plain data and functions
// of internal linkage only: the _avx2 sources include this header too, and nothing built there
// with -mavx2 may be merged with a copy that runs on processors without AVX2.

#include <cstddef>

namespace zo {
namespace filter_kernels {

// The rows of one image: row y starts at origin + y * stride. width and height in pixels.
struct plane {
    unsigned char* origin;
    std::ptrdiff_t stride;
    int width;
    int height;
};

} // namespace filter_kernels
} // namespace zo

namespace {

inline unsigned char* plane_row(const zo::filter_kernels::plane& p, int y)
{
    return p.origin + static_cast<std::ptrdiff_t>(y) * p.stride;
}

inline int min_int(int a, int b) { return a < b ? a : b; }
inline int max_int(int a, int b) { return a > b ? a : b; }

// Sum of the values at the positions first .. last of a line of `count` values, each position
// clamped to 0 .. count - 1. value(k) reads the value at position k (0 <= k < count). The counts
// of clamped positions are multiplied out, so a radius far beyond the line costs no more.
template <typename Read>
int clamped_window_sum(int first, int last, int count, Read value)
{
    int sum = 0;
    const int low = min_int(last, -1) - first + 1;               // positions below 0
    if (low > 0)
        sum += low * value(0);
    const int high = last - max_int(first, count) + 1;           // positions beyond count - 1
    if (high > 0)
        sum += high * value(count - 1);
    const int inner_last = min_int(last, count - 1);
    for (int k = max_int(first, 0); k <= inner_last; ++k)
        sum += value(k);
    return sum;
}

// The start of a column pass: sums[j] = the clamped window sum of rows y1 - radius ..
// y1 + radius - 1 of the byte at first_byte + j * step of each row, for j = 0 .. count - 1.
inline void column_start_sums(const zo::filter_kernels::plane& p, int first_byte, int step, int count, int y1,
                              int radius, int* sums)
{
    for (int j = 0; j < count; ++j) {
        const int byte = first_byte + j * step;
        sums[j] = clamped_window_sum(y1 - radius, y1 + radius - 1, p.height,
                                     [&p, byte](int k) { return plane_row(p, k)[byte]; });
    }
}

// The same for the number of 0 bytes in each window (the shrink's counts), one byte per column.
inline void column_start_zero_counts(const zo::filter_kernels::plane& p, int first_byte, int count, int y1,
                                     int radius, int* counts)
{
    for (int j = 0; j < count; ++j) {
        const int byte = first_byte + j;
        counts[j] = clamped_window_sum(y1 - radius, y1 + radius - 1, p.height,
                                       [&p, byte](int k) { return plane_row(p, k)[byte] == 0 ? 1 : 0; });
    }
}

inline int clamp_byte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace
