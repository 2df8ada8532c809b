#pragma once

// A colour of four single-precision floats, in memory order blue, green, red, alpha. It lives in
// core, with no Qt, so that the pixel and lookup-table code above it and the diagnostic printer
// here share one type.

#include <iosfwd>

namespace zo {

// In a lookup table b, g and r are output colour components on 0..1 (the developed 8-bit value
// × 0.003921569f); a is the output alpha on 0..255, unscaled.
struct pixel_argb_float {
    float b = 0.0f;
    float g = 0.0f;
    float r = 0.0f;
    float a = 0.0f;
};
static_assert(sizeof(pixel_argb_float) == 16, "four packed floats, as lookup tables store them");

// Writes "(r,g,b,a) ", each component as a double in the stream's current floating-point format.
std::ostream& operator<<(std::ostream& out, const pixel_argb_float& colour);

} // namespace zo
