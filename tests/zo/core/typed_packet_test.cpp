/*
 * Checks zo::typed_packet, a set of typed value lists with a byte form. Writing is compared with
 * hand-written bytes and reading with packets filled field by field, so neither direction vouches
 * for the other. After that both are combined: round trips, a cut at every length, a packet parsed
 * from its own string, and randomly changed bytes. The text and hex dumps are compared with
 * literal pieces of output.
 */
#include "zo/core/typed_packet.h"

#include "support/fuzz_entry_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Takes ints so that the tables can write values such as 0xFF without a narrowing error. Appending
// one char at a time keeps zero bytes.
std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (const int b : list)
        out += static_cast<char>(b);
    return out;
}

// A list added to the packet has to be added here too, or differences in it go unnoticed.
// Floating-point lists compare by value: -0.0f equals 0.0f, and a NaN would differ even from
// itself.
void expect_same(const zo::typed_packet& a, const zo::typed_packet& b)
{
    EXPECT_EQ(a.int8s, b.int8s);
    EXPECT_EQ(a.uint8s, b.uint8s);
    EXPECT_EQ(a.int16s, b.int16s);
    EXPECT_EQ(a.uint16s, b.uint16s);
    EXPECT_EQ(a.int32s, b.int32s);
    EXPECT_EQ(a.uint32s, b.uint32s);
    EXPECT_EQ(a.int64s, b.int64s);
    EXPECT_EQ(a.uint64s, b.uint64s);
    EXPECT_EQ(a.floats, b.floats);
    EXPECT_EQ(a.doubles, b.doubles);
    EXPECT_EQ(a.strings, b.strings);
}

struct write_row {
    const char* name;
    std::function<void(zo::typed_packet&)> fill;
    bool elements_only;
    std::string want;
};

