#include "zo/colour/lut_rgba.h"

#include "zo/colour/lut_interpolation_p.h"
#include "zo/core/assert.h"

#include <cstdlib>
#include <utility>

namespace zo {

lut_rgba::full_copy::full_copy(full_copy&& other) noexcept
    : raw(std::exchange(other.raw, nullptr))
    , data(std::exchange(other.data, nullptr))
    , entries(std::exchange(other.entries, 0))
{
}

lut_rgba::full_copy& lut_rgba::full_copy::operator=(full_copy&& other) noexcept
{
    if (this != &other) {
        std::free(raw);
        raw = std::exchange(other.raw, nullptr);
        data = std::exchange(other.data, nullptr);
        entries = std::exchange(other.entries, 0);
    }
    return *this;
}

lut_rgba::full_copy::~full_copy()
{
    std::free(raw);
}

namespace {

// Both samplers: S is the top input (16 or 255), M the edge read without arithmetic (17 or 256).
// Per axis the cell is trunc(i × step) and the fraction i ÷ (S ÷ (N − 1)) − cell, all in single
// precision; for N = 32 the 17-point grid falls on exact multiples of 1.9375.
template <int S>
pixel_argb_float sample(const lut_rgba& lut, float step, int r, int g, int b)
{
    const int n = lut.edge_length;
    ZO_ASSERT(lut_detail::holds_all_entries(lut));
    ZO_ASSERT(r >= 0 && r <= S && g >= 0 && g <= S && b >= 0 && b <= S);
    if (n == S + 1)
        return lut.values[(static_cast<std::size_t>(r) * n + g) * n + b];

    const float spacing = static_cast<float>(S) / static_cast<float>(n - 1);
    auto axis = [&](int i) {
        const unsigned cell = lut_detail::cell_of(static_cast<float>(i) * step, n);
        return lut_detail::axis_position{cell, static_cast<float>(i) / spacing - static_cast<float>(cell)};
    };
    return lut_detail::interpolate(lut, axis(r), axis(g), axis(b));
}

} // namespace

pixel_argb_float lut_rgba::sample_at_17(int r, int g, int b) const
{
    return sample<16>(*this, static_cast<float>(edge_length - 1) * 0.0625f, r, g, b);
}

pixel_argb_float lut_rgba::sample_at_8bit(int r, int g, int b) const
{
    return sample<255>(*this, static_cast<float>(edge_length - 1) / 255.0f, r, g, b);
}

} // namespace zo
