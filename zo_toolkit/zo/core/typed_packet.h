#pragma once

// Eleven sequences of typed values and their compact byte form: records laid end to end, each a
// tag byte and a little-endian body, with no header, count or checksum.
//
//   tag 1..10   one value of field (tag)           int8 ... double, 1 to 8 bytes
//   tag 17..26  count N (one byte), N values        of field (tag - 16); replaces that field
//   tag 12      32-bit length L, L bytes            one string
//   tag 11, 27  64-bit length L, L bytes            one string (read only)
//   other tags  no body                             skipped on reading

#include <cstdint>
#include <string>
#include <vector>

namespace zo {

class typed_packet {
public:
    typed_packet() = default;
    explicit typed_packet(const std::string& bytes);

    // Number fields in field order: 2..255 values as one vector record (unless elements_only),
    // otherwise one record per value; then one tag-12 record per string. Throws std::length_error
    // for a string of 2^32 bytes or more, which the 32-bit length cannot express.
    std::string to_bytes(bool elements_only) const;

    // Replaces the whole content with what the bytes hold. A record that runs past the end (its
    // value, length, count or body cut off) is dropped and reading stops there; lengths are
    // checked against the bytes that remain before anything is allocated.
    void parse(const std::string& bytes);

    // Values in all eleven fields together, in 32-bit arithmetic.
    std::uint32_t element_count() const;

    // The byte form (not elements_only), two upper-case hex digits and a blank per byte.
    std::string hex_dump() const;

    // A diagnostic dump: the hex form (unless without_hex), then one line per field with its
    // count and values; with skip_long_strings, strings over 100 bytes show only their length.
    std::string to_string(bool skip_long_strings, bool without_hex) const;

    std::vector<std::int8_t> int8s;
    std::vector<std::uint8_t> uint8s;
    std::vector<std::int16_t> int16s;
    std::vector<std::uint16_t> uint16s;
    std::vector<std::int32_t> int32s;
    std::vector<std::uint32_t> uint32s;
    std::vector<std::int64_t> int64s;
    std::vector<std::uint64_t> uint64s;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::string> strings;
};

} // namespace zo
