#pragma once

// Entry points of the fuzz targets in tests/fuzz, also run by the unit tests over cut and
// mutated fixtures. Each takes any bytes, returns 0, and aborts when a round trip breaks.

#include <cstddef>
#include <cstdint>

namespace zo_fuzz {

// Text → value → text twice, in both forms: the second text equals the first.
int json_round_trip(const std::uint8_t* data, std::size_t size);

// Bytes → packet → bytes → packet, in both record forms: the packets are equal.
int typed_packet_round_trip(const std::uint8_t* data, std::size_t size);

// Bytes → ICC profile → bytes → profile: when the first read succeeds, the second does too and
// writes the same bytes.
int icc_round_trip(const std::uint8_t* data, std::size_t size);

} // namespace zo_fuzz
