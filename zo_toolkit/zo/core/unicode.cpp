/*
 * Converts single code points to UTF-8 or UTF-16 units and back with shifts and masks. The
 * encoders start from a zeroed encoded_character, so a code point that matches no range leaves it
 * all zero. The decoders move the caller's pointer only once a whole sequence is taken: 0 with the
 * pointer unmoved means nothing was decoded, while 0 with it moved is a real U+0000. A loop over
 * text must tell these apart, or it would stay on the same unit for ever.
 */
#include "zo/core/unicode.h"

#include "zo/core/assert.h"

namespace zo {

namespace {

// The assertion of the surrogate decoder names this fixed place, whatever the file's path.
constexpr char file_label[] = "../zo_toolkit/zo/misc";
constexpr int surrogate_check_line = 198;

} // namespace

encoded_character unicode_character_to_utf16(std::uint32_t c)
{
    encoded_character e;
    e.utf16 = true;
    if (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFF)) {
        e.units.utf16[0] = static_cast<char16_t>(c);
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D, and its lower
        // ten, 0x200, give 0xDE00.
        e.units.utf16[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        e.units.utf16[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return e;
}

encoded_character unicode_character_to_utf8(std::uint32_t c)
{
    encoded_character e;
    std::uint8_t* b = e.units.utf8;
    if (c <= 0x7F) {
        b[0] = static_cast<std::uint8_t>(c);
    } else if (c <= 0x7FF) {
        b[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        b[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        // U+20AC gives 0xE2, 0x82, 0xAC.
        b[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        b[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        b[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        b[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
        b[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
        b[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        b[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
    return e;
}

std::uint32_t utf8_to_unicode_character(const std::uint8_t*& cursor, std::size_t remaining)
{
    if (remaining == 0)
        return 0;
    const std::uint8_t* p = cursor;
    const std::uint32_t lead = p[0];
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (remaining < length)
        return 0;
    // 0xE2 0x82 0xAC starts from 0x2, becomes 0x82, then 0x20AC.
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) + (p[k] & 0x7F);
    cursor += length;
    return value;
}

std::uint32_t utf16_to_unicode_character(const char16_t*& ptr, size_t remaining)
{
    if (remaining == 0)
        return 0;
    const std::uint32_t high = ptr[0];
    if (high < 0xD800 || high > 0xDBFF) {
        ++ptr;
        return high;
    }
    if (remaining < 2)
        return 0;
    // Checked before ptr moves, so a failure leaves ptr on the high surrogate.
    assert_check(0xDC00 <= ptr[1] && ptr[1] <= 0xDFFF, file_label, surrogate_check_line, __PRETTY_FUNCTION__,
                 "0xDC00<=ptr[1]&&ptr[1]<=0xDFFF");
    const std::uint32_t low = ptr[1];
    ptr += 2;
    // The encoder's 0x10000 offset is added back here: 0xD83D, 0xDE00 give 0xF400 + 0x200 +
    // 0x10000 = 0x1F600.
    return ((high & 0x3FF) << 10) + (low & 0x3FF) + 0x10000;
}

} // namespace zo
