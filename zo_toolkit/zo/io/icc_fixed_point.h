#pragma once

// Conversions for the numeric fields of ICC profiles, which are big-endian words and s15Fixed16
// numbers (a signed 32-bit value in units of 1/65536).

#include <cstdint>

namespace zo {

// The value with its four bytes in reverse order.
std::uint32_t swap_bytes32(std::uint32_t value);

// The s15Fixed16 number held in value (read as signed): -32768.0 .. 32767.99998.
double s15fixed16_to_double(std::uint32_t value);

// floor(v * 65536 + 0.5) as the 32-bit word of an s15Fixed16 number; negative results in two's
// complement. 0.9642 gives 0xF6D6, 1.0 gives 0x10000. Values beyond -32768 .. 32767.99998
// (infinities too) give the nearest end, NaN gives 0.
std::uint32_t double_to_s15fixed16(double v);

} // namespace zo
