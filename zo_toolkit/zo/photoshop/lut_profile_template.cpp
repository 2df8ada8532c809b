/*
 * Builds an ICC device link in memory whose lookup table is the identity, and hands out the same
 * bytes on every call. The two text tags are filled in as records, while the sequence and table
 * tags are laid out byte by byte with a small big-endian writer and attached as raw data. The
 * table tag is written front to back, and each slot in its offset list is patched once the
 * position of its part is known.
 */
#include "zo/photoshop/lut_profile_template.h"

#include "zo/colour/icc_profile.h"

#include <cmath>
#include <memory>

namespace zo {

namespace {

// Sets both the nodes per CLUT axis and the entries per A curve, so the two stay matched; 17 gives
// 4913 nodes of 6 bytes, 29478 bytes in all.
constexpr int grid_points = 17;

class byte_writer {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(std::uint8_t(v >> 8));
        u8(std::uint8_t(v));
    }
    void u32(std::uint32_t v)
    {
        u16(std::uint16_t(v >> 16));
        u16(std::uint16_t(v));
    }
    void pad_to_4()
    {
        while (bytes.size() % 4 != 0)
            u8(0);
    }
    // Overwrites four bytes that must already have been written: the range is not checked and the
    // buffer does not grow.
    void put_u32_at(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    }
    void append(const std::vector<std::uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    std::size_t size() const { return bytes.size(); }

    std::vector<std::uint8_t> bytes;
};

// A 'curv' of the given entries (none: identity), padded to 4 bytes as the curves of an 'mAB '.
void write_curve(byte_writer& w, const std::vector<std::uint16_t>& entries)
{
    w.u32(icc::signature("curv"));
    w.u32(0);
    w.u32(std::uint32_t(entries.size()));
    for (const std::uint16_t e : entries)
        w.u16(e);
    w.pad_to_4();
}

// The array size of 3 admits two-letter literals with their terminating zero, which is left out of
// the record.
std::shared_ptr<icc::mluc_tag> text_tag(std::uint32_t sig, const char (&language)[3], const char (&country)[3],
                                        const std::u16string& text)
{
    auto tag = std::make_shared<icc::mluc_tag>();
    tag->signature = sig;
    icc::mluc_record record;
    record.language = {language[0], language[1]};
    record.country = {country[0], country[1]};
    record.text = text;
    tag->records.push_back(record);
    tag->record_count = 1;
    return tag;
}

std::vector<std::uint8_t> empty_mluc()
{
    icc::mluc_tag empty;
    empty.records.push_back(icc::mluc_record{{'e', 'n'}, {'U', 'S'}, {}});
    return empty.to_bytes();
}

std::shared_ptr<icc::generic_tag> profile_sequence_tag()
{
    byte_writer w;
    w.u32(icc::signature("pseq"));
    w.u32(0);
    // Must equal the number of passes of the loop below, since a reader finds the descriptions by
    // this count.
    w.u32(2);
    for (int i = 0; i < 2; ++i) {
        w.u32(0);   // device manufacturer
        w.u32(0);   // device model
        w.u32(0);   // attributes, 64 bits
        w.u32(0);
        w.u32(0);   // technology
        w.append(empty_mluc());   // manufacturer text
        w.append(empty_mluc());   // model text
    }
    auto tag = std::make_shared<icc::generic_tag>();
    tag->signature = icc::signature("pseq");
    tag->bytes = std::move(w.bytes);
    return tag;
}

std::shared_ptr<icc::generic_tag> a2b0_tag()
{
    byte_writer w;
    w.u32(icc::signature("mAB "));
    w.u32(0);
    w.u8(3);   // inputs
    w.u8(3);   // outputs
    w.u16(0);
    const std::size_t offsets = w.size();
    // Placeholders at bytes 12 to 31. Offsets count from the tag's first byte, and w.size() gives
    // that only because this writer holds nothing but this tag.
    for (int i = 0; i < 5; ++i)   // B curves, matrix, M curves, CLUT, A curves
        w.u32(0);

    w.put_u32_at(offsets, std::uint32_t(w.size()));
    for (int c = 0; c < 3; ++c)
        write_curve(w, {});

    // The B curves start at 32 and take 12 bytes each without entries, so the matrix lands at 68.
    w.put_u32_at(offsets + 4, std::uint32_t(w.size()));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            w.u32(row == col ? 0x00010000u : 0u);   // s15Fixed16 1.0 on the diagonal
    for (int c = 0; c < 3; ++c)
        w.u32(0);

    w.put_u32_at(offsets + 8, std::uint32_t(w.size()));
    for (int c = 0; c < 3; ++c)
        write_curve(w, {});

    w.put_u32_at(offsets + 12, std::uint32_t(w.size()));
    // The grid field has 16 bytes whatever the number of inputs; axes past the third stay 0.
    for (int axis = 0; axis < 16; ++axis)
        w.u8(axis < 3 ? grid_points : 0);
    w.u8(2);   // 16-bit precision
    w.u8(0);
    w.u16(0);
    // Spreads the nodes over the full 16-bit range: 0 gives 0, 8 gives 32768 (from 32767.5), 16
    // gives 65535.
    auto node = [](int i) { return std::uint16_t(std::lround(i * 65535.0 / (grid_points - 1))); };
    // Red varies slowest and blue fastest; whatever overwrites the table has to keep this order.
    for (int r = 0; r < grid_points; ++r)
        for (int g = 0; g < grid_points; ++g)
            for (int b = 0; b < grid_points; ++b) {
                w.u16(node(r));
                w.u16(node(g));
                w.u16(node(b));
            }
    // The CLUT ends at byte 29650, so two zeros bring the A curves to 29652.
    w.pad_to_4();

    w.put_u32_at(offsets + 16, std::uint32_t(w.size()));
    std::vector<std::uint16_t> mesh;
    for (int k = 0; k < grid_points; ++k) {
        // The last input is 1023 rather than 64 × 16 = 1024, which would scale to 65599 and wrap
        // to 63 in 16 bits.
        const int v = k < grid_points - 1 ? 64 * k : 1023;
        mesh.push_back(std::uint16_t(std::lround(v * 65535.0 / 1023.0)));
    }
    for (int c = 0; c < 3; ++c)
        write_curve(w, mesh);

    auto tag = std::make_shared<icc::generic_tag>();
    tag->signature = icc::signature("A2B0");
    tag->bytes = std::move(w.bytes);
    return tag;
}

std::vector<std::uint8_t> build_template()
{
    icc::profile p;
    icc::header& h = p.header;
    h.cmm = {'A', 'D', 'B', 'E'};
    h.version = 0x04000000;
    h.device_class = {'l', 'i', 'n', 'k'};
    h.colour_space = {'R', 'G', 'B', ' '};
    h.pcs = {'R', 'G', 'B', ' '};
    h.date_time = {2020, 3, 10, 11, 3, 6};
    h.magic = {'a', 'c', 's', 'p'};
    h.rendering_intent = 0;
    // D50 in s15Fixed16: 0.9642, 1.0, 0.8249.
    h.illuminant = {std::int32_t(std::lround(0.9642 * 65536)), 0x10000, std::int32_t(std::lround(0.8249 * 65536))};
    h.creator = {'A', 'D', 'B', 'E'};

    p.tags.push_back(text_tag(icc::signature("desc"), "de", "DE", u"Neutral.3dl"));
    p.tags.push_back(text_tag(icc::signature("cprt"), "en", "US", u"No copyright, use freely"));
    p.tags.push_back(profile_sequence_tag());
    p.tags.push_back(a2b0_tag());
    return p.to_bytes();
}

} // namespace

const std::vector<std::uint8_t>& photoshop_lut_profile_template()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; callers that change the table need their own copy.
    static const std::vector<std::uint8_t> bytes = build_template();
    return bytes;
}

} // namespace zo
