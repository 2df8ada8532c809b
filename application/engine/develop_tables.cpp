/*
 * Boils the settings and measured levels down to lookup tables, so that the kernel does little
 * arithmetic per pixel. Inversion, tone curve and level stretch fold into one table per channel;
 * gamma and tint are indexed by max + min, saturation by max − min. The order of building matters,
 * as the tint colours are made from the finished gamma table. Two further functions reset the
 * settings a given result does not depend on, so that comparing the remainder tells whether it
 * must be redone.
 */
#include "engine/develop_tables.h"

#include "zo/image/colour_model.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Starts from defaults and copies, so a setting the measurement begins to read must be added here,
// or changes to it will go unnoticed.
develop_params measurement_settings(const develop_params& p)
{
    develop_params m;
    m.invert = p.invert;
    m.hi_color = p.hi_color;
    m.lo_color = p.lo_color;
    m.vibrance = p.vibrance;
    m.black_point = p.black_point;
    m.white_point = p.white_point;
    return m;
}

// Works the other way round: a new setting counts unless it is reset here.
develop_params output_histogram_settings(const develop_params& p)
{
    develop_params o = p;
    o.show_result = develop_params().show_result;
    o.hatching = develop_params().hatching;
    return o;
}

namespace {

// The HSL lightness of any colour whose max + min is mm, from the converter itself.
int lightness_of_sum(int mm)
{
    int h = 0;
    int s = 0;
    int l = 0;
    // The two halves add up to mm and stay within a byte: 255 splits into 128 and 127, 510 into
    // 255 and 255.
    zo::rgb_to_hsl_8(static_cast<unsigned>((mm + 1) / 2), static_cast<unsigned>(mm / 2), static_cast<unsigned>(mm / 2),
                     h, s, l);
    return l;
}

// The HSL saturation of any colour whose max − min is c.
int saturation_of_chroma(int c)
{
    int h = 0;
    int s = 0;
    int l = 0;
    zo::rgb_to_hsl_8(static_cast<unsigned>(c), 0u, 0u, h, s, l);
    return s;
}

// trunc(v) for the converters, which clamp lightness and saturation to 0..100000 anyway; clamping
// first keeps settings outside the controls' ranges (a gamma of 0 or less) from an undefined
// conversion of an infinite or NaN value.
int to_hsl_scale(float v)
{
    // fmax returns its other operand for a NaN, so a NaN becomes 0.
    return static_cast<int>(std::fmin(std::fmax(v, 0.0f), 100000.0f));
}

} // namespace

// Truncates toward zero, so 50000 (127.5) gives 127. Levels outside 0..100000 give results outside
// 0..255.
int level_to_8bit(int level)
{
    return static_cast<int>(static_cast<float>(level) * 255.0f / 100000.0f);
}

float gamma_exponent(float gamma)
{
    return 1.0f / (gamma / 10.0f);
}

// Maps b8 to 0 and b8 + range to 255, clamping beyond them: with b8 = 20 and range = 200, level
// 120 gives 127.5, rounded to 128. A range of 0 becomes a hard step, which avoids dividing by
// zero.
int stretch_level(int c, int b8, int range)
{
    if (range == 0)
        return c <= b8 ? 0 : 255;
    const long v = std::lroundf(static_cast<float>(c - b8) * 255.0f / static_cast<float>(range));
    return static_cast<int>(std::clamp(v, 0L, 255L));
}

develop_tables make_develop_tables(const develop_params& params, const develop_levels& levels, bool final_render,
                                   bool apply_corrections)
{
    develop_tables t;
    t.hatch = params.hatching && !final_render;
    // A final render ignores the show-result toggle.
    t.apply = apply_corrections && (final_render || params.show_result);

    const int b8 = level_to_8bit(levels.black_point);
    const int range = level_to_8bit(levels.white_point) - b8;
    const tone_curve* curves[3] = {&levels.curve_red, &levels.curve_green, &levels.curve_blue};
    tone_curve* folded[3] = {&t.red, &t.green, &t.blue};
    for (int channel = 0; channel < 3; ++channel) {
        for (int v = 0; v < 256; ++v) {
            // Inversion happens even without corrections; the curve is then indexed by the
            // inverted value.
            int c = params.invert ? 255 - v : v;
            if (t.apply) {
                c = (*curves[channel])[static_cast<std::size_t>(c)];
                if (range != 255)
                    c = stretch_level(c, b8, range);
            }
            (*folded[channel])[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(c);
        }
    }
    for (std::size_t v = 0; v < 256; ++v)
        t.channel_words[v] = t.red[v] | t.green[v] << 8 | t.blue[v] << 16;
    // The remaining tables are read only by the corrections, so they are left unfilled.
    if (!t.apply)
        return t;

    // Gamma on the lightness: pow in double of the float quotient, the product back in float.
    const double e = gamma_exponent(params.gamma);
    // At gamma 20 the exponent is 0.5, so the middle sum 255 rises from 50000 to 70710.
    for (int mm = 0; mm <= 510; ++mm) {
        t.plain_lightness[static_cast<std::size_t>(mm)] = lightness_of_sum(mm);
        const float l = static_cast<float>(lightness_of_sum(mm)) / 100000.0f;
        t.lightness[static_cast<std::size_t>(mm)] =
            to_hsl_scale(static_cast<float>(std::pow(static_cast<double>(l), e)) * 100000.0f);
    }

    const float strength = params.tint_factor * (params.booster ? 0.25f : 0.125f);
    t.tint = strength > 0.0f;
    t.tint_strength = strength;
    if (t.tint) {
        const int hue = static_cast<int>(params.tint_hue_deg * 1000.0f);
        for (int mm = 0; mm <= 510; ++mm) {
            develop_tables::rgb& c = t.tint_colour[static_cast<std::size_t>(mm)];
            // Fully saturated tint at the lightness after gamma, which is why the loop above must
            // run first.
            zo::hsl_to_rgb_8(hue, 100000, t.lightness[static_cast<std::size_t>(mm)], c.r, c.g, c.b);
            t.tint_words[static_cast<std::size_t>(mm)] = c.r | c.g << 8 | c.b << 16;
        }
        // Covers every difference of two bytes; the offset of 255 puts d = −255 at index 0.
        for (int d = -255; d <= 255; ++d)
            t.tint_step[static_cast<std::size_t>(d + 255)] =
                static_cast<int>(std::lroundf(static_cast<float>(d) * strength));
    }

    // A setting of 0.5 gives 1 and changes nothing; 0.75 gives 1.5, taking 80000 to 120000, which
    // is clamped to 100000.
    const float multiplier = 2.0f * params.tint_saturation;
    for (int c = 0; c < 256; ++c) {
        t.chroma_saturation[static_cast<std::size_t>(c)] = saturation_of_chroma(c);
        t.saturation[static_cast<std::size_t>(c)] =
            to_hsl_scale(static_cast<float>(saturation_of_chroma(c)) * multiplier);
    }
    return t;
}

} // namespace engine
