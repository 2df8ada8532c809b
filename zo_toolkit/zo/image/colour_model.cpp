/*
 * Converts single colours between RGB and HSL or HSV by plain arithmetic, keeping no state between
 * calls. Conversions from 16-bit HSL end in the header's hsl_spread and differ in the output type
 * or in how an excessive saturation is resolved. The HSV functions share one helper per direction
 * and number type, and the packed forms call the pixel forms, so both give identical channels.
 */
#include "zo/image/colour_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zo {

namespace {

constexpr float epsilon = 1e-20f;   // keeps the divisions of a grey or black finite

template <typename T>
struct rgb_of {
    T r;
    T g;
    T b;
};

// The HSV sextant k (0..5) puts the value v, the rising or falling mid and the floor lo onto red,
// green and blue.
template <typename T>
rgb_of<T> by_sextant(int k, T v, T mid, T lo)
{
    // Both callers fold the hue below 360 first, so the default case stands for sextant 5.
    switch (k) {
    case 0: return {v, mid, lo};
    case 1: return {mid, v, lo};
    case 2: return {lo, v, mid};
    case 3: return {lo, mid, v};
    case 4: return {mid, lo, v};
    default: return {v, lo, mid};
    }
}

// HSV to RGB with truncating integer arithmetic; channels as ints before the final narrowing.
rgb_of<int> hsv_to_rgb_int(int hue, int saturation, int value)
{
    const int vb = value * 255 / 100;
    if (saturation <= 0)
        return {vb, vb, vb};
    // The remainder keeps the sign of the hue, hence the correction: -30 stays -30 and then
    // becomes 330.
    hue %= 360;
    if (hue < 0)
        hue += 360;
    const int sb = saturation * 255 / 100;
    const int k = hue / 60;
    const int p = hue % 60;
    const int lo = (255 - sb) * vb / 255;
    // Odd sextants fall with p and even ones rise. Hue 90 at full saturation and value has k = 1
    // and p = 30, so mid is 255 - 30 * 255 / 60 = 128 and the colour is (128, 255, 0).
    const int mid = (k & 1) ? (255 - p * sb / 60) * vb / 255 : (255 - (60 - p) * sb / 60) * vb / 255;
    return by_sextant(k, vb, mid, lo);
}

// The same in single precision; channels before rounding.
rgb_of<float> hsv_to_rgb_float_channels(float hue, float saturation, float value)
{
    const float v = value * 255.0f;
    if (saturation <= 0.0f) {
        // Greys are truncated here, before the caller's rounding: value 0.5 gives 127.5 and so
        // 127, not 128.
        const float grey = std::trunc(v);
        return {grey, grey, grey};
    }
    if (hue < 0.0f)
        hue = std::fmod(hue, 360.0f) + 360.0f;
    hue = std::fmod(hue, 360.0f);   // also folds a tiny negative hue that rounded up to 360
    if (std::isnan(hue))
        hue = 0.0f;   // a NaN or infinite hue, which no sextant holds
    const int k = static_cast<int>(hue / 60.0f);
    const float p = std::fmod(hue, 60.0f);
    const float s = saturation * 255.0f;
    const float lo = (255.0f - s) * v / 255.0f;
    const float mid = (k & 1) ? (255.0f - s * p / 60.0f) * v / 255.0f : (255.0f - s * (60.0f - p) / 60.0f) * v / 255.0f;
    return by_sextant(k, v, mid, lo);
}

unsigned char round_channel(float c)
{
    // The cast keeps the low byte only, so the rounded channel must already lie within 0..255.
    return static_cast<unsigned char>(std::lroundf(c));
}

pixel<3, unsigned char> to_pixel(int r, int g, int b)
{
    return {{static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b)}};
}

std::uint32_t pack(const pixel<3, unsigned char>& p)
{
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

colour_model_detail::rgb_int hsl_to_rgb_16_int(int h, int s, int l)
{
    // This call must come first: it takes l by reference and clamps it, and hsl_spread relies on
    // the clamped value.
    const int h2 = colour_model_detail::hsl_half_chroma(s, l);
    return colour_model_detail::hsl_spread<16>(h, l, h2);
}

} // namespace

void rgb_to_hsl_16(unsigned short r, unsigned short g, unsigned short b, int& h, int& s, int& l) noexcept
{
    // 64 bits are needed because 65535 * 100000 and 65535 * 60000 both exceed a 32-bit int.
    const std::int64_t ri = r;
    const std::int64_t gi = g;
    const std::int64_t bi = b;
    std::int64_t max;
    std::int64_t hue = 0;
    const std::int64_t min = std::min(ri, std::min(gi, bi));
    if (ri >= gi && ri >= bi) {
        max = ri;
        // Greys always land in this branch, since equal channels pass its test. The other two
        // branches can therefore divide by max - min without a check.
        if (max != min) {
            hue = (gi - bi) * 60000 / (max - min);
            // Lifts a negative hue by a full turn: (65535, 0, 32768) gives -30000 and then 330000.
            if (bi >= gi)
                hue += 360000;
        }
    } else if (bi >= gi) {
        max = bi;
        hue = (ri - gi) * 60000 / (max - min) + 240000;
    } else {
        max = gi;
        hue = (bi - ri) * 60000 / (max - min) + 120000;
    }
    // Reached when green equals blue, and also when blue is so little above green that the
    // quotient truncates to 0.
    if (hue == 360000)
        hue = 0;
    h = static_cast<int>(hue);
    s = static_cast<int>((max - min) * 100000 / 65535);
    l = static_cast<int>((max + min) * 100000 / 131070);
}

