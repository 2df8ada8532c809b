/*
 * Turns tone settings into lookup tables and runs them over pixel ranges, so the costly arithmetic
 * is done once per channel value and not once per pixel. Gamma needs only a table builder and the
 * matching apply function. The black and white stretch first needs a histogram: its bins and the
 * result of clip_count go to find_black_white, whose black point is on the scale stretch_table
 * expects. The functions share no state; tables and bins belong to the caller.
 */
#include "zo/image/image_tone.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace zo {

namespace {

// Truncation toward zero, saturated at the ends of the 32-bit range; NaN gives 0. (C++ leaves
// the conversion of a float outside the range undefined.)
std::int32_t saturated_int32(float v)
{
    // NaN fails both comparisons below and would reach the undefined conversion, so it is caught
    // first.
    if (std::isnan(v))
        return 0;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    // The bound is 2^31 because a float can't hold INT32_MAX; the next float below it, 2147483520,
    // still converts exactly.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// The limits are tested before the cast, so infinities never reach it, and a value just below
// full_scale rounds to full_scale at most.
template <typename T>
T clamp_rounded(double v, T full_scale)
{
    if (!(v >= 0.0))
        return 0; // NaN and negative values
    if (v >= static_cast<double>(full_scale))
        return full_scale;
    return static_cast<T>(std::round(v));
}

} // namespace

std::array<std::uint8_t, 256> gamma_table_8(float exponent)
{
    std::array<std::uint8_t, 256> table {};
    for (int i = 0; i < 256; ++i) {
        // With exponent 0.5, entry 64 goes 0.251, 0.501, 127.75 and ends as 128. With a negative
        // exponent entry 0 is infinite and ends as 255.
        const float t = static_cast<float>(i) / 255.0f;
        const float p = static_cast<float>(std::pow(static_cast<double>(t), static_cast<double>(exponent)));
        const float v = p * 255.0f;
        // roundf: halves away from zero, the same as std::round on the float value.
        table[i] = clamp_rounded<std::uint8_t>(static_cast<double>(std::roundf(v)), 255);
    }
    return table;
}

std::vector<std::uint16_t> gamma_table_16(float exponent)
{
    std::vector<std::uint16_t> table(65536);
    const double g = exponent;
    for (int i = 0; i < 65536; ++i)
        table[i] = clamp_rounded<std::uint16_t>(std::pow(i / 65535.0, g) * 65535.0, 65535);
    return table;
}

void apply_table_8(unsigned char* begin, unsigned char* end, int bytes_per_pixel, const std::uint8_t* table)
{
    if (bytes_per_pixel == 1) {
        for (unsigned char* p = begin; p < end; ++p)
            *p = table[*p];
        return;
    }
    for (unsigned char* p = begin; p + 4 <= end; p += 4) {
        p[2] = table[p[2]];
        p[1] = table[p[1]];
        p[0] = table[p[0]];
    }
}

void apply_table_16(unsigned char* begin, unsigned char* end, const std::uint16_t* table)
{
    for (unsigned char* p = begin; p + 8 <= end; p += 8) {
        std::uint16_t w[3];
        // Copying through w asks no alignment of p; only 6 of the 8 bytes are read and written
        // back, which leaves the alpha word alone.
        std::memcpy(w, p, sizeof w);
        w[2] = table[w[2]];
        w[1] = table[w[1]];
        w[0] = table[w[0]];
        std::memcpy(p, w, sizeof w);
    }
}

void count_brightness_8(const unsigned char* begin, const unsigned char* end, std::uint32_t* bins)
{
    // Counts are added to what bins already holds, so the caller zeroes them first. The increments
    // are not synchronised: ranges running at once need separate bins. Pure white sums to 765 and
    // shares bin 764.
    for (const unsigned char* p = begin; p + 4 <= end; p += 4)
        ++bins[std::min(p[0] + p[1] + p[2], brightness_bins_8 - 1)];
}

void count_brightness_16(const unsigned char* begin, const unsigned char* end, std::uint32_t* bins)
{
    for (const unsigned char* p = begin; p + 8 <= end; p += 8) {
        std::uint16_t w[3];
        std::memcpy(w, p, sizeof w);
        ++bins[std::min(w[0] + w[1] + w[2], brightness_bins_16 - 1)];
    }
}

std::int32_t clip_count(int width, int height, float percentage)
{
    // The pixel count is a 32-bit product; unsigned arithmetic keeps its wrap-around defined.
    const auto pixels = static_cast<std::int32_t>(static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height));
    const float fraction = percentage / 100.0f;
    return saturated_int32(static_cast<float>(pixels) * fraction);
}

// Bins are sums of three channels, so dividing by 3 returns to the channel's scale. The test is
// strict: with a clip count of 0 the first filled bin ends the search. If that is bin 30 from
// below and bin 700 from above, black is 29 / 3 and white 701 / 3.
black_white_points find_black_white(const std::uint32_t* bins, int bins_count, std::int32_t clip_count)
{
    const int top = bins_count - 1;
    const float top_point = static_cast<float>(top) / 3.0f;
    black_white_points points;

    points.black = top_point;
    std::int64_t total = 0;
    for (int i = 0; i <= top; ++i) {
        total += bins[i];
        if (total > clip_count) {
            points.black = i == 0 ? 0.0f : static_cast<float>(i - 1) / 3.0f;
            break;
        }
    }

    points.white = 0.0f;
    total = 0;
    for (int j = top; j >= 0; --j) {
        total += bins[j];
        if (total > clip_count) {
            points.white = j == top ? top_point : static_cast<float>(j + 1) / 3.0f;
            break;
        }
    }
    return points;
}

std::vector<std::uint16_t> stretch_table(float black, float factor, int full_scale)
{
    std::vector<std::uint16_t> table(static_cast<std::size_t>(full_scale) + 1);
    for (int value = 0; value <= full_scale; ++value) {
        const float stretched = (static_cast<float>(value) - black) * factor;
        // Infinite and NaN only where black and white meet: such values become 0.
        const std::int32_t v = std::isfinite(stretched) ? saturated_int32(stretched) : 0;
        // With black 10, factor 1.5 and full_scale 255, value 50 gives 60, value 5 gives -7 and so
        // 0, and value 200 gives 285 and so 255.
        table[value] = static_cast<std::uint16_t>(std::clamp(v, 0, full_scale));
    }
    return table;
}

} // namespace zo
