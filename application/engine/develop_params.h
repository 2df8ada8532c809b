#pragma once

// The film development engine: pure functions from a snapshot of the user's settings, the
// measured levels and curves and the scan's pixels to developed pixels, histograms, levels,
// curves and lookup tables. What holds for all of it:
// - Arithmetic is IEEE single precision unless a function names double; the build forbids fused
//   multiply-add, so x * z + ox rounds twice. Integer conversions say truncation (static_cast) or
//   halves away from zero (lroundf). Developed pixels, levels and curves are pinned bit for bit.
// - Pixels are zo::pixel_argb (memory bytes B, G, R, A); the rows of an image lie back to back,
//   4 × width bytes apart.
// - Integer HSL (zo/image/colour_model.h): hue in thousandths of a degree, saturation and
//   lightness on 0..100000.
// - Nothing here reads a widget or keeps state between calls. The window reads its controls once
//   per run into a develop_params and hands copies to the work, so every function may run on any
//   thread.

#include <array>
#include <cstdint>

namespace engine {

// The user's development settings, as the controls hold them.
struct develop_params {
    bool invert = true;            // "invert_colors": each channel becomes 255 − c before anything else
    bool show_result = true;       // the eye toggle; off, the view shows the (inverted) scan only
    bool hatching = false;         // clip hatching in the view; never drawn in a product
    float hi_color = 100.0f;       // Hi-Color fader 0..400: high clip fraction 10^(v/100) / 10000;
                                   // 0 leaves the bright end's colour alone
    float lo_color = 100.0f;       // Lo-Color fader 0..400, the same for the dark end
    float vibrance = 80.0f;        // percent 0..100: the clip colours move 1 − v/100 of the way to grey
    float black_point = 100.0f;    // percent 0..200: 0 = level 0, 100 = the darkest 0.1 %, 200 = 10 %
    float white_point = 100.0f;    // percent 0..200, the same from the bright end (0 = level 255)
    float gamma = 10.0f;           // tenths 1..100, neutral 10: lightness exponent 1 / (g / 10)
    float tint_hue_deg = 0.0f;     // 0 <= h < 360
    float tint_factor = 0.0f;      // 0..1, the wheel point's distance from the centre; 0 = no tint
    float tint_saturation = 0.5f;  // 0..1: saturation multiplied by 2 × s, neutral 0.5
    bool booster = false;          // tint strength factor × 0.25 instead of factor × 0.125
};

// Field by field; a NaN value is never equal, so work keyed on the settings is redone.
inline bool operator==(const develop_params& a, const develop_params& b)
{
    return a.invert == b.invert && a.show_result == b.show_result && a.hatching == b.hatching
        && a.hi_color == b.hi_color && a.lo_color == b.lo_color && a.vibrance == b.vibrance
        && a.black_point == b.black_point && a.white_point == b.white_point && a.gamma == b.gamma
        && a.tint_hue_deg == b.tint_hue_deg && a.tint_factor == b.tint_factor
        && a.tint_saturation == b.tint_saturation && a.booster == b.booster;
}
inline bool operator!=(const develop_params& a, const develop_params& b) { return !(a == b); }
static_assert(sizeof(develop_params) == 44, "a new field of develop_params joins operator==");

// The settings the input measurement reads (inversion, clip colours, vibrance, black and white
// point); every other field at its default, so that two results compare equal exactly when the
// measurement would come out the same.
develop_params measurement_settings(const develop_params& p);
// The settings the output histogram reads: all but the view's show-result and hatching toggles.
develop_params output_histogram_settings(const develop_params& p);

// A per-channel tone curve: entry c is the new level of level c.
using tone_curve = std::array<std::uint8_t, 256>;

// What the measurement computed for the kernel.
struct develop_levels {
    int black_point = 0;           // black level on 0..100000 (100000 = level 255); may leave the range
    int white_point = 100000;      // white level, same scale
    tone_curve curve_red{};        // all zeros until the first measurement
    tone_curve curve_green{};
    tone_curve curve_blue{};
};

} // namespace engine
