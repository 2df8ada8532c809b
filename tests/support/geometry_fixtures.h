#pragma once

// Fixtures of the rotation and scaling tests: repeatable pixel patterns written through
// zo::image_rows, so one helper serves every store.

#include "zo/core/simd_support.h"
#include "zo/image/image_rows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zo_test {

// The first byte of pixel (x, y).
inline unsigned char* pixel_at(const zo::image_rows& rows, int x, int y)
{
    return rows.row(y) + static_cast<std::ptrdiff_t>(x) * rows.bytes_per_pixel;
}

// A value of an image record's pixel type (Record::fill_pixel) with every byte b.
template <typename Record>
typename Record::fill_pixel pixel_of(unsigned char b)
{
    typename Record::fill_pixel p;
    std::memset(static_cast<void*>(&p), b, sizeof(p));
    return p;
}

// Every byte of every pixel from a small linear congruential generator: repeatable, and rich
// enough that neighbours differ in every channel.
inline void fill_pattern(const zo::image_rows& rows, std::uint32_t seed)
{
    std::uint32_t state = seed * 2654435761u + 1u;
    for (int y = 0; y < rows.height; ++y) {
        unsigned char* row = rows.row(y);
        for (int i = 0; i < rows.width * rows.bytes_per_pixel; ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = static_cast<unsigned char>(state >> 24);
        }
    }
}

// Pixel (x, y) of a one-channel pattern: value(x, y) in every byte of the pixel.
template <typename F>
void fill_with(const zo::image_rows& rows, F value)
{
    for (int y = 0; y < rows.height; ++y) {
        for (int x = 0; x < rows.width; ++x) {
            for (int b = 0; b < rows.bytes_per_pixel; ++b)
                zo_test::pixel_at(rows, x, y)[b] = static_cast<unsigned char>(value(x, y));
        }
    }
}

// The pixel bytes row by row, without row filler.
inline std::vector<unsigned char> pixel_bytes(const zo::image_rows& rows)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(rows.width) * rows.height * rows.bytes_per_pixel);
    for (int y = 0; y < rows.height; ++y)
        bytes.insert(bytes.end(), rows.row(y), rows.row(y) + static_cast<std::ptrdiff_t>(rows.width) * rows.bytes_per_pixel);
    return bytes;
}

// The first byte of each pixel, row by row: what the one-channel examples show.
inline std::vector<int> first_channel(const zo::image_rows& rows)
{
    std::vector<int> values;
    for (int y = 0; y < rows.height; ++y) {
        for (int x = 0; x < rows.width; ++x)
            values.push_back(zo_test::pixel_at(rows, x, y)[0]);
    }
    return values;
}

// Every byte of every pixel equals the first byte of its pixel: the channels were sampled alike.
inline void expect_channels_alike(const zo::image_rows& rows)
{
    for (int y = 0; y < rows.height; ++y) {
        for (int x = 0; x < rows.width; ++x) {
            for (int b = 1; b < rows.bytes_per_pixel; ++b)
                ASSERT_EQ(pixel_at(rows, x, y)[b], pixel_at(rows, x, y)[0]) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// Caps the kernels' instruction set while it lives (the process-wide switch), then restores it.
class simd_level_scope {
public:
    explicit simd_level_scope(zo::simd_level limit)
        : old(zo::simd_support::level_limit())
    {
        zo::simd_support::set_level_limit(limit);
    }
    ~simd_level_scope() { zo::simd_support::set_level_limit(old); }
    simd_level_scope(const simd_level_scope&) = delete;
    simd_level_scope& operator=(const simd_level_scope&) = delete;

private:
    zo::simd_level old;
};

} // namespace zo_test