void hsl_to_rgb_16(int h, int s, int l, float& r, float& g, float& b) noexcept
{
    const colour_model_detail::rgb_int c = hsl_to_rgb_16_int(h, s, l);
    r = static_cast<float>(c.r);
    g = static_cast<float>(c.g);
    b = static_cast<float>(c.b);
}

void hsl_to_rgb_16(int h, int s, int l, int& r, int& g, int& b) noexcept
{
    const colour_model_detail::rgb_int c = hsl_to_rgb_16_int(h, s, l);
    r = c.r;
    g = c.g;
    b = c.b;
}

void hsl_to_rgb_16(int h, int s, int l, unsigned short& r, unsigned short& g, unsigned short& b) noexcept
{
    const colour_model_detail::rgb_int c = hsl_to_rgb_16_int(h, s, l);
    r = static_cast<unsigned short>(c.r);
    g = static_cast<unsigned short>(c.g);
    b = static_cast<unsigned short>(c.b);
}

void hsl_to_rgb_16_keep_saturation(int h, int s, int l, unsigned short& r, unsigned short& g,
                                   unsigned short& b) noexcept
{
    const bool dark = l <= 50000;   // decided on the lightness as given, before clamping
    s = std::clamp(s, 0, 100000);
    l = std::clamp(l, 0, 100000);
    if (s + 2 * std::abs(l - 50000) > 100000) {
        // S = 80000 with L = 20000 needs 80000 + 60000, more than 100000, so L moves to 40000,
        // where the sum is exactly 100000.
        l = dark ? s / 2 : 100000 - s / 2;
        const int twice_distance = 2 * std::abs(l - 50000);
        // S = 80001 also gives L = 40000 because the half is truncated, so S drops to 80000.
        if (s + twice_distance > 100000)   // only an odd S is left one above
            s = 100000 - twice_distance;
    }
    // S and L fit each other by now, so half of S meets hsl_spread's limit on the half chroma
    // without hsl_half_chroma.
    const colour_model_detail::rgb_int c = colour_model_detail::hsl_spread<16>(h, l, s >> 1);
    r = static_cast<unsigned short>(c.r);
    g = static_cast<unsigned short>(c.g);
    b = static_cast<unsigned short>(c.b);
}

namespace {

// The common part of both RGB-to-HSV forms: the hue fraction |q| (taken in double precision),
// the saturation and the value, in the single-precision steps both forms are pinned to.
struct hsv_parts {
    double hue_fraction;
    float saturation;
    float value;
};

// Two conditional swaps bring the largest channel into x, while k records the hue offset that the
// swaps imply. Pure blue swaps twice: k goes from 0 to -1 and then to -1/3 + 1 = 2/3, which is 240
// degrees before rounding effects.
hsv_parts rgb_to_hsv_parts(unsigned char r, unsigned char g, unsigned char b)
{
    float x = static_cast<float>(r / 255.0);
    float y = static_cast<float>(g / 255.0);
    float z = static_cast<float>(b / 255.0);
    float k = 0.0f;
    if (z > y) {
        std::swap(y, z);
        k = -1.0f;
    }
    if (y > x) {
        std::swap(x, y);
        k = -2.0f / 6.0f - k;
    }
    const float c = x - std::min(y, z);
    // For a grey y equals z and k is still 0, so the hue is 0. The sign of q only reflects the
    // swaps, and the absolute value below removes it.
    const float q = k + (y - z) / (6.0f * c + epsilon);
    return {std::fabs(static_cast<double>(q)), c / (x + epsilon), x};
}

} // namespace

void rgb_to_hsv(unsigned char r, unsigned char g, unsigned char b, int& hue, int& saturation, int& value) noexcept
{
    const hsv_parts parts = rgb_to_hsv_parts(r, g, b);
    hue = static_cast<int>(parts.hue_fraction * 360.0);
    saturation = static_cast<int>(parts.saturation * 100.0f);
    value = static_cast<int>(parts.value * 100.0f);
}

void rgb_to_hsv_float(unsigned char r, unsigned char g, unsigned char b, float& hue, float& saturation,
                      float& value) noexcept
{
    const hsv_parts parts = rgb_to_hsv_parts(r, g, b);
    hue = static_cast<float>(parts.hue_fraction * 360.0);
    saturation = parts.saturation;
    value = parts.value;
}

pixel<3, unsigned char> hsv_to_rgb(int hue, int saturation, int value) noexcept
{
    // With saturation and value in 0..100 each channel is within 0..255, so the narrowing in
    // to_pixel loses nothing.
    const rgb_of<int> c = hsv_to_rgb_int(hue, saturation, value);
    return to_pixel(c.r, c.g, c.b);
}

std::uint32_t hsv_to_rgb_packed(int hue, int saturation, int value) noexcept
{
    return pack(hsv_to_rgb(hue, saturation, value));
}

pixel<3, unsigned char> hsv_to_rgb_float(float hue, float saturation, float value) noexcept
{
    const rgb_of<float> c = hsv_to_rgb_float_channels(hue, saturation, value);
    return {{round_channel(c.r), round_channel(c.g), round_channel(c.b)}};
}

std::uint32_t hsv_to_rgb_float_packed(float hue, float saturation, float value) noexcept
{
    return pack(hsv_to_rgb_float(hue, saturation, value));
}

} // namespace zo
