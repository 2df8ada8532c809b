/*
 * Each output pixel is computed on its own: its position is mapped through the sampling frame to
 * one source pixel, which is inverted, corrected, written and, in a preview, hatched where it is
 * clipped. Settings derived from the run are worked out once per call, before the loops. No state
 * passes from one pixel to the next, so an image may be developed in bands of rows, in any order,
 * with the same result as in one go.
 */
#pragma once

// A plain second develop kernel, one pixel and one step at a time: no tables, pow per pixel,
// the colour converters called one after the other in the kernel's order of steps. The product's
// kernel must match it bit for bit. Header-only so that the benchmark can time it too.

#include "engine/develop_params.h"
#include "engine/sampling_frame.h"

#include "zo/image/colour_model.h"
#include "zo/image/pixel_argb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine_test {

// The defaults describe a final render with corrections, where show_result has no effect and no
// hatching is drawn.
struct reference_run {
    engine::develop_params params;
    engine::develop_levels levels;
    bool final_render = true;
    bool apply_corrections = true;
};

inline int reference_clamp_byte(long v)
{
    return static_cast<int>(std::clamp(v, 0L, 255L));
}

// Develops output rows first_row..end_row − 1 of an output_width-wide image. The frame must keep
// every truncated position inside int (the tests' frames do).
inline void reference_develop_rows(const reference_run& run, const engine::develop_source& source,
                                   const engine::sampling_frame& frame, zo::pixel_argb* output, int output_width,
                                   int first_row, int end_row)
{
    const engine::develop_params& p = run.params;
    // Per call.
    const bool hatch = p.hatching && !run.final_render;
    // A final render ignores show_result; a preview obeys it. With apply_corrections false neither
    // is corrected, though inversion still happens.
    const bool apply = run.apply_corrections && (run.final_render || p.show_result);
    const bool invert = p.invert;
    const float g = p.gamma;
    // Gamma is held in tenths: 10 gives exponent 1, 20 gives 0.5, which lifts the midtones.
    const float e = 1.0f / (g / 10.0f);
    const float H = p.tint_hue_deg;
    const float S = p.tint_factor * (p.booster ? 0.25f : 0.125f);
    const float M = 2.0f * p.tint_saturation;
    // Levels are in 100000ths and are truncated to the byte scale: 10000 gives 25.5, so 25; a
    // white point of 90000 gives 229 and a range of 204.
    const int b8 = static_cast<int>(static_cast<float>(run.levels.black_point) * 255.0f / 100000.0f);
    const int range = static_cast<int>(static_cast<float>(run.levels.white_point) * 255.0f / 100000.0f) - b8;

    for (int y = first_row; y < end_row; ++y) {
        for (int x = 0; x < output_width; ++x) {
            // The index uses the absolute row, so output must point at row 0 of the whole image
            // even when only a band is developed.
            zo::pixel_argb& out = output[static_cast<std::int64_t>(y) * output_width + x];
            // 1., 2. Sampling frame.
            const float sx = static_cast<float>(x) * frame.z + frame.offset.x;
            const float sy = static_cast<float>(y) * frame.z + frame.offset.y;
            // The cast truncates towards zero, so −0.5 lands on column 0, not −1.
            const int ix = static_cast<int>(sx);
            const int iy = static_cast<int>(sy);
            const QRect& rect = frame.readable;
            // QRect's right() and bottom() are the last column and row inside, hence > and not >=.
            if (ix < rect.left() || ix > rect.right() || iy < rect.top() || iy > rect.bottom()) {
                out = zo::pixel_argb();
                continue;
            }
            // 3. Read.
            const zo::pixel_argb in = source.pixels[static_cast<std::int64_t>(iy) * source.width + ix];
            int R = in.r;
            int G = in.g;
            int B = in.b;
            // 4. Invert.
            if (invert) {
                R = 255 - R;
                G = 255 - G;
                B = 255 - B;
            }
            // 5. Corrections.
            if (apply) {
                R = run.levels.curve_red[static_cast<std::size_t>(R)];
                G = run.levels.curve_green[static_cast<std::size_t>(G)];
                B = run.levels.curve_blue[static_cast<std::size_t>(B)];
                // With black at 25 and range 204, 127 becomes 102 × 255 / 204 = 127.5, rounded to
                // 128; 20 becomes −6 and is clamped to 0.
                if (range != 255) {
                    int* channels[3] = {&R, &G, &B};
                    for (int* c : channels) {
                        if (range == 0)
                            *c = *c <= b8 ? 0 : 255;   // no slope between equal levels
                        else
                            *c = reference_clamp_byte(
                                std::lroundf(static_cast<float>(*c - b8) * 255.0f / static_cast<float>(range)));
                    }
                }
                int h = 0;
                int s = 0;
                int l = 0;
                zo::rgb_to_hsl_8(static_cast<unsigned>(R), static_cast<unsigned>(G), static_cast<unsigned>(B), h, s, l);
                // The casts fix where precision is lost: a float quotient, pow in double, then
                // back to float before scaling. Changing any of them can change the last bit.
                // Lightness 25000 with exponent 0.5 gives 50000.
                const int l2 = static_cast<int>(
                    static_cast<float>(std::pow(static_cast<double>(static_cast<float>(l) / 100000.0f),
                                                static_cast<double>(e)))
                    * 100000.0f);
                zo::hsl_to_rgb_8(h, s, l2, R, G, B);
                if (S > 0.0f) {
                    int TR = 0;
                    int TG = 0;
                    int TB = 0;
                    // The tint is a fully saturated colour at the pixel's own new lightness.
                    zo::hsl_to_rgb_8(static_cast<int>(H * 1000.0f), 100000, l2, TR, TG, TB);
                    // Moves the channel by the share S towards the tint: 100 towards 200 with S =
                    // 0.25 gives 125.
                    R = R + static_cast<int>(std::lroundf(static_cast<float>(TR - R) * S));
                    G = G + static_cast<int>(std::lroundf(static_cast<float>(TG - G) * S));
                    B = B + static_cast<int>(std::lroundf(static_cast<float>(TB - B) * S));
                }
                // The tint may have shifted all three values, so they are read afresh. This round
                // trip through bytes also runs without a tint, since its rounding is part of the
                // result.
                zo::rgb_to_hsl_8(static_cast<unsigned>(R), static_cast<unsigned>(G), static_cast<unsigned>(B), h, s, l);
                const int s2 = static_cast<int>(static_cast<float>(s) * M);
                zo::hsl_to_rgb_8(h, s2, l, R, G, B);
            }
            // 6. Write.
            out.b = static_cast<std::uint8_t>(B);
            out.g = static_cast<std::uint8_t>(G);
            out.r = static_cast<std::uint8_t>(R);
            out.a = in.a;
            // 7. Hatching.
            if (hatch) {
                // k is constant along diagonals and steps every three output pixels: x + y of 3 to
                // 5 gives 1.
                const int k = (x + y) / 3;
                const int r = out.r;
                const int gg = out.g;
                const int b = out.b;
                // The order matters: pure white and pure black would also pass the last test,
                // which is meant for colours with only some channels at an end, such as (255, 120,
                // 60).
                if (r >= 254 && gg >= 254 && b >= 254) {
                    if (k % 2 == 1) {
                        out.r = 255; out.g = 255; out.b = 255;
                    } else {
                        out.r = 255; out.g = 128; out.b = 128;
                    }
                } else if (r <= 1 && gg <= 1 && b <= 1) {
                    if (k % 2 == 1) {
                        out.r = 0; out.g = 0; out.b = 0;
                    } else {
                        out.r = 128; out.g = 0; out.b = 0;
                    }
                } else if (std::min({r, gg, b}) == 0 || std::max({r, gg, b}) == 255) {
                    if (k % 3 == 0) {
                        out.r = 255; out.g = 0; out.b = 0;
                    } else if (k % 3 == 1) {
                        out.r = 0; out.g = 255; out.b = 0;
                    } else {
                        out.r = 0; out.g = 0; out.b = 255;
                    }
                }
            }
        }
    }
}

inline void reference_develop(const reference_run& run, const engine::develop_source& source,
                              const engine::sampling_frame& frame, zo::pixel_argb* output, int output_width,
                              int output_height)
{
    reference_develop_rows(run, source, frame, output, output_width, 0, output_height);
}

} // namespace engine_test
