// The text helpers over any bytes: dates, cutting, the first integer, natural order, and the
// UTF-8 and UTF-16 decoders, whose code points must encode back to the units they came from
// where the encoding is unique.
#include "fuzz_support.h"

#include "zo/core/text.h"
#include "zo/core/time_helpers.h"
#include "zo/core/unicode.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Malformed text may be refused only through the exceptions caught here; an out_of_range from
// parse_date, for instance, escapes and ends the run as a finding.
void dates_and_numbers(const std::string& text)
{
    try {
        (void)zo::parse_date(text);
    } catch (const std::invalid_argument&) {
    }
    try {
        (void)zo::extract_int(text, 0);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

void cuts(const std::string& text, char delimiter, int max_cuts)
{
    const std::vector<std::string> pieces = zo::split(text, delimiter, max_cuts);
    // Putting one delimiter back between pieces demands that split drops exactly one per cut and
    // keeps empty pieces: "a,,b" fully cut at ',' has to give "a", "" and "b".
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        joined += (i ? std::string(1, delimiter) : std::string()) + pieces[i];
    FUZZ_REQUIRE(joined == text);
    // n cuts leave at most n + 1 pieces; for 0 and -1 the count is not bounded here.
    FUZZ_REQUIRE(max_cuts <= 0 || pieces.size() <= std::size_t(max_cuts) + 1);
}

void order(const QString& a, const QString& b)
{
    // Sorting needs a strict order: two strings can't each come before the other, and none comes
    // before itself.
    const bool ab = zo::natural_less(a, b);
    const bool ba = zo::natural_less(b, a);
    FUZZ_REQUIRE(!(ab && ba));
    FUZZ_REQUIRE(!zo::natural_less(a, a));
}

void utf8(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* cursor = data;
    const std::uint8_t* end = data + size;
    while (cursor < end) {
        const std::uint8_t* start = cursor;
        // The call moves cursor past what it decoded. A cursor still at start means nothing was
        // consumed, and without the step below the loop would never end.
        const std::uint32_t code = zo::utf8_to_unicode_character(cursor, std::size_t(end - cursor));
        if (cursor == start) { // not decodable here: step over the byte
            ++cursor;
            continue;
        }
        FUZZ_REQUIRE(cursor > start && cursor <= end);
        const zo::encoded_character encoded = zo::unicode_character_to_utf8(code);
        const std::size_t length = std::strlen(reinterpret_cast<const char*>(encoded.units.utf8));
        // Zero is left out because strlen would see an empty string. A length other than the bytes
        // consumed marks a form that isn't the shortest, such as 0xC1 0x81 if read as 'A': two
        // bytes in, one out.
        if (code != 0 && length == std::size_t(cursor - start) && (start[0] & 0xc0) != 0x80) {
            // A shortest form that kept its continuation bytes comes back unchanged.
            bool continuation = true;
            for (const std::uint8_t* p = start + 1; p < cursor; ++p)
                continuation = continuation && (*p & 0xc0) == 0x80;
            if (continuation)
                FUZZ_REQUIRE(std::memcmp(encoded.units.utf8, start, length) == 0);
        }
    }
}

void utf16(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return;
    // An odd last byte is dropped: 5 bytes make 2 units.
    std::vector<char16_t> units(size / 2);
    std::memcpy(units.data(), data, units.size() * 2);
    const char16_t* cursor = units.data();
    const char16_t* end = cursor + units.size();
    while (cursor < end) {
        const char16_t* start = cursor;
        try {
            const std::uint32_t code = zo::utf16_to_unicode_character(cursor, std::size_t(end - cursor));
            if (cursor == start) {
                ++cursor;
                continue;
            }
            const zo::encoded_character encoded = zo::unicode_character_to_utf16(code);
            if (code != 0 && (code < 0xd800 || code > 0xdfff))
                FUZZ_REQUIRE(std::memcmp(encoded.units.utf16, start, std::size_t(cursor - start) * 2) == 0);
        } catch (...) { // a high surrogate without its low one fails the toolkit assertion
            // Counted from start because cursor may have moved before the throw; the unit after
            // the failed one then gets its own try. A failed FUZZ_REQUIRE aborts instead of
            // throwing, so it can't end up here.
            cursor = start + 1;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const char delimiter = char(data[0]);
    // Ranges from -1 to 6: byte 0 gives -1, byte 7 gives 6, byte 8 wraps to -1.
    const int max_cuts = int(data[1] % 8) - 1;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    dates_and_numbers(text);
    cuts(text, delimiter, max_cuts);
    const std::size_t half = text.size() / 2;
    order(QString::fromUtf8(text.data(), int(half)), QString::fromUtf8(text.data() + half, int(text.size() - half)));
    order(QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), int(half / 2)),
          QString::fromLatin1(text.data() + half, int(text.size() - half)));
    utf8(data + 2, size - 2);
    utf16(data + 2, size - 2);
    return 0;
}
