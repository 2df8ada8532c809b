/*
 * Packs two one-byte planes into the red and green bytes of a four-byte image, unpacks them again
 * and compares the bytes, for three kinds of image store. The first plane sets the size of the
 * packed image. The last test unpacks FreeImage bitmaps of other depths. Standard output is
 * captured before the first pack or unpack_rg call of a test, since some expectations are about
 * printed lines.
 */
#include "zo/image/image_pack.h"

#include "support/image_records.h"
#include "support/geometry_fixtures.h"
#include "support/stream_capture.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

using zo_test::s1_record;
using zo_test::s4_record;
using zo_test::c_record;
using zo_test::f_record;

s1_record plane(int width, int height, std::uint32_t seed)
{
    s1_record image(width, height);
    zo_test::fill_pattern(zo::rows_of(image), seed);
    return image;
}

std::vector<unsigned char> bytes_of(const s1_record& image)
{
    return zo_test::pixel_bytes(zo::rows_of(image));
}

template <typename Record>
class packing : public ::testing::Test {};
using records = ::testing::Types<s4_record, c_record, f_record>;
TYPED_TEST_SUITE(packing, records);

TYPED_TEST(packing, pack_then_unpack_gives_both_planes_back)
{
    zo_test::stdout_capture timing_lines;
    const s1_record red = plane(23, 17, 1);
    const s1_record green = plane(23, 17, 2);
    // The old size, tag and raw flag must all be gone after pack, so it can't just write into an
    // image already in use.
    TypeParam image(4, 4);
    image.tags[QStringLiteral("Make")] = QStringLiteral("Orvanta");
    image.is_raw = true;
    image.pack(red, green);
    EXPECT_EQ(image.rect(), QRect(0, 0, 23, 17));
    EXPECT_TRUE(image.tags.empty());
    EXPECT_FALSE(image.is_raw);
    const zo::image_rows rows = zo::rows_of(image);
    // This is the last pixel of 23 x 17. Byte 0 belongs to neither plane and stays 0; byte 3 is
    // opaque alpha.
    EXPECT_EQ(zo_test::pixel_at(rows, 22, 16)[0], 0);
    EXPECT_EQ(zo_test::pixel_at(rows, 22, 16)[3], 255);

    // Targets of the wrong size (or empty) are replaced; a target of the right size keeps its tags.
    s1_record red_back;
    s1_record green_back(23, 17);
    green_back.tags[QStringLiteral("Kept")] = QStringLiteral("yes");
    image.unpack_rg(red_back, green_back);
    EXPECT_EQ(bytes_of(red_back), bytes_of(red));
    EXPECT_EQ(bytes_of(green_back), bytes_of(green));
    EXPECT_EQ(green_back.tags.size(), 1u);

    const std::string lines = timing_lines.text();
    EXPECT_NE(lines.find(" \t<- pack"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" \t<- unpack_rg"), std::string::npos) << lines;
}

TYPED_TEST(packing, green_of_another_size_leaves_green_zero_and_an_empty_red_empties_the_image)
{
    zo_test::stdout_capture timing_lines;
    const s1_record red = plane(5, 3, 4);
    TypeParam image;
    image.pack(red, plane(5, 4, 5));
    const zo::image_rows rows = zo::rows_of(image);
    ASSERT_EQ(image.rect(), QRect(0, 0, 5, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            std::uint32_t word;
            std::memcpy(&word, zo_test::pixel_at(rows, x, y), 4);
            // Read as a little-endian word, a red value of 0x12 gives 0xFF120000: red in byte 2,
            // green in byte 1 and byte 0 both zero.
            EXPECT_EQ(word, 0xFF000000u | std::uint32_t(zo_test::pixel_at(zo::rows_of(red), x, y)[0]) << 16);
        }
    }
    // The image still holds 5 x 3 pixels from the pack above, so they have to be dropped.
    image.pack(s1_record(), plane(5, 3, 6));
    EXPECT_TRUE(zo::rows_of(image).is_empty());
}

TEST(freeimage_unpack, grey_goes_to_red_and_narrow_or_odd_depths_leave_the_targets_alone)
{
    zo_test::stdout_capture lines;
    f_record grey(6, 5);
    zo_test::fill_pattern(zo::rows_of(grey), 9);
    grey.convert_to_bytes_per_pixel(1);
    s1_record red;
    // Green already has the right size and holds a pattern, so the 30 zeros (6 x 5) expected below
    // show that unpack_rg clears it.
    s1_record green = plane(6, 5, 3);
    grey.unpack_rg(red, green);
    EXPECT_EQ(bytes_of(red), zo_test::pixel_bytes(zo::rows_of(grey)));
    EXPECT_EQ(bytes_of(green), std::vector<unsigned char>(30, 0));

    // 4 bits per pixel: nothing at all. 24 bits: refused with a line, nothing changed.
    f_record nibbles;
    nibbles.bitmap = FreeImage_Allocate(6, 5, 4);
    f_record rgb(6, 5);
    rgb.convert_to_bytes_per_pixel(3);
    for (const f_record* image : {&nibbles, &rgb}) {
        // Neither target is 6 x 5, so resizing one before the depth is checked would show.
        s1_record r = plane(2, 2, 1);
        s1_record g = plane(3, 1, 2);
        const std::vector<unsigned char> r_before = bytes_of(r);
        image->unpack_rg(r, g);
        EXPECT_EQ(bytes_of(r), r_before);
        EXPECT_EQ(g.rect(), QRect(0, 0, 3, 1));
    }
    EXPECT_NE(lines.text().find("unpack_rg does not support images with 3 bytes per pixel. Only 1 and 4 bytes per "
                                "pixel are supported."),
              std::string::npos)
        << lines.text();
}

} // namespace
