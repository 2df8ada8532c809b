#pragma once

// The black and white levels of the input measurement, found in the normalised luminance
// histogram of the inverted scan relative to its darkest and brightest 0.1 % and 10 %.

#include <array>
#include <iosfwd>

namespace engine {

struct level_search {
    int black = 0;                          // level 0..255 before the grey balance's offset
    int white = 255;
    int first_point_one_percent_low = 0;    // first bin from the dark end reaching 0.1 %; 256 when none did
    int first_point_one_percent_high = 255; // the same from the bright end
    // What the diagnostics show: the fader values, the luminance total, and for each walk the
    // cumulative sum where it stopped, its target and the 10 % bin (−1 unless it was reached).
    float black_fader = 0.0f;
    float white_fader = 0.0f;
    float total = 0.0f;
    float black_collected = 0.0f;
    float black_target = 0.0f;
    int black_ten_percent = -1;
    float white_collected = 0.0f;
    float white_target = 0.0f;
    int white_ten_percent = -1;
};

// luminance: 256 bins in any scale (the measurement's are normalised); sums and products in
// float, in bin order. black_fader and white_fader: percent 0..200 (Black Point and White Point).
//  black, fader C <= 100: trunc(C / 100 × i), i the first bin from 0 where the sum reaches 0.1 %;
//               C > 100: trunc((C − 100) / 100 × (i10 − i) + i), i10 the first bin reaching 10 %.
//  white, fader G <= 100: trunc(i + (100 − G) / 100 × (255 − i)) from the bright end;
//               G > 100: trunc((1 − (G − 100) / 100) × (i − i10) + i10), where i is the first bin
//               whose sum is strictly above 0.1 %.
// At 100 the levels sit at the 0.1 % points, at 0 on 0 and 255, at 200 on the 10 % points.
level_search find_levels(const std::array<float, 256>& luminance, float black_fader, float white_fader);

// A level (0..255, may leave the range after the offsets) on the kernel's 0..100000 scale:
// trunc(level / 255 × 100000) in float; 10 gives 3921, 0 and 255 stay 0 and 100000.
int level_to_scale(int level);

// The diagnostic lines of the two walks, labels and values as "label: value" pairs.
void write_level_diagnostics(std::ostream& out, const level_search& s);

} // namespace engine
