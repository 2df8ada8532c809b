#pragma once

// Small values the engine's tests share.

#include "engine/develop_params.h"

#include "zo/image/pixel_argb.h"

#include <cstdint>

namespace engine_test {

inline engine::tone_curve identity_curve()
{
    engine::tone_curve c{};
    for (int i = 0; i < 256; ++i)
        c[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return c;
}

// Levels 0 and 255 and identity curves: the kernel's corrections without a measurement.
inline engine::develop_levels identity_levels()
{
    engine::develop_levels lv;
    lv.curve_red = lv.curve_green = lv.curve_blue = identity_curve();
    return lv;
}

inline zo::pixel_argb rgba(int r, int g, int b, int a = 255)
{
    zo::pixel_argb p;
    p.r = static_cast<std::uint8_t>(r);
    p.g = static_cast<std::uint8_t>(g);
    p.b = static_cast<std::uint8_t>(b);
    p.a = static_cast<std::uint8_t>(a);
    return p;
}

} // namespace engine_test
