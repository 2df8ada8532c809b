/*
 * Checks how an image record carries its tags and file-type flags beside the pixels of its store.
 * One helper marks a record, and two others tell a marked record from a fresh one after
 * construction, copy, move and self-move. Store-specific tests cover the cleared start, building a
 * record from a bare store, and a copy assignment that runs out of memory and must leave its
 * target as it was.
 */
#include "zo/image/image_unified.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>

namespace {

template <typename Record>
class unified_record : public ::testing::Test {};
using records = ::testing::Types<zo::image_unified<zo::image_simple<1, unsigned char>>,
                                 zo::image_unified<zo::image_simple<3, unsigned char>>,
                                 zo::image_unified<zo::image_simple<4, unsigned char>>,
                                 zo::image_unified<zo::image_crossbreed>>;
TYPED_TEST_SUITE(unified_record, records);

// is_tiff stays false between two flags that are true, so a copy that mixes up the flags or sets
// them all is noticed by expect_marked.
template <typename Record>
void mark(Record& r)
{
    r.tags[QStringLiteral("Orientation")] = QStringLiteral("Rotate 90 CW");
    r.tags[QStringLiteral("ColorSpace")] = QStringLiteral("sRGB");
    r.is_jpeg = true;
    r.is_tiff = false;
    r.is_raw = true;
}

template <typename Record>
void expect_marked(const Record& r)
{
    EXPECT_EQ(r.tags.size(), 2u);
    EXPECT_EQ(r.tags.at(QStringLiteral("Orientation")), QStringLiteral("Rotate 90 CW"));
    EXPECT_TRUE(r.is_jpeg);
    EXPECT_FALSE(r.is_tiff);
    EXPECT_TRUE(r.is_raw);
}

template <typename Record>
void expect_fresh(const Record& r)
{
    EXPECT_TRUE(r.tags.empty());
    EXPECT_FALSE(r.is_jpeg);
    EXPECT_FALSE(r.is_tiff);
    EXPECT_FALSE(r.is_raw);
}

// QRect's right and bottom are the last pixel inside, so 7 x 3 gives 6 and 2.
TYPED_TEST(unified_record, constructors_start_without_tags_and_flags_and_rect_spans_the_image)
{
    const TypeParam sized(7, 3);
    expect_fresh(sized);
    const QRect rect = sized.rect();
    EXPECT_EQ(rect.left(), 0);
    EXPECT_EQ(rect.top(), 0);
    EXPECT_EQ(rect.right(), 6);
    EXPECT_EQ(rect.bottom(), 2);
    EXPECT_GT(sized.bytes_per_pixel(), 0);

    const TypeParam empty;
    expect_fresh(empty);
    EXPECT_TRUE(empty.rect().isEmpty());
}

// The marks pass from source to copy, on to target and then to constructed. The two assignments
// start from a 1 x 1 image, so the size has to be replaced along with the tags.
TYPED_TEST(unified_record, copies_and_moves_carry_tags_and_flags)
{
    TypeParam source(4, 2);
    mark(source);

    TypeParam copy(source);
    expect_marked(copy);
    expect_marked(source);

    TypeParam assigned(1, 1);
    assigned = source;
    expect_marked(assigned);
    EXPECT_EQ(assigned.rect(), source.rect());

    TypeParam target(1, 1);
    target = std::move(copy);
    expect_marked(target);
    EXPECT_EQ(target.rect(), QRect(0, 0, 4, 2));
    // The moved-from record keeps no pixels and no tags; its flags stay.
    EXPECT_TRUE(copy.tags.empty());
    EXPECT_TRUE(copy.is_jpeg);
    EXPECT_TRUE(copy.rect().isEmpty());

    TypeParam constructed(std::move(target));
    expect_marked(constructed);
    EXPECT_TRUE(target.tags.empty());

    // Moving a record onto itself must keep everything. An assignment that released its own pixels
    // or tags before taking over the other's would lose them here.
    constructed = std::move(constructed);
    expect_marked(constructed);
    EXPECT_EQ(constructed.rect(), QRect(0, 0, 4, 2));
}

// The same third argument means different things by store: the three-byte store becomes zero in
// all 30 bytes, while the crossbreed becomes black with alpha 255.
TEST(unified_record_store_specific, cleared_and_black_constructors)
{
    const zo::image_unified<zo::image_simple<3, unsigned char>> cleared(5, 2, true);
    expect_fresh(cleared);
    for (int i = 0; i < 5 * 2 * 3; ++i)
        ASSERT_EQ(cleared.data[i], 0);

    const zo::image_unified<zo::image_crossbreed> black(3, 3, true);
    expect_fresh(black);
    EXPECT_EQ(black.pixel(2, 2), 0xFF000000u);
}

TEST(unified_record_store_specific, a_record_from_a_store_is_a_deep_copy_without_tags)
{
    zo::image_simple<4, unsigned char> store(2, 2);
    // 16 bytes are the whole store, 2 x 2 pixels of four bytes. As the four bytes of a pixel are
    // equal, the word read from the bridged record does not depend on channel order.
    std::memset(store.data, 0x5A, 16);
    const zo::image_unified<zo::image_simple<4, unsigned char>> record(store);
    // Different addresses with equal contents show that the record owns pixels of its own.
    EXPECT_NE(record.data, store.data);
    EXPECT_EQ(std::memcmp(record.data, store.data, 16), 0);
    expect_fresh(record);

    // The crossbreed record bridges from the four-byte simple store as well.
    const zo::image_unified<zo::image_crossbreed> bridged(store);
    EXPECT_EQ(bridged.pixel(1, 1), 0x5A5A5A5Au);
    expect_fresh(bridged);
}

// The allocation must come before any change to the target. The source has no tags and has is_tiff
// set, so copying either of them too early would make expect_marked fail.
TEST(unified_record_store_specific, a_failed_copy_assignment_keeps_pixels_tags_and_flags)
{
    zo::image_unified<zo::image_simple<1, unsigned char>> target(3, 1);
    target.data[0] = 42;
    mark(target);
    zo::image_unified<zo::image_simple<1, unsigned char>> impossible;
    // The fields describe 2^30 x 2^30 one-byte pixels, which is the 2^60 in count, far more than
    // can be allocated. No such pixels exist, so the copy must fail before reading them.
    impossible.width = impossible.height = 1 << 30;
    impossible.count = std::int64_t(1) << 60;
    impossible.is_tiff = true;
    EXPECT_THROW(target = impossible, std::bad_alloc);
    // Puts the record back to a truthful empty state before its destructor runs.
    impossible.count = 0;
    impossible.width = impossible.height = 0;

    expect_marked(target);
    EXPECT_EQ(target.width, 3);
    EXPECT_EQ(target.data[0], 42);
}

} // namespace
