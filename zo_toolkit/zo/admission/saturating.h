#pragma once

// Arithmetic on sizes read from file headers, which may hold any value: a product or sum that
// does not fit is held at the largest value instead of wrapping, so a huge claim stays huge.

#include <cstdint>
#include <limits>

namespace zo::saturating {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t times(std::uint64_t a, std::uint64_t b)
{
    return a != 0 && b > most / a ? most : a * b;
}

constexpr std::uint64_t plus(std::uint64_t a, std::uint64_t b)
{
    return b > most - a ? most : a + b;
}

// a / b rounded up; b > 0.
constexpr std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b)
{
    return a / b + (a % b != 0);
}

} // namespace zo::saturating
