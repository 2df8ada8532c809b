#pragma once

// The trilinear read shared by the table's samplers and the ICC profile's CLUT sampler. Each
// caller finds its own cell and fraction per axis; the blend order and precision are common.

#include "zo/colour/lut_rgba.h"

#include <cstddef>
#include <cstdint>

namespace zo::lut_detail {

// The invariant every sampler and writer relies on: N ≥ 2 and exactly N³ entries. N³ is taken in
// 64 bits, where it can't wrap: an edge whose cube no vector could hold is refused first.
inline bool holds_all_entries(const lut_rgba& lut)
{
    constexpr std::uint64_t largest_edge = 2097151; // (2^21 − 1)³ < 2^63
    if (lut.edge_length < 2 || static_cast<std::uint64_t>(lut.edge_length) > largest_edge)
        return false;
    const std::uint64_t n = static_cast<std::uint64_t>(lut.edge_length);
    return static_cast<std::uint64_t>(lut.values.size()) == n * n * n;
}

// One axis of a read: the lower grid index (0..N − 2) and the fraction towards the next (0..1).
struct axis_position {
    unsigned cell;
    float t;
};

// (double)lo × (1 − (double)t) + (double)(hi × t), with hi × t a single-precision product and
// the sum rounded to single precision. Exported tables depend on this exact rounding.
inline float lerp(float lo, float hi, float t)
{
    const float hi_t = hi * t;
    return static_cast<float>(static_cast<double>(lo) * (1.0 - static_cast<double>(t)) + static_cast<double>(hi_t));
}

inline pixel_argb_float lerp(const pixel_argb_float& lo, const pixel_argb_float& hi, float t)
{
    return {lerp(lo.b, hi.b, t), lerp(lo.g, hi.g, t), lerp(lo.r, hi.r, t), lerp(lo.a, hi.a, t)};
}

// Blends the eight entries around the cell: four steps along red (at the green/blue corners
// (0,0), (0,1), (1,0), (1,1)), then two along green, then one along blue. The caller has
// checked that the table holds N³ entries and that every cell is at most N − 2.
inline pixel_argb_float interpolate(const lut_rgba& lut, axis_position r, axis_position g, axis_position b)
{
    const std::size_t n = static_cast<std::size_t>(lut.edge_length);
    const pixel_argb_float* v = lut.values.data();
    auto at = [&](unsigned dr, unsigned dg, unsigned db) -> const pixel_argb_float& {
        return v[((r.cell + dr) * n + (g.cell + dg)) * n + (b.cell + db)];
    };
    const pixel_argb_float c00 = lerp(at(0, 0, 0), at(1, 0, 0), r.t);
    const pixel_argb_float c01 = lerp(at(0, 0, 1), at(1, 0, 1), r.t);
    const pixel_argb_float c10 = lerp(at(0, 1, 0), at(1, 1, 0), r.t);
    const pixel_argb_float c11 = lerp(at(0, 1, 1), at(1, 1, 1), r.t);
    const pixel_argb_float c0 = lerp(c00, c10, g.t);
    const pixel_argb_float c1 = lerp(c01, c11, g.t);
    return lerp(c0, c1, b.t);
}

// The cell of a position on the grid: the truncation taken as unsigned and clamped from above
// to N − 2, so the top of the range reads the last cell with fraction 1.
inline unsigned cell_of(float position, int edge)
{
    const unsigned cell = static_cast<unsigned>(static_cast<int>(position));
    const unsigned last = static_cast<unsigned>(edge - 2);
    return cell > last ? last : cell;
}

} // namespace zo::lut_detail
