// The two rules of what one load may allocate: the size rule (bytes, whatever the file) and the
// file rule (pixels, by the file's own size), at their edges.

#include "zo/admission/decode_limit.h"

#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::uint64_t kib = 1024;

zo::decode_cost cost_of(std::uint64_t width, std::uint64_t height, std::uint64_t file_bytes,
                        std::uint64_t overhead_pixels = 0)
{
    zo::decode_cost cost;
    cost.width = width;
    cost.height = height;
    cost.decoded_bits = 8;
    cost.file_bytes = file_bytes;
    cost.overhead_pixels = overhead_pixels;
    return cost;
}

} // namespace

TEST(file_rule, a_file_may_become_64_mi_pixels_or_1024_a_byte_whichever_is_more)
{
    zo::set_max_decoded_bytes(std::uint64_t(1) << 40); // the size rule out of the way
    struct row {
        const char* name;
        zo::decode_cost cost;
        bool fits;
    };
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const row rows[] = {
        {"8192 x 8192 from one byte", cost_of(8192, 8192, 1), true},
        {"one pixel more", cost_of(8192 * 8192 + 1, 1, 1), false},
        {"8000 x 8000 from an empty file", cost_of(8000, 8000, 0), true},
        {"1024 pixels a byte of a 1-MiB file", cost_of(1024 * kib, 1024, 1024 * kib), true},
        {"one pixel more", cost_of(1024 * kib * 1024 + 1, 1, 1024 * kib), false},
        // A 29-byte PNM whose numbers FreeImage reads as 20000.
        {"20000 x 20000 from 29 bytes", cost_of(20000, 20000, 29), false},
        // The decoder's structures count: JPEG 2000 tiles of one pixel.
        {"a small image with structures past the rule", cost_of(255, 255, 73, std::uint64_t(64) << 20), false},
        {"a small image with structures within it", cost_of(255, 255, 73, (std::uint64_t(64) << 20) - 255 * 255), true},
        {"a claim that overflows stays huge", cost_of(most, most, most / 2), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo_test::message_capture messages;
        EXPECT_EQ(zo::decode_cost_fits("test", QStringLiteral("edge"), r.cost), r.fits);
        EXPECT_EQ(messages.count_containing(QStringLiteral("test refuses to load edge: ")), r.fits ? 0 : 1);
    }
    // Without a file (the program's own data), only the size rule holds.
    zo::decode_cost own = cost_of(20000, 20000, 0);
    own.file_bytes.reset();
    EXPECT_TRUE(zo::decode_cost_fits("test", QStringLiteral("own"), own));
    zo::set_max_decoded_bytes(0);
}

TEST(file_rule, the_size_rule_still_holds_within_it)
{
    zo::set_max_decoded_bytes(256 * kib * kib);
    zo_test::message_capture messages;
    // 8000 x 8000 fits the file rule from any file, but its 305 MiB with the working form don't fit.
    zo::decode_cost large = cost_of(8000, 8000, 1);
    large.working_bytes_per_pixel = 4;
    EXPECT_FALSE(zo::decode_cost_fits("test", QStringLiteral("edge"), large));
    EXPECT_EQ(messages.count_containing(QStringLiteral("one image may take")), 1);
    zo::decode_cost small = cost_of(4000, 4000, 1);
    small.working_bytes_per_pixel = 4;
    EXPECT_TRUE(zo::decode_cost_fits("test", QStringLiteral("edge"), small));
    zo::set_max_decoded_bytes(0);
}
