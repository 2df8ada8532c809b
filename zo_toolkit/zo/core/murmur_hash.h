#pragma once

#include <cstddef>
#include <cstdint>

namespace zo {

// MurmurHash3, x86 32-bit variant, of length bytes at data. The bytes are read as little-endian
// 32-bit blocks whatever the host order, so a hash is the same on every machine. The caller
// chooses the seed; none is built in. Zero bytes with seed 0 hash to 0.
std::uint32_t murmur_hash3(const void* data, std::size_t length, std::uint32_t seed);

} // namespace zo