TEST(typed_packet, writes_records_in_field_order)
{
    // A record opens with a tag. For the numeric types 0x10 is added when a count byte and several
    // values follow: 0x14 0x02 announces two uint16 values, and 258, which is 0x0102, is stored as
    // 02 01. Strings have tag 0x0C and a four-byte length. The "field order" row fills its lists
    // backwards to show that the order of output does not depend on the order of filling.
    const write_row rows[] = {
        {"one value", [](auto& p) { p.int8s = {5}; }, false, bytes({0x01, 0x05})},
        {"vector record", [](auto& p) { p.int8s = {1, 2}; }, false, bytes({0x11, 0x02, 0x01, 0x02})},
        {"elements only", [](auto& p) { p.int8s = {1, 2}; }, true, bytes({0x01, 0x01, 0x01, 0x02})},
        {"little-endian", [](auto& p) { p.uint16s = {258, 772}; }, false, bytes({0x14, 0x02, 0x02, 0x01, 0x04, 0x03})},
        {"string", [](auto& p) { p.strings = {"abc"}; }, false, bytes({0x0C, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63})},
        {"field order", [](auto& p) { p.strings = {""}; p.doubles = {1.0}; p.int8s = {-1}; }, false,
         bytes({0x01, 0xFF, 0x0A, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x0C, 0, 0, 0, 0})},
        {"float bits", [](auto& p) { p.floats = {1.0f}; p.int64s = {-2}; }, false,
         bytes({0x07, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0x00, 0x00, 0x80, 0x3F})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zo::typed_packet p;
        r.fill(p);
        EXPECT_EQ(p.to_bytes(r.elements_only), r.want);
    }
    // More than 255 values are never split into vector records.
    zo::typed_packet p;
    // The count of a vector record is one byte, so 256 is the first size that cannot use it. Each
    // value then takes a tag and a byte: 256 * 2 = 512.
    p.uint8s.assign(256, 7);
    const std::string out = p.to_bytes(false);
    ASSERT_EQ(out.size(), 512u);
    for (std::size_t i = 0; i < out.size(); i += 2)
        ASSERT_EQ(out.substr(i, 2), bytes({0x02, 0x07}));
}

struct read_row {
    const char* name;
    std::string input;
    // Fills the expected packet. A lambda that does nothing expects an empty one.
    std::function<void(zo::typed_packet&)> want;
};

TEST(typed_packet, reads_records)
{
    // Tags 11 and 27 carry an eight-byte length, tag 12 a four-byte one.
    const std::string abc64 = bytes({3, 0, 0, 0, 0, 0, 0, 0}) + "abc";
    // An unknown tag costs one byte, and reading goes on with the next. In the row on wrapping,
    // the text would begin at offset 9 and the length is 2^64 - 8, so offset plus length wraps to
    // 1 and looks as if it fitted. The length has to be compared with the bytes left instead.
    const read_row rows[] = {
        {"unknown tag skipped", bytes({0x0D, 0x01, 0x05}), [](auto& p) { p.int8s = {5}; }},
        {"tag 11 string", "\x0B" + abc64, [](auto& p) { p.strings = {"abc"}; }},
        {"tag 27 string", "\x1B" + abc64, [](auto& p) { p.strings = {"abc"}; }},
        {"vector replaces", bytes({0x01, 0x07, 0x11, 0x02, 0x08, 0x09}), [](auto& p) { p.int8s = {8, 9}; }},
        {"count 0 empties", bytes({0x01, 0x07, 0x11, 0x00}), [](auto&) {}},
        {"count 1", bytes({0x16, 0x01, 0x01, 0x00, 0x00, 0x80}), [](auto& p) { p.uint32s = {0x80000001u}; }},
        {"NUL in a string", bytes({0x0C, 0x02, 0, 0, 0, 0x00, 0x41}), [](auto& p) { p.strings = {std::string("\0A", 2)}; }},
        // A record cut off is dropped and reading stops; what came before stays.
        {"value cut off", bytes({0x01, 0x05, 0x03, 0x01}), [](auto& p) { p.int8s = {5}; }},
        {"count past the end", bytes({0x02, 0x09, 0x13, 0x03, 0x01, 0x00}), [](auto& p) { p.uint8s = {9}; }},
        {"string length past the end", bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x01, 0x05}), [](auto&) {}},
        {"64-bit length that would wrap", bytes({0x0B, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x05}), [](auto&) {}},
        {"length cut off", bytes({0x0C, 0x01, 0x00}), [](auto&) {}},
        {"count cut off", bytes({0x11}), [](auto&) {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zo::typed_packet want;
        r.want(want);
        zo::typed_packet got;
        got.strings = {"stale"};   // parse replaces everything
        got.parse(r.input);
        expect_same(got, want);
        expect_same(zo::typed_packet(r.input), want);
    }
}

// Fills every list, with extreme values among them. The 300 uint16 values exceed the one-byte
// count, so even the form with vector records contains single ones. The strings cover an empty
// text, one with a zero inside, kept by the explicit length 3, and one whose length needs more
// than one byte.
zo::typed_packet sample_packet()
{
    zo::typed_packet p;
    p.int8s = {-128, 127};
    p.uint8s = {255};
    p.int16s = {-32768, 1, 32767};
    p.uint16s.assign(300, 0xBEEF);
    p.int32s = {INT32_MIN, 0};
    p.uint32s = {0xFFFFFFFFu};
    p.int64s = {INT64_MIN, INT64_MAX};
    p.uint64s = {0, UINT64_MAX};
    p.floats = {-0.0f, 3.5f};
    p.doubles = {1e300, -2.25};
    p.strings = {"", std::string("a\0b", 3), std::string(300, 'x')};
    return p;
}

TEST(typed_packet, round_trips_and_survives_every_cut)
{
    const zo::typed_packet p = sample_packet();
    for (const bool elements_only : {false, true}) {
        SCOPED_TRACE(elements_only);
        const std::string full = p.to_bytes(elements_only);
        expect_same(zo::typed_packet(full), p);
        // Cut at every length: a whole record is kept or dropped, never half read. With one record
        // per element, the count read is the count of records that fit.
        std::vector<std::size_t> record_ends;
        if (elements_only) {
            zo::typed_packet grow;
            // Finds the record ends by parsing ever longer prefixes: a record ends at the first
            // length at which the element count rises. One more byte completes at most one record,
            // so one entry per step is enough.
            for (std::size_t n = 1; n <= full.size(); ++n) {
                grow.parse(full.substr(0, n));
                if (record_ends.size() < grow.element_count())
                    record_ends.push_back(n);
            }
            ASSERT_EQ(record_ends.size(), p.element_count());
        }
        for (std::size_t n = 0; n < full.size(); ++n) {
            const zo::typed_packet cut(full.substr(0, n));
            // With vector records a cut can drop several values at once, so that form is held only
            // to this upper bound.
            ASSERT_LE(cut.element_count(), p.element_count());
            if (elements_only) {
                // Counts the records that end at or before the cut. The first records are two
                // bytes each and end at 2, 4 and 6, so a cut at 5 leaves 2.
                std::size_t fitting = 0;
                while (fitting < record_ends.size() && record_ends[fitting] <= n)
                    ++fitting;
                ASSERT_EQ(cut.element_count(), fitting) << "cut at " << n;
            }
        }
    }
}

TEST(typed_packet, parses_one_of_its_own_strings)
{
    // A packet carried inside a string of another: the argument is the packet's own member.
    zo::typed_packet inner = sample_packet();
    zo::typed_packet p;
    p.strings = {inner.to_bytes(false), "second"};
    // The input lives in the very list that parse replaces, so it has to stay readable until all
    // of it is decoded. "second" must be gone afterwards.
    p.parse(p.strings[0]);
    expect_same(p, inner);
}

TEST(typed_packet, counts_and_dumps)
{
    zo::typed_packet p;
    p.int8s = {-1, 2};
    p.strings = {"a", "b", "c"};
    EXPECT_EQ(p.element_count(), 5u);

    zo::typed_packet empty;
    EXPECT_EQ(empty.hex_dump(), "");
    EXPECT_EQ(empty.to_string(false, false),
              "packet data: \n8-Bit ints (0): \n8-Bit unsigned ints (0): \n16-Bit ints (0): \n16-Bit unsigned ints (0): "
              "\n32-Bit ints (0): \n32-Bit unsigned ints (0): \n64-Bit ints (0): \n64-Bit unsigned ints (0): "
              "\nfloats (0): \ndoubles (0): \nstrings (0): ");

    zo::typed_packet q;
    q.int8s = {-1};
    q.uint8s = {255, 10};
    q.floats = {0.1f};
    q.doubles = {1234567.0, 0.5};
    q.strings = {std::string(100, 'a'), std::string(101, 'b')};
    // Each byte prints as two digits and a space, so 15 characters are five bytes: the single
    // record 01 FF, then the start of the vector record for {255, 10}.
    EXPECT_EQ(q.hex_dump().substr(0, 15), "01 FF 12 02 FF ");
    EXPECT_EQ(q.hex_dump().back(), ' ');
    // With the first argument true, a string over 100 bytes is replaced by a note of its size. 100
    // is still printed, 101 is not, and the call with false below prints both.
    const std::string text = q.to_string(true, true);
    EXPECT_EQ(text.substr(0, 38), "packet data:\n8-Bit ints (1):  -1\n8-Bit");
    EXPECT_NE(text.find("\n8-Bit unsigned ints (2):  255 10\n"), std::string::npos);
    EXPECT_NE(text.find("\nfloats (1):  0.1\ndoubles (2):  1.23457e+06 0.5\n"), std::string::npos);
    EXPECT_NE(text.find("\nstrings (2):  \"" + std::string(100, 'a') + "\" [string with 101 bytes skipped]"),
              std::string::npos);
    EXPECT_EQ(text.back(), ']');
    const std::string full = q.to_string(false, true);
    EXPECT_NE(full.find(" \"" + std::string(101, 'b') + "\""), std::string::npos);
}

} // namespace

namespace {

// The fuzz entry point over the fixture with bytes changed at random: it aborts when a packet
// does not survive writing and reading back.
TEST(typed_packet, mutated_bytes_round_trip)
{
    const std::string fixture = sample_packet().to_bytes(false);
    // The fixed seed gives the same inputs in every run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i) {
        // The + 1 makes the whole fixture a possible length, next to every shorter one down to
        // empty.
        std::string b = fixture.substr(0, random() % (fixture.size() + 1));
        // An empty input has no byte to change, and the remainder by its size would divide by
        // zero. It is still passed on.
        if (!b.empty())
            for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes)
                b[random() % b.size()] = static_cast<char>(random());
        zo_fuzz::typed_packet_round_trip(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    }
}

} // namespace
