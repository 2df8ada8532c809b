#pragma once

// The three-dimensional colour lookup table of the whole correction, and its two samplers.
// Every LUT file writer reads the table through the samplers, so it works for any edge.

#include "zo/core/pixel_argb_float.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zo {

class lut_rgba {
public:
    // The full-resolution 8-bit copy, used only with edge 256: 256³ four-byte entries laid out as
    // a 4096 × 4096 image of 32-bit ARGB pixels (bytes B, G, R, A). The raw block comes from the
    // C allocator with 32 bytes to spare; data is the raw address with its low four bits cleared
    // plus 16 (16-byte aligned). All null or 0 while the copy is absent.
    struct full_copy {
        full_copy() = default;
        full_copy(const full_copy&) = delete;
        full_copy& operator=(const full_copy&) = delete;
        full_copy(full_copy&& other) noexcept;
        full_copy& operator=(full_copy&& other) noexcept;
        ~full_copy();

        void* raw = nullptr;
        unsigned char* data = nullptr;
        std::uint64_t entries = 0;
    };

    lut_rgba() = default;
    lut_rgba(lut_rgba&&) noexcept = default;
    lut_rgba& operator=(lut_rgba&&) noexcept = default;
    lut_rgba(const lut_rgba&) = delete;            // a table is built once and handed on by value
    lut_rgba& operator=(const lut_rgba&) = delete;

    // The table's value at point (r, g, b) of a 17-point grid, each index 0..16. Exact copy of
    // the entry when edge_length is 17, else a trilinear sample (see the .cpp for the precision).
    pixel_argb_float sample_at_17(int r, int g, int b) const;

    // The table's value at the 8-bit input colour (r, g, b), each 0..255. Exact copy of the entry
    // when edge_length is 256, else a trilinear sample.
    pixel_argb_float sample_at_8bit(int r, int g, int b) const;

    // N, grid points per axis: 32 from the development engine, 17 after resampling for Photoshop.
    // Grid index i stands for the input value i × 255 / (N − 1).
    int edge_length = 0;
    // N³ entries; grid point (r, g, b) at index (r × N + g) × N + b (blue fastest, red slowest).
    // A sampler requires N ≥ 2 and exactly N³ entries (a failed toolkit assertion otherwise).
    std::vector<pixel_argb_float> values;
    full_copy values_full;
    std::string title;                              // UTF-8; empty from the engine
};

} // namespace zo
