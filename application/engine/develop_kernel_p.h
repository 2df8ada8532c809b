#pragma once

// The vector forms of the develop kernel's colour steps, compiled for AVX2 and for AVX-512 in
// files of their own.
// Only plain data crosses into it: the tables as raw arrays, the pixels as bytes.

#include <cstdint>

namespace engine {
namespace develop_avx2 {

// Raw views of the per-run tables (develop_tables), 32-bit entries for gathers.
// The HSL lightness and saturation of the unchanged colour and the tint's steps are computed, not
// looked up: a gather costs more than the arithmetic.
struct colour_tables {
    const std::int32_t* channel_words;   // 256: red | green << 8 | blue << 16 after invert, curve, level
    const std::int32_t* lightness;       // 511 by max + min: after gamma
    const std::int32_t* saturation;      // 256 by max − min: after the multiplier
    const std::int32_t* tint_words;      // 511 by max + min: tint red | green << 8 | blue << 16
    float tint_strength;                 // the step is lroundf((tint − channel) × strength)
    bool apply;
    bool tint;
};

// Develops the colours of the first count − count % 8 pixels of in (zo::pixel_argb words) into
// out, alpha kept, exactly as the plain path does; returns how many it did. in and out may be
// the same. Call only when zo::simd_support::use_avx2().
int develop_colours(const colour_tables& tables, const unsigned char* in, unsigned char* out, int count);

} // namespace develop_avx2

namespace develop_avx512 {

// develop_avx2::develop_colours sixteen pixels at a time with AVX-512 Foundation: the first
// count − count % 16 pixels, the same bits. Call only when zo::simd_support::use_avx512().
int develop_colours(const develop_avx2::colour_tables& tables, const unsigned char* in, unsigned char* out, int count);

} // namespace develop_avx512
} // namespace engine
