/*
 * Turns two measured clip colours and the Vibrance percentage into a 256-entry curve per channel.
 * calculate_gray_adjust first settles a before and an after point for each end, from the measured
 * colour or, when that end's fader is 0, from a fixed point that maps to itself. Only then does it
 * sample the line through both points for each channel. The points stay in the result, where the
 * diagnostics read them.
 */
#include "engine/grey_balance.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace engine {

namespace {

zo::pixel_argb_float as_floats(const zo::pixel_argb& c)
{
    // Filled in the order blue, green, red, alpha; swapping two values would still compile and
    // silently swap channels.
    return {static_cast<float>(c.b), static_cast<float>(c.g), static_cast<float>(c.r), 0.0f};
}

int channel_mean(const zo::pixel_argb& c)
{
    // Integer division drops the remainder: 10, 20 and 31 give 20.
    return (c.b + c.g + c.r) / 3;
}

// Below the low point, above the high point, between them; every value is also kept inside 0..255,
// which only a Vibrance outside 0..100 could leave.
std::uint8_t curve_entry(float x, float p0, float a0, float p1, float a1)
{
    float v = 0.0f;
    // The outer cases come first, so the division below runs only when p1 lies above p0 and can't
    // divide by zero. With 20 going to 26 and 220 to 230, x = 10 gives 16 and x = 120 gives 0.5 ×
    // 204 + 26 = 128.
    if (x <= p0)
        v = a0 - p0 + x;
    else if (x >= p1)
        v = a1 - p1 + x;
    else
        return static_cast<std::uint8_t>(std::clamp(std::lroundf((x - p0) / (p1 - p0) * (a1 - a0) + a0), 0L, 255L));
    // Clamped before the cast, then truncated, while the middle stretch rounds: 15.6 becomes 15
    // here.
    return static_cast<std::uint8_t>(std::fmin(std::fmax(v, 0.0f), 255.0f));
}

void fill_curve(tone_curve& curve, float p0, float a0, float p1, float a1)
{
    for (int x = 0; x < 256; ++x)
        curve[static_cast<std::size_t>(x)] = curve_entry(static_cast<float>(x), p0, a0, p1, a1);
}

} // namespace

grey_balance calculate_gray_adjust(const zo::pixel_argb& average_low, const zo::pixel_argb& average_high,
                                   float lo_color, float hi_color, float vibrance, int first_point_one_percent_low,
                                   int first_point_one_percent_high)
{
    grey_balance g;
    const float vf = 1.0f - vibrance / 100.0f;
    g.vibrance_factor = vf;
    const double vfd = vf;
    const float away = static_cast<float>(255.0 * (1.0 - vfd));   // 255 × (1 − vf), the alpha of both points

    if (lo_color != 0.0f) {
        g.before[0] = as_floats(average_low);
        const float grey = static_cast<float>(channel_mean(average_low) * vfd);
        // Vibrance 25 (vf 0.75) takes a mean of 40 down to 30; Vibrance 0 keeps the mean.
        g.after[0] = {grey, grey, grey, away};
        g.desaturate_offset_black = static_cast<int>(static_cast<float>(first_point_one_percent_low) * (1.0f - vf));
    } else {
        g.before[0] = g.after[0] = {0.0f, 0.0f, 0.0f, 255.0f};
    }

    if (hi_color != 0.0f) {
        g.before[1] = as_floats(average_high);
        // Mirrors the low end toward white: Vibrance 25 takes a mean of 210 to 63.75 + 157.5 =
        // 221.25.
        const float grey = static_cast<float>(255.0 * (1.0 - vfd) + channel_mean(average_high) * vfd);
        g.after[1] = {grey, grey, grey, away};
        g.desaturate_offset_white =
            static_cast<int>(static_cast<float>(255 - first_point_one_percent_high) * (1.0f - vf));
    } else {
        // With both ends off, the curves are the identity.
        g.before[1] = g.after[1] = {255.0f, 255.0f, 255.0f, 0.0f};
    }

    const zo::pixel_argb_float& p0 = g.before[0];
    const zo::pixel_argb_float& a0 = g.after[0];
    const zo::pixel_argb_float& p1 = g.before[1];
    const zo::pixel_argb_float& a1 = g.after[1];
    fill_curve(g.red, p0.r, a0.r, p1.r, a1.r);
    fill_curve(g.green, p0.g, a0.g, p1.g, a1.g);
    fill_curve(g.blue, p0.b, a0.b, p1.b, a1.b);
    return g;
}

void write_grey_balance_diagnostics(std::ostream& out, const grey_balance& g)
{
    out << "grey_points_before[0]: " << g.before[0] << "grey_points_after[0]: " << g.after[0]
        << "grey_points_before[1]: " << g.before[1] << "grey_points_after[1]: " << g.after[1]
        << "vibrance_factor: " << g.vibrance_factor << " desaturate_offset_black: " << g.desaturate_offset_black
        << " desaturate_offset_white: " << g.desaturate_offset_white << std::endl;
}

} // namespace engine
