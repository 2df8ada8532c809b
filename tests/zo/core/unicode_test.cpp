/*
 * Checks the conversions between code points and UTF-8 or UTF-16 in both directions. Tables pin
 * the values at which the encoded length changes and the treatment of surrogates, cut-off input
 * and malformed input. The decoders advance a pointer given by reference and are told how many
 * units remain, so each row checks the value and the distance moved. The last test sends every
 * code point through the encoders and back.
 */
#include "zo/core/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads units.utf16, so it belongs to results whose utf16 flag is true. Plain ints make a failure
// print as numbers.
std::vector<int> utf16_units(const zo::encoded_character& e)
{
    std::vector<int> units;
    for (char16_t u : e.units.utf16)
        units.push_back(u);
    return units;
}

std::vector<int> utf8_bytes(const zo::encoded_character& e)
{
    std::vector<int> bytes;
    for (std::uint8_t b : e.units.utf8)
        bytes.push_back(b);
    return bytes;
}

TEST(unicode, code_point_to_utf16)
{
    struct row {
        const char* name;
        std::uint32_t code_point;
        std::vector<int> units; // all three, trailing zeros included
    };
    // A pair splits the code point minus 0x10000 into two halves of ten bits: 0x1F600 leaves
    // 0xF600, whose upper half 0x3D gives 0xD83D and lower half 0x200 gives 0xDE00. Input without
    // a UTF-16 form yields only zeros.
    const row rows[] = {
        {"ASCII", 0x41, {0x41, 0, 0}},
        {"last before surrogates", 0xD7FF, {0xD7FF, 0, 0}},
        {"first surrogate: none", 0xD800, {0, 0, 0}},
        {"last surrogate: none", 0xDFFF, {0, 0, 0}},
        {"first after surrogates", 0xE000, {0xE000, 0, 0}},
        {"last single unit", 0xFFFF, {0xFFFF, 0, 0}},
        {"first pair", 0x10000, {0xD800, 0xDC00, 0}},
        {"emoji", 0x1F600, {0xD83D, 0xDE00, 0}},
        {"last pair", 0x10FFFF, {0xDBFF, 0xDFFF, 0}},
        {"beyond Unicode: none", 0x110000, {0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const zo::encoded_character e = zo::unicode_character_to_utf16(r.code_point);
        // The flag names the encoding asked for and is set even when no unit was produced.
        EXPECT_TRUE(e.utf16);
        EXPECT_EQ(utf16_units(e), r.units);
    }
}

TEST(unicode, code_point_to_utf8)
{
    struct row {
        const char* name;
        std::uint32_t code_point;
        std::vector<int> bytes; // all six, trailing zeros included
    };
    // The code point is spread over a lead byte and groups of six bits: 0x80 gives 0xC0 + 2 and
    // 0x80 + 0. Surrogates are encoded here, unlike in UTF-16, and the round trip over all code
    // points relies on that.
    const row rows[] = {
        {"ASCII", 0x7F, {0x7F, 0, 0, 0, 0, 0}},
        {"first two-byte", 0x80, {0xC2, 0x80, 0, 0, 0, 0}},
        {"last two-byte", 0x7FF, {0xDF, 0xBF, 0, 0, 0, 0}},
        {"first three-byte", 0x800, {0xE0, 0xA0, 0x80, 0, 0, 0}},
        {"a surrogate is encoded too", 0xD800, {0xED, 0xA0, 0x80, 0, 0, 0}},
        {"last three-byte", 0xFFFF, {0xEF, 0xBF, 0xBF, 0, 0, 0}},
        {"first four-byte", 0x10000, {0xF0, 0x90, 0x80, 0x80, 0, 0}},
        {"last four-byte", 0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF, 0, 0}},
        {"beyond Unicode: none", 0x110000, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const zo::encoded_character e = zo::unicode_character_to_utf8(r.code_point);
        EXPECT_FALSE(e.utf16);
        EXPECT_EQ(utf8_bytes(e), r.bytes);
    }
    // The unused bytes are zero, so the result can be read as a C string.
    EXPECT_STREQ(reinterpret_cast<const char*>(zo::unicode_character_to_utf8(0xE9).units.utf8), "\xC3\xA9");
}

TEST(unicode, utf8_to_code_point)
{
    struct row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t remaining;
        std::uint32_t want;
        std::size_t moved;
    };
    // The lead byte decides the length, which must not exceed remaining: E2 82 AC gives 0x2000 +
    // 0x80 + 0x2C = 0x20AC. The second byte of C3 41 is not tested for being a continuation byte
    // and adds its full 0x41, so the result is 0xC0 + 0x41 = 0x101.
    const row rows[] = {
        {"ASCII", {0x41}, 1, 0x41, 1},
        {"two bytes", {0xC3, 0xA9}, 2, 0xE9, 2},
        {"two-byte lead at the end", {0xC3}, 1, 0, 0},
        {"lone continuation byte", {0x80}, 1, 0, 0},
        {"three bytes", {0xE2, 0x82, 0xAC}, 3, 0x20AC, 3},
        {"three-byte lead, two left", {0xE2, 0x82}, 2, 0, 0},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600, 4},
        {"four-byte lead, three left", {0xF0, 0x9F, 0x98}, 3, 0, 0},
        {"lead 0xF8", {0xF8, 0x80, 0x80, 0x80, 0x80}, 5, 0, 0},
        {"lead 0xFF", {0xFF}, 1, 0, 0},
        {"nothing left", {0x41}, 0, 0, 0},
        {"overlong form accepted", {0xC0, 0x81}, 2, 0x01, 2},
        {"continuation bytes untested", {0xC3, 0x41}, 2, (0x03 << 6) + 0x41, 2},
        {"decodes only the first of several", {0x41, 0x42}, 2, 0x41, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::uint8_t* cursor = r.bytes.data();
        // A result of 0 does not by itself mean failure, since a zero byte decodes to 0 as well.
        // The difference is the cursor, which stays in place on failure and moves by one for the
        // zero byte.
        EXPECT_EQ(zo::utf8_to_unicode_character(cursor, r.remaining), r.want);
        EXPECT_EQ(static_cast<std::size_t>(cursor - r.bytes.data()), r.moved);
    }
}

TEST(unicode, utf16_to_code_point)
{
    struct row {
        const char* name;
        std::u16string units;
        std::size_t remaining;
        std::uint32_t want;
        std::size_t moved;
    };
    // A low surrogate on its own comes back as its own value and is consumed, while a high one at
    // the end gives 0 and is not. A loop over the units has to stop when the pointer does not
    // move, or it would never end.
    const row rows[] = {
        {"single unit", u"A", 1, 0x41, 1},
        {"pair", {char16_t(0xD83D), char16_t(0xDE00)}, 2, 0x1F600, 2},
        {"first pair", {char16_t(0xD800), char16_t(0xDC00)}, 2, 0x10000, 2},
        {"last pair", {char16_t(0xDBFF), char16_t(0xDFFF)}, 2, 0x10FFFF, 2},
        {"lone low surrogate", {char16_t(0xDC00)}, 1, 0xDC00, 1},
        {"high surrogate at the end", {char16_t(0xD83D)}, 1, 0, 0},
        {"nothing left", u"A", 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const char16_t* ptr = r.units.data();
        EXPECT_EQ(zo::utf16_to_unicode_character(ptr, r.remaining), r.want);
        EXPECT_EQ(static_cast<std::size_t>(ptr - r.units.data()), r.moved);
    }
}

TEST(unicode, a_high_surrogate_before_a_non_surrogate_fails_the_assertion)
{
    const std::u16string units = {char16_t(0xD83D), char16_t(0x0041)};
    const char16_t* ptr = units.data();
    // The failed assertion throws a std::string, so the handler names that type. The whole message
    // is compared, including the file, the line and the function's signature.
    try {
        (void)zo::utf16_to_unicode_character(ptr, 2);
        FAIL() << "no throw";
    } catch (const std::string& text) {
        // The function's name is the compiler's own spelling of its signature.
#if defined(__clang__)
        const char* function = "std::uint32_t zo::utf16_to_unicode_character(const char16_t *&, size_t)";
#else
        const char* function = "uint32_t zo::utf16_to_unicode_character(const char16_t*&, size_t)";
#endif
        EXPECT_EQ(text, std::string("assert \"0xDC00<=ptr[1]&&ptr[1]<=0xDFFF\" failed at ../zo_toolkit/zo/misc:198 in ")
                            + function + "\n");
    }
    // The pointer must not have moved when the exception leaves.
    EXPECT_EQ(ptr, units.data());
}

TEST(unicode, every_code_point_survives_both_round_trips)
{
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
        const zo::encoded_character e8 = zo::unicode_character_to_utf8(c);
        // The cursor points into e8, so the encoded character needs a name that outlives the
        // decoding. A temporary would be gone by then.
        const std::uint8_t* cursor = e8.units.utf8;
        // The expected length follows from the code point alone and is also passed as remaining,
        // so the decoder gets exactly the bytes it needs.
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        ASSERT_EQ(zo::utf8_to_unicode_character(cursor, length), c);
        ASSERT_EQ(static_cast<std::size_t>(cursor - e8.units.utf8), length);
        // Surrogates survive UTF-8 above but have no UTF-16 form: the encoder returns zeros for
        // them, which would not decode to c.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const zo::encoded_character e16 = zo::unicode_character_to_utf16(c);
        const char16_t* ptr = e16.units.utf16;
        ASSERT_EQ(zo::utf16_to_unicode_character(ptr, c < 0x10000 ? 1 : 2), c);
    }
}

} // namespace
