#pragma once

// Conversions of single colours between RGB and two cylindrical models. All are pure and safe to
// call from any thread at once.
//
// The toolkit's integer HSL triple:
//   H  hue in thousandths of a degree. RGB-to-HSL results are 0..359999; HSL-to-RGB inputs may be
//      any int and are reduced modulo 360000 (-60000 means 300000).
//   S  chroma (largest channel minus smallest) as a fraction of full scale x 100000, 0..100000.
//      Not the classic HSL saturation: a colour keeps its S when only its lightness changes.
//   L  mean of the largest and smallest channel, as a fraction of full scale x 100000, 0..100000.
//   HSL-to-RGB clamps S and L into 0..100000; a saturation the lightness cannot carry is cut to
//   the largest one it can (hsl_to_rgb_16_keep_saturation moves the lightness instead).
//   Channels scale back with the factor 256/100000 (65536/100000), capped at 255 (65535): S = 0,
//   L = 50000 is grey 128 (32768).
// HSV: integer form hue in whole degrees, saturation and value in percent 0..100; floating form
// hue in degrees, saturation and value as fractions 0..1.
// Packed results hold blue in bits 0-7, green in 8-15, red in 16-23 and zero in 24-31, the byte
// order of zo::pixel_argb with alpha 0.
//
// The 8-bit HSL pair runs once per pixel in the development kernel, so it lives here inline and
// avoids data-dependent branches and run-time divisions.

#include "zo/image/pixel.h"

#include <cstdint>

