#pragma once

// Images of every store for the blur and shadow tests, filled from and read back as packed bytes.

#include "zo/core/exception.h"
#include "zo/image/image_rows.h"
#include "zo/io/image_freeimage.h"
#include "support/geometry_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace zo_test {

using s1_image = zo::image_unified<zo::image_simple<1, unsigned char>>;
using s4_image = zo::image_unified<zo::image_simple<4, unsigned char>>;
using c_image = zo::image_unified<zo::image_crossbreed>;
using f_image = zo::image_unified<zo::image_freeimage>;

// An image of w x h with bytes_per_pixel 1 or 4 as far as the store allows (S1 is always 1, S4
// and C always 4, F either).
template <typename Record>
Record make_filter_image(int w, int h, int bytes_per_pixel)
{
    if constexpr (std::is_same<Record, f_image>::value) {
        if (bytes_per_pixel == 1)
            return Record(w, h, 1);
    }
    return Record(w, h);
}

// Writes bytes (rows packed, width * bytes per pixel each) into the image.
template <typename Record>
void set_pixel_bytes(Record& image, const std::vector<unsigned char>& bytes)
{
    const zo::image_rows rows = zo::rows_of(image);
    const std::size_t row_bytes = static_cast<std::size_t>(rows.width) * rows.bytes_per_pixel;
    ASSERT_EQ(bytes.size(), row_bytes * rows.height);
    for (int y = 0; y < rows.height; ++y)
        std::memcpy(rows.row(y), bytes.data() + y * row_bytes, row_bytes);
}

template <typename Record>
std::vector<unsigned char> get_pixel_bytes(const Record& image)
{
    return pixel_bytes(zo::rows_of(image));
}

// Repeatable bytes where a share of the values are 0 and 255: every bias of masks and alpha.
inline std::vector<unsigned char> mask_like_bytes(std::size_t count, std::uint32_t seed)
{
    std::vector<unsigned char> bytes(count);
    std::uint32_t state = seed * 2654435761u + 7u;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        const unsigned kind = (state >> 28) & 3u;
        b = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<unsigned char>(state >> 16);
    }
    return bytes;
}

// Compares two byte images and names the first few differing bytes.
inline void expect_same_image(const std::vector<unsigned char>& want, const std::vector<unsigned char>& got, int width,
                              int bytes_per_pixel)
{
    ASSERT_EQ(want.size(), got.size());
    int shown = 0;
    for (std::size_t i = 0; i < want.size() && shown < 5; ++i) {
        if (want[i] != got[i]) {
            const std::size_t pixel = i / bytes_per_pixel;
            ADD_FAILURE() << "pixel (" << pixel % width << ", " << pixel / width << ") byte " << i % bytes_per_pixel
                          << ": want " << int(want[i]) << ", got " << int(got[i]);
            ++shown;
        }
    }
}

// The bands the runner cuts an extent into with n bands (empty ones skipped).
struct band {
    int first;
    int last;
};
inline std::vector<band> runner_bands(int extent, int n)
{
    std::vector<band> bands;
    const int g = extent / n;
    for (int i = 0; i < n; ++i) {
        const int first = i * g;
        const int last = i == n - 1 ? extent - 1 : first + g - 1;
        if (last >= first)
            bands.push_back({first, last});
    }
    return bands;
}
inline band band_of(int position, int extent, int n)
{
    for (const band& b : runner_bands(extent, n)) {
        if (position >= b.first && position <= b.last)
            return b;
    }
    return {0, extent - 1};
}

// The text of the zo::exception f throws, or "" when it throws none.
inline std::string thrown_text(const std::function<void()>& f)
{
    try {
        f();
    } catch (const zo::exception& e) {
        return e.what();
    }
    return std::string();
}

inline int clamp_position(int k, int count)
{
    return k < 0 ? 0 : (k >= count ? count - 1 : k);
}

} // namespace zo_test
