#pragma once

namespace zo {

// One entry of a lookup table, four single-precision floats in memory order B, G, R, A (the
// order of a 32-bit ARGB pixel's bytes). In a table b, g and r are output colour components
// on 0..1 (the developed 8-bit value × 0.003921569f); a is the output alpha on 0..255, unscaled.
struct pixel_argb_float {
    float b = 0.0f;
    float g = 0.0f;
    float r = 0.0f;
    float a = 0.0f;
};

} // namespace zo