namespace zo {

namespace colour_model_detail {

// ceil(60000 * 2^32 / c) for c = 1..255, 0 for c = 0. For 0 <= d <= c the product
// d * table[c] exceeds d * 60000 * 2^32 / c by less than d < 2^8, far less than the 2^32 / c
// between a quotient's fraction and the next whole number, so (d * table[c]) >> 32 is
// d * 60000 / c rounded down, exactly.
struct hue_reciprocal_table {
    std::uint64_t value[256];
};

constexpr hue_reciprocal_table make_hue_reciprocal_table()
{
    hue_reciprocal_table t{};
    for (std::uint64_t c = 1; c < 256; ++c)
        t.value[c] = ((std::uint64_t{60000} << 32) + c - 1) / c;
    return t;
}

inline constexpr hue_reciprocal_table hue_reciprocal = make_hue_reciprocal_table();

struct rgb_int {
    int r;
    int g;
    int b;
};

constexpr unsigned sextant_picks(unsigned k0, unsigned k1, unsigned k2, unsigned k3, unsigned k4, unsigned k5)
{
    return k0 | k1 << 2 | k2 << 4 | k3 << 6 | k4 << 8 | k5 << 10;
}

// One channel: min(2^Bits - 1, v * 2^Bits / 100000 rounded down) for v in 0..100000.
// The quotient is taken as (v * m) >> 32 with m = 2^32 * 2^Bits / 100000 rounded up: the
// excess is below 100000 / 2^32 < 1/3125, less than the gap between a fraction k/3125 of
// the exact quotient and the next whole number, so the result is exact on the whole range.
// It reaches 2^Bits only at v == 100000, and subtracting its bit Bits caps it without a branch.
template <unsigned Bits>
inline int scale_channel(unsigned v) noexcept
{
    constexpr std::uint64_t m = ((std::uint64_t{1} << (32 + Bits)) + 99999u) / 100000u;
    const unsigned q = static_cast<unsigned>((v * m) >> 32);
    return static_cast<int>(q - (q >> Bits));
}

// Steps after the half chroma is known: lightness l (0..100000, already final), half chroma h2
// (0..min(l, 100000 - l)), any hue; channels of Bits bits.
template <unsigned Bits>
inline rgb_int hsl_spread(int h, int l, int h2) noexcept
{
    int hue = h % 360000;
    hue += (hue >> 31) & 360000;                   // negative hues wrap upwards
    const unsigned sextant = static_cast<unsigned>(hue) / 60000u;
    const unsigned p = static_cast<unsigned>(hue) - sextant * 60000u;
    // Odd sextants fall from hi towards lo, even ones rise from lo towards hi. With
    // hi - lo == 2 * h2 the weighted mean ((60000 - q) * lo + q * hi) / 60000 is
    // lo + q * h2 / 30000, and q * h2 <= 60000 * 50000 fits in 32 unsigned bits.
    const unsigned odd = 0u - (sextant & 1u);
    const unsigned q = p + (odd & (60000u - 2u * p));   // 60000 - p in odd sextants
    const unsigned lo = static_cast<unsigned>(l - h2);
    const unsigned hi = static_cast<unsigned>(l + h2);
    const unsigned mid = lo + q * static_cast<unsigned>(h2) / 30000u;

    const int v[3] = {scale_channel<Bits>(lo), scale_channel<Bits>(mid), scale_channel<Bits>(hi)};
    // Which of v (0 lo, 1 mid, 2 hi) each channel takes, two bits per sextant. At a sextant
    // boundary mid equals lo or hi, so both neighbouring rules agree.
    constexpr unsigned red = sextant_picks(2, 1, 0, 0, 1, 2);
    constexpr unsigned green = sextant_picks(1, 2, 2, 1, 0, 0);
    constexpr unsigned blue = sextant_picks(0, 0, 1, 2, 2, 1);
    const unsigned shift = 2u * sextant;
    return {v[(red >> shift) & 3u], v[(green >> shift) & 3u], v[(blue >> shift) & 3u]};
}

// x clamped into 0..100000, in arithmetic rather than compares that may become branches.
inline int clamp_100000(int x) noexcept
{
    x &= ~(x >> 31);
    const int over = x - 100000;
    return 100000 + (over & (over >> 31));
}

// Clamps S and L and cuts S to what L can carry; returns the half chroma.
inline int hsl_half_chroma(int s, int& l) noexcept
{
    s = clamp_100000(s);
    l = clamp_100000(l);
    const int offset = l - 50000;
    const int sign = offset >> 31;
    const int room = 100000 - 2 * ((offset ^ sign) - sign);   // the largest S that L can carry
    const int cut = s - room;
    return (room + (cut & (cut >> 31))) >> 1;
}

} // namespace colour_model_detail

// RGB (0..255 each) to the integer HSL triple. Hue: the largest channel is red when red >= green
// and red >= blue, else blue when blue >= green, else green; the six-sector formula with 60000 per
// sector truncates toward zero. S = C * 100000 / 255, L = (max + min) * 100000 / 510, both rounded
// down.
inline void rgb_to_hsl_8(unsigned char r, unsigned char g, unsigned char b, int& h, int& s, int& l) noexcept
{
    const int ri = r;
    const int gi = g;
    const int bi = b;
    // Masks (all ones or zero) instead of branches: on a photograph the largest channel changes
    // from pixel to pixel, and a mispredicted branch costs more than the whole conversion.
    const int red = -static_cast<int>((ri >= gi) & (ri >= bi));
    const int blue = ~red & -static_cast<int>(bi >= gi);
    const int green = ~(red | blue);
    const int max = (red & ri) | (blue & bi) | (green & gi);
    const int gb = gi - bi;
    const int min_gb = bi + (gb & (gb >> 31));
    const int rm = ri - min_gb;
    const int min = min_gb + (rm & (rm >> 31));
    const int c = max - min;

    const int diff = (red & gb) | (blue & (ri - gi)) | (green & (bi - ri));
    // Red with blue above green lands just below 360000; with green == blue the hue is 0, not
    // 360000. A grey has c == 0 and diff == 0 and so gets hue 0 from the red case.
    const int base = (red & -static_cast<int>(bi > gi) & 360000) | (blue & 240000) | (green & 120000);

    const int sign = diff >> 31;
    const std::uint64_t magnitude = static_cast<std::uint64_t>((diff ^ sign) - sign);
    const int step = static_cast<int>((magnitude * colour_model_detail::hue_reciprocal.value[c]) >> 32);
    h = base + ((step ^ sign) - sign);
    s = static_cast<int>(static_cast<unsigned>(c) * 100000u / 255u);
    l = static_cast<int>(static_cast<unsigned>(max + min) * 100000u / 510u);
}

// The same for channels held in wider integers: only the low byte of each is used.
inline void rgb_to_hsl_8(unsigned r, unsigned g, unsigned b, int& h, int& s, int& l) noexcept
{
    rgb_to_hsl_8(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b), h, s,
                 l);
}

