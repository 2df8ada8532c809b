#include "zo/io/icc_fixed_point.h"

#include <cmath>

namespace zo {

std::uint32_t swap_bytes32(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

double s15fixed16_to_double(std::uint32_t value)
{
    const auto is_negative = static_cast<std::int32_t>(value) < 0;
    // The magnitude is taken in 64 bits: the most negative value has no 32-bit magnitude.
    const std::int64_t signed_value = static_cast<std::int32_t>(value);
    const std::int64_t magnitude = is_negative ? -signed_value : signed_value;
    const double result = static_cast<double>(magnitude >> 16) + static_cast<double>(magnitude & 0xFFFF) / 65536.0;
    return is_negative ? -result : result;
}

std::uint32_t double_to_s15fixed16(double v)
{
    // Values beyond the range (infinities too) take the nearest end; NaN is 0. Within it, through
    // a signed 64-bit value, so that negative numbers wrap instead of being undefined.
    if (std::isnan(v))
        return 0;
    const double scaled = std::floor(v * 65536.0 + 0.5);
    const double lowest = -2147483648.0; // -32768.0
    const double highest = 2147483647.0; // 32767.99998
    const double clamped = scaled < lowest ? lowest : (scaled > highest ? highest : scaled);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(clamped));
}

} // namespace zo
