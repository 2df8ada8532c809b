#pragma once

// A small ICC profile model of the toolkit's own, apart from lcms2: enough to rebuild a device
// link whose A2B0 colour lookup table (CLUT) carries a new table. It reads a profile into a header
// in host form and a list of tags, gives typed access to the text tags 'desc' and 'cprt' and to
// the A2B0 transform, and writes the profile back with a new size and MD5 profile ID. Every other
// tag, and everything of the A2B0 tag but its CLUT values, travels as raw bytes.
//
// The reader takes outside bytes: every count, offset and size is checked in 64 bits against the
// bytes that are there; a malformed profile gives false and a warning, never a read past the end.

#include <QDateTime>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zo {
class lut_rgba;
}

namespace zo::icc {

// A signature as the big-endian number of its four characters: signature("desc").
constexpr std::uint32_t signature(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16
         | std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// The 128-byte header, fields in file order. Numbers in host order; "bytes" fields keep the
// file's order, so signatures compare as their four characters.
struct header {
    std::uint32_t size = 0;                      // bytes 0-3
    std::array<std::uint8_t, 4> cmm{};           // 4-7
    std::uint32_t version = 0;                   // 8-11; 4.0 is 0x04000000
    std::array<std::uint8_t, 4> device_class{};  // 12-15, e.g. 'link'
    std::array<std::uint8_t, 4> colour_space{};  // 16-19
    std::array<std::uint8_t, 4> pcs{};           // 20-23
    std::array<std::uint16_t, 6> date_time{};    // 24-35: year, month, day, hours, minutes, seconds
    std::array<std::uint8_t, 4> magic{};         // 36-39, 'acsp'
    std::uint32_t platform = 0;                  // 40-43
    std::uint32_t flags = 0;                     // 44-47
    std::uint32_t manufacturer = 0;              // 48-51
    std::uint32_t model = 0;                     // 52-55
    std::uint64_t attributes = 0;                // 56-63
    std::uint32_t rendering_intent = 0;          // 64-67
    std::array<std::int32_t, 3> illuminant{};    // 68-79: X, Y, Z in s15Fixed16
    std::array<std::uint8_t, 4> creator{};       // 80-83
    std::array<std::uint8_t, 16> profile_id{};   // 84-99
    std::array<std::uint8_t, 28> reserved{};     // 100-127
};

// The header of a profile: nothing, with a warning, when fewer than 128 bytes are given or the
// magic is not 'acsp'.
std::optional<header> header_from_big_endian(const std::uint8_t* data, std::size_t size);

// 128 bytes: the magic 'acsp' and every field but the size, the profile ID and the reserved
// bytes, which stay 0.
std::vector<std::uint8_t> header_to_bytes(const header& h);

// Sets the date and time fields from the time converted to UTC.
void header_set_date_time(header& h, const QDateTime& time);

struct tag {
    virtual ~tag() = default;
    std::uint32_t signature = 0;   // as in the tag table, big-endian number (icc::signature)
};

// Any tag, as its bytes.
struct generic_tag : tag {
    std::vector<std::uint8_t> bytes;   // exactly as the tag table cut them from the profile
    std::vector<std::uint8_t> to_bytes() const { return bytes; }
};

// The A2B0 transform, an 'mAB ' (lutAtoBType) tag with equal input and output channel counts.
struct a2b0_tag : generic_tag {
    // Overwrites the CLUT values with the table: entries in the table's order (blue fastest),
    // R, G, B per node as 16-bit big-endian floor(v × 65535 + 0.5) of the component clamped to
    // 0..1 (NaN as 0). The CLUT must have 3 channels, the table's edge on each axis, 0 on the
    // axes above, 16-bit precision, and the table exactly edge³ entries; otherwise nothing is
    // written and a warning says why.
    [[nodiscard]] bool set_clut(const lut_rgba& table);

    std::uint32_t clut_offset = 0;   // from the start of the tag; 0: the tag has no CLUT
    std::uint8_t channel_count = 0;  // inputs = outputs, 1..15
};

struct mluc_record {
    std::array<char, 2> language{};   // e.g. "en"
    std::array<char, 2> country{};    // e.g. "US"
    std::u16string text;              // host order, no terminator
};

// A multiLocalizedUnicodeType text tag ('desc', 'cprt').
struct mluc_tag : tag {
    // 16 + 12 × records + the texts, UTF-16 big-endian, one after another; the stored header
    // numbers below are not used.
    std::vector<std::uint8_t> to_bytes() const;

    std::uint32_t type = icc::signature("mluc");
    std::uint32_t reserved = 0;
    std::uint32_t record_count = 0;
    std::uint32_t record_size = 12;
    std::vector<mluc_record> records;
};

// Each returns null, with a warning, when the tag does not lie within the data or is malformed.
// offset and size are the tag table's.
std::shared_ptr<generic_tag> make_generic_tag(const std::uint8_t* data, std::size_t data_size, std::uint32_t sig,
                                              std::uint64_t offset, std::uint64_t size);
std::shared_ptr<a2b0_tag> make_a2b0_tag(const std::uint8_t* data, std::size_t data_size, std::uint32_t sig,
                                        std::uint64_t offset, std::uint64_t size);
std::shared_ptr<mluc_tag> make_mluc_tag(const std::uint8_t* data, std::size_t data_size, std::uint32_t sig,
                                        std::uint64_t offset, std::uint64_t size);

class profile {
public:
    // Reads a whole profile. On false (a warning says why) the profile is left as it was.
    [[nodiscard]] bool from_bytes(const std::uint8_t* data, std::size_t size);

    // Appends the tags of the tag table at table_offset, filling the typed slots ('A2B0', 'desc',
    // 'cprt'; a later duplicate takes the slot, both stay in tags). On false some tags may have
    // been appended.
    [[nodiscard]] bool read_tags(const std::uint8_t* data, std::size_t size, std::uint64_t table_offset);

    // The whole profile: header, tag table, each tag padded to 4 bytes (the padded size in the
    // table), the size at bytes 0-3 and the MD5 profile ID at 84-99. Does not change the profile.
    // Empty, with a warning, when the profile would exceed 4 GiB.
    std::vector<std::uint8_t> to_bytes() const;

    icc::header header;
    std::shared_ptr<mluc_tag> desc;
    std::shared_ptr<mluc_tag> cprt;
    std::shared_ptr<a2b0_tag> a2b0;
    std::vector<std::shared_ptr<tag>> tags;   // in the order of the tag table
};

} // namespace zo::icc
