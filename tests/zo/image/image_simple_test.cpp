/*
 * Checks the byte order of one pixel, then the pixel store in its one-, three- and four-byte
 * forms. The typed tests run the same body for each of those forms, so their sizes are always
 * scaled by bytes_per_pixel(). fill_pattern gives a store known content and same_pixels compares
 * two stores byte by byte, which is how copies, moves and failed assignments are judged.
 */
#include "zo/image/image_simple.h"
#include "zo/image/pixel.h"
#include "zo/image/pixel_argb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

TEST(pixel_argb, memory_order_is_b_g_r_a_and_the_word_is_aarrggbb)
{
    const zo::pixel_argb p(0x80102030u);
    unsigned char bytes[4];
    std::memcpy(bytes, &p, 4);
    EXPECT_EQ(bytes[0], 0x30); // blue
    EXPECT_EQ(bytes[1], 0x20); // green
    EXPECT_EQ(bytes[2], 0x10); // red
    EXPECT_EQ(bytes[3], 0x80); // alpha
    EXPECT_EQ(p.argb(), 0x80102030u);
    std::uint32_t word = 0;
    std::memcpy(&word, &p, 4);
    EXPECT_EQ(word, 0x80102030u); // little-endian: the same as a Format_ARGB32 pixel
}

template <typename Store>
class image_simple_store : public ::testing::Test {};
using simple_stores = ::testing::Types<zo::image_simple<1, unsigned char>, zo::image_simple<3, unsigned char>,
                                       zo::image_simple<4, unsigned char>>;
TYPED_TEST_SUITE(image_simple_store, simple_stores);

// The factor 7 is odd, so 256 successive bytes all differ before the pattern repeats, and a
// shifted copy shows up.
template <typename Store>
void fill_pattern(Store& s, int seed)
{
    for (std::int64_t i = 0; i < s.count * s.bytes_per_pixel(); ++i)
        s.data[i] = static_cast<unsigned char>(i * 7 + seed);
}

// Compares the pixel count but not the shape: 5 x 3 and 3 x 5 with equal bytes pass, so callers
// check width and height themselves. With no pixels it skips memcmp, which must not get null
// pointers even for length 0.
template <typename Store>
bool same_pixels(const Store& a, const Store& b)
{
    return a.count == b.count && (a.count == 0 || std::memcmp(a.data, b.data, a.count * a.bytes_per_pixel()) == 0);
}

TYPED_TEST(image_simple_store, block_alignment_and_spare_bytes)
{
    struct size_row { const char* name; int width, height; };
    const size_row rows[] = {{"0 x 0", 0, 0}, {"5 x 0", 5, 0}, {"0 x 5", 0, 5},   {"1 x 1", 1, 1},
                             {"3 x 2", 3, 2}, {"17 x 3", 17, 3}, {"33 x 1", 33, 1}, {"1 x 31", 1, 31}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TypeParam s(r.width, r.height);
        EXPECT_EQ(s.width, r.width);
        EXPECT_EQ(s.height, r.height);
        EXPECT_EQ(s.count, std::int64_t(r.width) * r.height);
        if (s.count == 0) {
            EXPECT_EQ(s.block, nullptr);
            EXPECT_EQ(s.data, nullptr);
            TypeParam copy(s);
            EXPECT_EQ(copy.block, nullptr);
            EXPECT_EQ(copy.data, nullptr);
            EXPECT_EQ(copy.count, 0);
            continue;
        }
        const auto block = reinterpret_cast<std::uintptr_t>(s.block);
        const auto data = reinterpret_cast<std::uintptr_t>(s.data);
        // Aligned data and a distance of 1 to 16 leave one position per block address: a block at
        // a multiple of 16 has its data 16 bytes in, one at 8 past a multiple has it 8 bytes in.
        EXPECT_EQ(data % 16, 0u);
        // 1 to 16 bytes into a block of count * N + 32 bytes: at least 16 spare bytes follow.
        EXPECT_GE(data - block, 1u);
        EXPECT_LE(data - block, 16u);
        // The whole image plus the spare bytes can be written without leaving the block.
        std::memset(s.data, 0xAB, static_cast<std::size_t>(s.count) * s.bytes_per_pixel() + 16);
    }
}

TYPED_TEST(image_simple_store, copies_are_deep_and_moves_empty_the_source)
{
    TypeParam source(5, 3);
    fill_pattern(source, 1);

    TypeParam copy(source);
    EXPECT_NE(copy.data, source.data);
    EXPECT_TRUE(same_pixels(copy, source));
    // The XOR is certain to change the byte. If both stores shared one block, source would change
    // too and the two would still compare equal.
    copy.data[0] ^= 0xFF;
    EXPECT_FALSE(same_pixels(copy, source));

    // Starts with another size, so the assignment has to replace both the block and the
    // dimensions.
    TypeParam assigned(2, 2);
    assigned = source;
    EXPECT_EQ(assigned.width, 5);
    EXPECT_EQ(assigned.height, 3);
    EXPECT_TRUE(same_pixels(assigned, source));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(assigned.data) % 16, 0u);

    const unsigned char* before = source.data;
    auto& self = source;
    source = self;
    // Self-assignment has to keep the very same block, not just equal pixels.
    EXPECT_EQ(source.data, before);

    TypeParam moved(std::move(copy));
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.block, nullptr);
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.width, 0);

    TypeParam target(1, 1);
    target = std::move(moved);
    EXPECT_EQ(target.width, 5);
    EXPECT_EQ(moved.data, nullptr);
    EXPECT_EQ(moved.count, 0);
    // Moving empties the source, so a self-move without a guard would lose the pixels.
    target = std::move(target);
    EXPECT_EQ(target.width, 5);
    EXPECT_NE(target.data, nullptr);
}

TYPED_TEST(image_simple_store, a_failed_copy_assignment_leaves_the_target_whole)
{
    TypeParam target(4, 2);
    fill_pattern(target, 3);
    // A deep copy, so it still holds the old pixels if the failed assignment damages target's
    // block.
    const TypeParam before(target);

    // A source whose block could never be allocated; its pixels are never read.
    TypeParam impossible;
    impossible.width = 1 << 30;
    impossible.height = 1 << 30;
    impossible.count = std::int64_t(1) << 60;
    EXPECT_THROW(target = impossible, std::bad_alloc);
    // Ends the claim to pixels that were never allocated before the object is destroyed.
    impossible.count = 0;
    impossible.width = impossible.height = 0;

    EXPECT_EQ(target.width, 4);
    EXPECT_EQ(target.height, 2);
    EXPECT_TRUE(same_pixels(target, before));
}

TYPED_TEST(image_simple_store, negative_sizes_are_a_programming_error)
{
    // The exception is a plain std::string, which a handler for std::exception doesn't catch.
    EXPECT_THROW(TypeParam(-1, 4), std::string);
}

TEST(image_simple, the_three_byte_store_can_start_cleared)
{
    zo::image_simple<3, unsigned char> s(7, 5, true);
    for (std::int64_t i = 0; i < s.count * 3; ++i)
        ASSERT_EQ(s.data[i], 0) << i;
    EXPECT_EQ(s.bytes_per_pixel(), 3);
}

} // namespace