// 16-bit channels (0..65535): as rgb_to_hsl_8 in 64-bit arithmetic, S = C * 100000 / 65535 and
// L = (max + min) * 100000 / 131070. An 8-bit colour times 257 gives the 8-bit result.
void rgb_to_hsl_16(unsigned short r, unsigned short g, unsigned short b, int& h, int& s, int& l) noexcept;

// Integer HSL to 8-bit RGB (0..255 each).
inline void hsl_to_rgb_8(int h, int s, int l, int& r, int& g, int& b) noexcept
{
    const int h2 = colour_model_detail::hsl_half_chroma(s, l);
    const colour_model_detail::rgb_int c = colour_model_detail::hsl_spread<8>(h, l, h2);
    r = c.r;
    g = c.g;
    b = c.b;
}

inline void hsl_to_rgb_8(int h, int s, int l, unsigned char& r, unsigned char& g, unsigned char& b) noexcept
{
    int ri;
    int gi;
    int bi;
    hsl_to_rgb_8(h, s, l, ri, gi, bi);
    r = static_cast<unsigned char>(ri);
    g = static_cast<unsigned char>(gi);
    b = static_cast<unsigned char>(bi);
}

// Integer HSL to 16-bit RGB (0..65535 each); the float overload holds the same whole numbers.
// Each channel is the 8-bit result's channel times 256 plus a low byte.
void hsl_to_rgb_16(int h, int s, int l, float& r, float& g, float& b) noexcept;
void hsl_to_rgb_16(int h, int s, int l, int& r, int& g, int& b) noexcept;
void hsl_to_rgb_16(int h, int s, int l, unsigned short& r, unsigned short& g, unsigned short& b) noexcept;

// As hsl_to_rgb_16, but when S is more than L can carry the lightness yields: L becomes S / 2
// (L given <= 50000) or 100000 - S / 2 (above), so the colour keeps its full chroma.
void hsl_to_rgb_16_keep_saturation(int h, int s, int l, unsigned short& r, unsigned short& g,
                                   unsigned short& b) noexcept;

// RGB to HSV in single precision: hue 0..359 degrees, saturation and value 0..100 percent, all
// truncated (pure blue gives 239, pure magenta 299).
void rgb_to_hsv(unsigned char r, unsigned char g, unsigned char b, int& hue, int& saturation, int& value) noexcept;
// Hue in degrees [0, 360), saturation and value as fractions 0..1 (pure blue gives 239.99998).
void rgb_to_hsv_float(unsigned char r, unsigned char g, unsigned char b, float& hue, float& saturation,
                      float& value) noexcept;

// Integer HSV to RGB with truncating divisions. The hue wraps modulo 360; saturation and value
// are not clamped: callers pass 0..100. A saturation of 0 or less gives the grey value * 255 / 100.
pixel<3, unsigned char> hsv_to_rgb(int hue, int saturation, int value) noexcept;
std::uint32_t hsv_to_rgb_packed(int hue, int saturation, int value) noexcept;

// Floating HSV to RGB in single precision, each channel rounded half away from zero. Saturation
// and value are fractions 0..1 and not clamped; a NaN or infinite hue is taken as 0.
pixel<3, unsigned char> hsv_to_rgb_float(float hue, float saturation, float value) noexcept;
std::uint32_t hsv_to_rgb_float_packed(float hue, float saturation, float value) noexcept;

} // namespace zo
