#pragma once

// The per-run tables of the develop kernel: everything of the settings, levels and curves that
// does not depend on the pixel, computed once so that the kernel's per-pixel work is table reads
// and the two HSL round trips.

#include "engine/develop_params.h"

#include <array>
#include <cstdint>

namespace engine {

struct develop_tables {
    struct rgb {
        int r = 0;
        int g = 0;
        int b = 0;
    };

    bool apply = false;   // the corrections after the inversion (gamma, tint, saturation) run
    bool tint = false;    // the tint step runs (strength above 0)
    bool hatch = false;   // clipped pixels get the view's hatching

    // Inversion, tone curve and level stretch folded into one table per channel, indexed by the
    // source byte. Without `apply` only the inversion (or nothing).
    tone_curve red{};
    tone_curve green{};
    tone_curve blue{};
    // The same three as one word per source byte, red | green << 8 | blue << 16, for the vector path.
    std::array<std::int32_t, 256> channel_words{};

    // HSL lightness (0..100000) by max + min (0..510) of the channels, which alone fixes it:
    // after gamma, and as it is.
    std::array<int, 511> lightness{};
    std::array<int, 511> plain_lightness{};
    // The fully saturated tint colour at that new lightness, indexed by max + min.
    std::array<rgb, 511> tint_colour{};
    std::array<std::int32_t, 511> tint_words{};   // the same as red | green << 8 | blue << 16
    // lroundf(d × strength) at index d + 255, for the difference d = tint − channel (−255..255).
    std::array<int, 511> tint_step{};
    float tint_strength = 0.0f;   // tint factor × 0.125, or × 0.25 with the booster
    // HSL saturation (0..100000) by max − min (0..255), which alone fixes it: as it is, and after
    // the multiplier (kept to 0..100000, as the converter would).
    std::array<int, 256> chroma_saturation{};
    std::array<int, 256> saturation{};
};

// The tables of one run. final_render: a product (no hatching, the eye toggle ignored);
// apply_corrections false: the inverted (or, with inversion off, unchanged) source only.
develop_tables make_develop_tables(const develop_params& params, const develop_levels& levels, bool final_render,
                                   bool apply_corrections);

// The level stretch of one channel value c (0..255) between b8 and b8 + range:
// clamp(lroundf((c − b8) × 255 / range), 0..255) in float. A range of 0 (black and white levels
// equal) has no slope: c <= b8 gives 0, above gives 255.
int stretch_level(int c, int b8, int range);

// The level b8 (0..255 for levels inside the scale) of a black or white level on the 0..100000
// scale: trunc(level × 255 / 100000) in float. 3921 gives 9.
int level_to_8bit(int level);

// The gamma exponent of the Gamma fader value (tenths): 1 / (g / 10) in float.
float gamma_exponent(float gamma);

} // namespace engine
