/*
 * Compares the 32-bit hash with fixed expected values, then checks that the result depends on the
 * bytes and the seed, not on the address at which the bytes start.
 */
#include "zo/core/murmur_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(murmur_hash3, matches_the_published_x86_32_values)
{
    struct row {
        std::string bytes;
        std::uint32_t seed;
        std::uint32_t want;
    };
    // Together the lengths leave every possible remainder after blocks of four bytes: "aaa" is
    // tail only, "aaaa" is one block without a tail, and the 13 bytes of "Hello, world!" are three
    // blocks and one byte.
    const row rows[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7},
        {"", 0xFFFFFFFF, 0x81F16F39},
        {std::string(4, '\0'), 0, 0x2362F9DE},
        {"a", 0x9747B28C, 0x7FA09EA6},   // one tail byte
        {"aa", 0x9747B28C, 0x5D211726},  // two
        {"aaa", 0x9747B28C, 0x283E0130}, // three
        {"aaaa", 0x9747B28C, 0x5A97808A},
        {"abc", 0x9747B28C, 0xC84A62DD},
        {"abcd", 0x9747B28C, 0xF0478627},
        {"Hello, world!", 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes + " / seed " + std::to_string(r.seed));
        EXPECT_EQ(zo::murmur_hash3(r.bytes.data(), r.bytes.size(), r.seed), r.want);
    }
}

TEST(murmur_hash3, reads_blocks_at_any_alignment)
{
    const char text[] = "xThe quick brown fox";
    // The same 19 bytes now lie in the string's own storage, while text + 1 starts one byte into
    // the array.
    const std::string aligned(text + 1);
    EXPECT_EQ(zo::murmur_hash3(text + 1, aligned.size(), 7), zo::murmur_hash3(aligned.data(), aligned.size(), 7));
}

} // namespace
