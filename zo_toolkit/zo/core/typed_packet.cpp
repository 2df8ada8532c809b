/*
 * Keeps typed values in separate vectors and converts them to and from a tagged byte string.
 * for_each_number_field ties each number field to its tag, and both writing and reading go through
 * it, so the tags agree in both directions. Order is kept within a field but not between fields:
 * to_bytes writes numbers in field order and strings last, whatever order parse met them in.
 */
#include "zo/core/typed_packet.h"

#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <type_traits>

namespace zo {

namespace {

constexpr int string_tag = 12;
constexpr int vector_tag_offset = 16;

// Values are little-endian on the wire; this machine is too, so they copy as they are.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte form is little-endian");

template <typename T>
void append_value(std::string& out, T v)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Copies byte by byte because a record can start at any offset, where a T may not be aligned. The
// caller must have checked that sizeof(T) bytes remain from at on.
template <typename T>
T read_value(const std::string& bytes, std::uint64_t at)
{
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

// Chooses the record form. Three int32 values take 2 + 12 = 14 bytes as a vector against 3 * 5 =
// 15 singly, while one value takes 5 singly against 6. The upper bound is the largest count one
// byte holds, so 256 values fall back to single records.
template <typename T>
void write_field(std::string& out, const std::vector<T>& field, int element_tag, bool elements_only)
{
    if (field.empty())
        return;
    if (!elements_only && field.size() >= 2 && field.size() <= 255) {
        out += char(element_tag + vector_tag_offset);
        out += char(field.size());
        for (const T v : field)
            append_value(out, v);
        return;
    }
    for (const T v : field) {
        out += char(element_tag);
        append_value(out, v);
    }
}

// The ten number fields with their element tags 1..10, in field order.
template <typename packet, typename visit>
void for_each_number_field(packet& p, visit&& f)
{
    // The packet type is deduced as const or not, so this one list serves to_bytes and parse
    // alike; changing a number here changes the byte form.
    f(p.int8s, 1);
    f(p.uint8s, 2);
    f(p.int16s, 3);
    f(p.uint16s, 4);
    f(p.int32s, 5);
    f(p.uint32s, 6);
    f(p.int64s, 7);
    f(p.uint64s, 8);
    f(p.floats, 9);
    f(p.doubles, 10);
}

template <typename T>
void print_values(std::ostringstream& out, const char* label, const std::vector<T>& field)
{
    out << label << field.size() << "): ";
    for (const T v : field) {
        if constexpr (std::is_same_v<T, float>)
            out << ' ' << double(v);
        else if constexpr (sizeof(T) == 1)
            out << ' ' << int(v);   // a number, never a character
        else
            out << ' ' << v;
    }
}

} // namespace

typed_packet::typed_packet(const std::string& bytes)
{
    parse(bytes);
}

std::string typed_packet::to_bytes(bool elements_only) const
{
    std::string out;
    for_each_number_field(*this, [&](const auto& field, int tag) { write_field(out, field, tag, elements_only); });
    for (const std::string& s : strings) {
        if (s.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("typed_packet: a string of 2^32 bytes or more has no 32-bit length");
        out += char(string_tag);
        append_value(out, std::uint32_t(s.size()));
        out += s;
    }
    return out;
}

void typed_packet::parse(const std::string& bytes)
{
    // `bytes` may be one of this packet's own strings: read into a fresh packet, move it in last.
    typed_packet out;
    const std::uint64_t size = bytes.size();
    std::uint64_t at = 0;

    // Reads one value of field's type at `at` + 1 into it; false when it is cut off.
    auto read_element = [&](auto& field) {
        using T = typename std::decay_t<decltype(field)>::value_type;
        // at is below size inside the loop, so the unsigned subtraction cannot wrap.
        if (size - at - 1 < sizeof(T))
            return false;
        field.push_back(read_value<T>(bytes, at + 1));
        at += 1 + sizeof(T);
        return true;
    };
    auto read_vector = [&](auto& field) {
        using T = typename std::decay_t<decltype(field)>::value_type;
        if (size - at < 2)
            return false;
        const std::uint64_t count = std::uint8_t(bytes[at + 1]);
        // count is at most 255, so the product stays within 2040 bytes. Testing before the resize
        // leaves the field as it was when the record is cut off.
        if (size - at - 2 < count * sizeof(T))
            return false;
        // A vector record replaces earlier values of the field, whereas read_element appends; a
        // count of 0 empties it.
        field.resize(count);
        if (count)
            std::memcpy(field.data(), bytes.data() + at + 2, count * sizeof(T));
        at += 2 + count * sizeof(T);
        return true;
    };
    auto read_string = [&](auto length_type) {
        using L = decltype(length_type);
        if (size - at - 1 < sizeof(L))
            return false;
        const std::uint64_t length = read_value<L>(bytes, at + 1);
        const std::uint64_t body = at + 1 + sizeof(L);
        // Comparing length with the bytes left, not body + length with size, keeps a huge 64-bit
        // length from wrapping round and passing.
        if (size - body < length)
            return false;
        out.strings.emplace_back(bytes, body, length);
        at = body + length;
        return true;
    };

    while (at < size) {
        const int tag = std::uint8_t(bytes[at]);
        bool whole = true;
        if (tag >= 1 && tag <= 10) {
            // The visitor is called for all ten fields and acts on one. Bytes 05 2A 00 00 00 push
            // 42 to int32s and move at from 0 to 5; tag is a copy, so the moved at does not
            // disturb the remaining calls.
            for_each_number_field(out, [&](auto& field, int element_tag) {
                if (element_tag == tag)
                    whole = read_element(field);
            });
        } else if (tag >= 17 && tag <= 26) {
            for_each_number_field(out, [&](auto& field, int element_tag) {
                if (element_tag + vector_tag_offset == tag)
                    whole = read_vector(field);
            });
        } else if (tag == string_tag) {
            whole = read_string(std::uint32_t());
        } else if (tag == 11 || tag == 27) {
            whole = read_string(std::uint64_t());
        } else {
            // Stepping over one byte keeps the loop moving; the byte after an unknown tag is read
            // as a new tag.
            ++at;
        }
        if (!whole)
            break;
    }
    *this = std::move(out);
}

std::uint32_t typed_packet::element_count() const
{
    std::uint32_t count = std::uint32_t(strings.size());
    for_each_number_field(*this, [&](const auto& field, int) { count += std::uint32_t(field.size()); });
    return count;
}

std::string typed_packet::hex_dump() const
{
    static const char digits[] = "0123456789ABCDEF";
    const std::string bytes = to_bytes(false);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and b >> 4 would index
        // before digits. 0xAF gives "AF ".
        const auto b = std::uint8_t(c);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
        out += ' ';
    }
    return out;
}

std::string typed_packet::to_string(bool skip_long_strings, bool without_hex) const
{
    std::ostringstream out;
    // The classic locale keeps grouping marks and decimal commas out of the numbers, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    // The hex part holds the strings in full; skip_long_strings shortens only the list at the end.
    if (without_hex)
        out << "packet data:\n";
    else
        out << "packet data: " << hex_dump() << "\n";
    print_values(out, "8-Bit ints (", int8s);
    print_values(out, "\n8-Bit unsigned ints (", uint8s);
    print_values(out, "\n16-Bit ints (", int16s);
    print_values(out, "\n16-Bit unsigned ints (", uint16s);
    print_values(out, "\n32-Bit ints (", int32s);
    print_values(out, "\n32-Bit unsigned ints (", uint32s);
    print_values(out, "\n64-Bit ints (", int64s);
    print_values(out, "\n64-Bit unsigned ints (", uint64s);
    print_values(out, "\nfloats (", floats);
    print_values(out, "\ndoubles (", doubles);
    out << "\nstrings (" << strings.size() << "): ";
    for (const std::string& s : strings) {
        if (skip_long_strings && s.size() > 100)
            out << " [string with " << s.size() << " bytes skipped]";
        else
            out << " \"" << s << '"';
    }
    return out.str();
}

} // namespace zo
