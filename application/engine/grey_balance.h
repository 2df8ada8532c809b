#pragma once

// The grey balance: three tone curves that move the average colour at the low clip point to a
// neutral dark grey and the one at the high clip point to a neutral light grey, and the offsets by
// which the black and white levels widen. How far toward black and white depends on Vibrance.

#include "engine/develop_params.h"

#include "zo/core/pixel_argb_float.h"
#include "zo/image/pixel_argb.h"

#include <iosfwd>

namespace engine {

struct grey_balance {
    tone_curve red{};
    tone_curve green{};
    tone_curve blue{};
    int desaturate_offset_black = 0;   // levels taken off the black level
    int desaturate_offset_white = 0;   // levels added to the white level
    // The curve points (B, G, R, A): [0] the low point, [1] the high point; before = measured
    // colour, after = where it goes. For the diagnostics.
    zo::pixel_argb_float before[2];
    zo::pixel_argb_float after[2];
    float vibrance_factor = 0.0f;
};

// average_low / average_high: the clip averages (alpha unused). lo_color, hi_color: the faders
// (0 switches that end off: its point stays (0,0,0) → (0,0,0), resp. (255,255,255) → itself).
// vibrance: percent 0..100, vf = 1 − v/100 in float; the grey of a clip colour is m × vf at the
// low end and 255 × (1 − vf) + m × vf at the high end, m = (B + G + R) div 3, the products and
// sums in double from float inputs, stored as float. The offsets are trunc(first_low × (1 − vf))
// and trunc((255 − first_high) × (1 − vf)) in float. Each curve runs parallel to the identity
// below the low point and above the high point and straight between them (lroundf); below 0 or
// above 255 it is cut off.
grey_balance calculate_gray_adjust(const zo::pixel_argb& average_low, const zo::pixel_argb& average_high,
                                   float lo_color, float hi_color, float vibrance, int first_point_one_percent_low,
                                   int first_point_one_percent_high);

void write_grey_balance_diagnostics(std::ostream& out, const grey_balance& g);

} // namespace engine
