/*
 * Hashes bytes in three stages: whole 4-byte blocks, up to three leftover bytes, then a final
 * scramble of the state. The arithmetic is unsigned and wraps modulo 2^32.
 */
#include "zo/core/murmur_hash.h"

namespace zo {

namespace {

constexpr std::uint32_t c1 = 0xcc9e2d51;
constexpr std::uint32_t c2 = 0x1b873593;

std::uint32_t rotl32(std::uint32_t x, int r)
{
    // r must lie in 1..31, since a shift by 32 is undefined; the callers pass 13 and 15.
    return (x << r) | (x >> (32 - r));
}

std::uint32_t mix_block(std::uint32_t k)
{
    k *= c1;
    k = rotl32(k, 15);
    return k * c2;
}

} // namespace

std::uint32_t murmur_hash3(const void* data, std::size_t length, std::uint32_t seed)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t block_count = length / 4;
    std::uint32_t h = seed;

    for (std::size_t i = 0; i < block_count; ++i) {
        const std::uint8_t* b = bytes + i * 4;
        // Assembling single bytes needs no alignment: 01 02 03 04 gives 0x04030201.
        const std::uint32_t k = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                std::uint32_t(b[3]) << 24;
        h ^= mix_block(k);
        h = rotl32(h, 13);
        h = h * 5 + 0xe6546b64;
    }

    const std::uint8_t* tail = bytes + block_count * 4;
    std::uint32_t k = 0;
    // For 7 bytes, one block is done and bytes 4 to 6 fall through all three cases.
    switch (length & 3) {
    case 3:
        k ^= std::uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= std::uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= mix_block(k);
    }

    // Separates inputs such as one and two zero bytes, whose state is equal up to here.
    h ^= static_cast<std::uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

} // namespace zo
