#pragma once

// Conversions between Unicode code points and their UTF-8 or UTF-16 units. They follow the
// encoding rules without validating more than stated per function; callers that need strict
// checking (overlong forms, unpaired surrogates) use QString.

#include <cstddef>
#include <cstdint>

namespace zo {

// One code point in encoded form. Every unit after the last encoded one is zero and the last
// 16 bits are always zero, so units.utf8 reads as a zero-terminated char string and units.utf16
// as a zero-terminated char16_t string. All zero: the code point had no encoding (or was U+0000).
struct encoded_character {
    union {
        std::uint8_t utf8[6];  // one to four bytes
        char16_t utf16[3];     // one unit or a surrogate pair
    } units = {};
    bool utf16 = false;        // true: units.utf16 is the active member; false: units.utf8
};

// U+0000..U+D7FF and U+E000..U+FFFF: one unit; U+10000..U+10FFFF: a surrogate pair;
// surrogates and code points above U+10FFFF: no units.
encoded_character unicode_character_to_utf16(std::uint32_t code_point);

// One to four bytes up to U+10FFFF (surrogate code points are encoded like any other three-
// byte value); above U+10FFFF no bytes.
encoded_character unicode_character_to_utf8(std::uint32_t code_point);

// Decodes the sequence at cursor and moves cursor past it; remaining is the number of bytes
// from cursor to the end of the text. The bytes after a lead byte are taken as continuation
// bytes without a test (their low seven bits are added in); overlong forms, surrogates and
// values above U+10FFFF are not rejected. A continuation or 0xF8..0xFF lead byte, a sequence
// longer than remaining, or remaining 0: the result is 0 and cursor stays.
std::uint32_t utf8_to_unicode_character(const std::uint8_t*& cursor, std::size_t remaining);

// Decodes the UTF-16 unit or surrogate pair at ptr and moves ptr past it; remaining counts the
// 16-bit units from ptr to the end. A lone low surrogate is returned as it is. A high surrogate
// as the last unit, or remaining 0, gives 0 and ptr stays. A high surrogate followed by
// anything but a low surrogate fails the toolkit assertion (the assertion text is thrown).
std::uint32_t utf16_to_unicode_character(const char16_t*& ptr, size_t remaining);

} // namespace zo
