/*
 * Converts an ICC profile between its big-endian bytes and a model of header and tags, and puts
 * new values into the CLUT of the A2B0 tag. Reading runs from profile::from_bytes through
 * header_from_big_endian and read_tags to one make function per tag, which checks the tag's extent
 * before touching its bytes. The typed slots and the tags list share the same objects, so an edit
 * made by a2b0_tag::set_clut is written out by profile::to_bytes without a further step. Writing
 * lays the tags out afresh and computes offsets, size and ID anew. Malformed input ends in a
 * warning and a false, null or empty result.
 */
#include "zo/colour/icc_profile.h"

#include "zo/colour/lut_rgba.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zo::icc {

namespace {

// Also the place where from_bytes expects the tag table to begin.
constexpr std::size_t header_size = 128;
constexpr std::uint64_t clut_header_size = 20;   // 16 grid counts, precision, 3 reserved
// Stays below the 16 grid counts of a CLUT header, so a loop over the channels cannot run into the
// precision byte behind them.
constexpr int max_channels = 15;

// None of these readers checks bounds; the caller must have shown that the bytes exist. Bytes 0x12
// 0x34 give 0x1234.
std::uint16_t read_u16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t read_u32(const std::uint8_t* p)
{
    // Each byte is widened before its shift: a byte of 0x80 or more, promoted to signed int, would
    // not fit after a shift by 24.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
std::uint64_t read_u64(const std::uint8_t* p) { return std::uint64_t(read_u32(p)) << 32 | read_u32(p + 4); }

void write_u16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
void write_u32(std::uint8_t* p, std::uint32_t v)
{
    write_u16(p, std::uint16_t(v >> 16));
    write_u16(p + 2, std::uint16_t(v));
}
void write_u64(std::uint8_t* p, std::uint64_t v)
{
    write_u32(p, std::uint32_t(v >> 32));
    write_u32(p + 4, std::uint32_t(v));
}

// N is taken from the destination field, so the declaration in the header struct decides how many
// bytes are read; `from` must hold that many.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, const std::uint8_t* from)
{
    std::memcpy(to.data(), from, N);
}

QString four_characters(std::uint32_t sig)
{
    // The length is passed explicitly below, so a zero byte in a damaged signature does not cut
    // the text short.
    const char text[4] = {char(sig >> 24), char(sig >> 16), char(sig >> 8), char(sig)};
    return QString::fromLatin1(text, 4);
}

void warn(const char* function, const QString& text)
{
    // Both arguments go into one arg call, which replaces them in a single pass; a "%1" inside the
    // text is therefore not substituted again.
    qWarning().noquote() << QString("%1 %2").arg(QString::fromUtf8(function), text);
}

// True when [offset, offset + size) lies within `available` bytes, without overflow.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t available)
{
    // The subtraction cannot wrap, as the first test has put offset at or below available, whereas
    // offset + size could. With 100 bytes available, offset 96 takes size 4 but not 5, and offset
    // 100 still takes size 0.
    return offset <= available && size <= available - offset;
}

// Where the CLUT values of an 'mAB ' tag lie, after checking its grid header and extent.
struct clut_layout {
    std::uint64_t values_offset = 0;   // from the start of the tag
    std::uint64_t values_size = 0;
    // Bytes per component, 1 or 2.
    std::uint8_t precision = 0;
};

// Used when a tag is read, to reject a bad CLUT early, and again by set_clut, to find where to
// write. Channels must be at most 16, since one grid count is read per channel.
std::optional<clut_layout> checked_clut(const std::vector<std::uint8_t>& bytes, std::uint32_t clut_offset,
                                        int channels, const char* function)
{
    if (clut_offset == 0 || !fits(clut_offset, clut_header_size, bytes.size())) {
        warn(function, QString("CLUT header at offset %1 lies outside the tag of %2 bytes").arg(clut_offset).arg(bytes.size()));
        return std::nullopt;
    }
    const std::uint8_t* clut = bytes.data() + clut_offset;
    clut_layout layout;
    layout.precision = clut[16];
    if (layout.precision != 1 && layout.precision != 2) {
        warn(function, "CLUT precision unsupported");
        return std::nullopt;
    }
    // Nodes × channels × precision, stopped as soon as it exceeds the tag (no overflow).
    std::uint64_t size = std::uint64_t(channels) * layout.precision;
    // For 3 channels of 33 nodes at 2 bytes the size grows 6, 198, 6534, 215622. Testing before
    // each step means that only a value no larger than the tag is multiplied, and by at most 255.
    // Leaving early leaves a size greater than the tag, which the fits test below then refuses.
    for (int axis = 0; axis < channels && size <= bytes.size(); ++axis)
        size *= clut[axis];
    // Widened before the addition, because a 32-bit offset near its maximum plus 20 would wrap to
    // a small number.
    layout.values_offset = std::uint64_t(clut_offset) + clut_header_size;
    layout.values_size = size;
    if (!fits(layout.values_offset, size, bytes.size())) {
        warn(function, QString("CLUT values run past the end of the tag of %1 bytes").arg(bytes.size()));
        return std::nullopt;
    }
    return layout;
}

// True when a tag of the table lies within the profile; else a warning from `function`.
bool tag_within(std::uint32_t sig, std::uint64_t offset, std::uint64_t size, std::uint64_t data_size, const char* function)
{
    if (fits(offset, size, data_size))
        return true;
    warn(function, QString("tag '%1' at %2 with %3 bytes lies outside the profile of %4 bytes")
                       .arg(four_characters(sig)).arg(offset).arg(size).arg(data_size));
    return false;
}

} // namespace

std::optional<header> header_from_big_endian(const std::uint8_t* data, std::size_t size)
{
    // This one test covers all the fixed offsets below; the last field ends at 100 + 28 = 128.
    if (!data || size < header_size) {
        warn(Q_FUNC_INFO, QString("a profile needs %1 header bytes, got %2").arg(header_size).arg(size));
        return std::nullopt;
    }
    header h;
    h.size = read_u32(data);
    copy_bytes(h.cmm, data + 4);
    h.version = read_u32(data + 8);
    copy_bytes(h.device_class, data + 12);
    copy_bytes(h.colour_space, data + 16);
    copy_bytes(h.pcs, data + 20);
    for (int i = 0; i < 6; ++i)
        h.date_time[i] = read_u16(data + 24 + 2 * i);
    copy_bytes(h.magic, data + 36);
    h.platform = read_u32(data + 40);
    h.flags = read_u32(data + 44);
    h.manufacturer = read_u32(data + 48);
    h.model = read_u32(data + 52);
    h.attributes = read_u64(data + 56);
    h.rendering_intent = read_u32(data + 64);
    // The cast keeps the bit pattern, so 0xFFFF0000 becomes -65536, which is -1.0 in s15Fixed16.
    for (int i = 0; i < 3; ++i)
        h.illuminant[i] = std::int32_t(read_u32(data + 68 + 4 * i));
    copy_bytes(h.creator, data + 80);
    copy_bytes(h.profile_id, data + 84);
    copy_bytes(h.reserved, data + 100);
    if (std::memcmp(h.magic.data(), "acsp", 4) != 0) {
        warn(Q_FUNC_INFO, "ICC header signature mismatch");
        return std::nullopt;
    }
    return h;
}

// Size and profile ID depend on the finished profile, so they are left at 0 here and
// profile::to_bytes fills them in afterwards.
std::vector<std::uint8_t> header_to_bytes(const header& h)
{
    std::vector<std::uint8_t> out(header_size, 0);
    std::uint8_t* p = out.data();
    std::memcpy(p + 4, h.cmm.data(), 4);
    write_u32(p + 8, h.version);
    std::memcpy(p + 12, h.device_class.data(), 4);
    std::memcpy(p + 16, h.colour_space.data(), 4);
    std::memcpy(p + 20, h.pcs.data(), 4);
    for (int i = 0; i < 6; ++i)
        write_u16(p + 24 + 2 * i, h.date_time[i]);
    // Written as a constant instead of from h.magic, so a header built from default values still
    // carries the signature that header_from_big_endian demands.
    std::memcpy(p + 36, "acsp", 4);
    write_u32(p + 40, h.platform);
    write_u32(p + 44, h.flags);
    write_u32(p + 48, h.manufacturer);
    write_u32(p + 52, h.model);
    write_u64(p + 56, h.attributes);
    write_u32(p + 64, h.rendering_intent);
    for (int i = 0; i < 3; ++i)
        write_u32(p + 68 + 4 * i, std::uint32_t(h.illuminant[i]));
    std::memcpy(p + 80, h.creator.data(), 4);
    return out;
}

void header_set_date_time(header& h, const QDateTime& time)
{
    // Date and time are both taken from the converted value, since the conversion can change the
    // day: 00:30 on 1 May at UTC+2 is 22:30 on 30 April.
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    h.date_time = {std::uint16_t(d.year()), std::uint16_t(d.month()), std::uint16_t(d.day()),
                   std::uint16_t(t.hour()), std::uint16_t(t.minute()), std::uint16_t(t.second())};
}

std::shared_ptr<generic_tag> make_generic_tag(const std::uint8_t* data, std::size_t data_size, std::uint32_t sig,
                                              std::uint64_t offset, std::uint64_t size)
{
    if (!tag_within(sig, offset, size, data_size, Q_FUNC_INFO))
        return nullptr;
    auto t = std::make_shared<generic_tag>();
    t->signature = sig;
    // The bytes are copied, so the tag does not depend on the caller's buffer once it is made.
    t->bytes.assign(data + offset, data + offset + size);
    return t;
}

std::shared_ptr<a2b0_tag> make_a2b0_tag(const std::uint8_t* data, std::size_t data_size, std::uint32_t sig,
                                        std::uint64_t offset, std::uint64_t size)
{
    if (!tag_within(sig, offset, size, data_size, Q_FUNC_INFO))
        return nullptr;
    const std::uint8_t* p = data + offset;
    // The size test comes first so that the type is not read from a tag shorter than 4 bytes; the
    // warning repeats it for the same reason.
    if (size < 4 || read_u32(p) != signature("mAB ")) {
        warn(Q_FUNC_INFO, QString("Unsupported A2B0 table type '%1'").arg(size < 4 ? QString() : four_characters(read_u32(p))));
        return nullptr;
    }
    if (size < 32) {   // the 'mAB ' header ends with the offsets at 12-31
        warn(Q_FUNC_INFO, QString("A2B0 tag of %1 bytes is shorter than its header").arg(size));
        return nullptr;
    }
    const int inputs = p[8], outputs = p[9];
    if (inputs != outputs) {
        warn(Q_FUNC_INFO, QString::asprintf("CLUT input (%d) and output (%d) channel count not equal", inputs, outputs));
        return nullptr;
    }
    if (inputs < 1 || inputs > max_channels) {
        warn(Q_FUNC_INFO, QString("A2B0 channel count %1 is outside 1..%2").arg(inputs).arg(max_channels));
        return nullptr;
    }
    auto t = std::make_shared<a2b0_tag>();
    t->signature = sig;
    // The whole tag is kept, so what lies outside the CLUT values goes back into the profile
    // unchanged. The CLUT is checked against this copy, which is also what set_clut writes into.
    t->bytes.assign(p, p + size);
    t->channel_count = std::uint8_t(inputs);
    t->clut_offset = read_u32(p + 24);
    // A tag without a CLUT is a valid transform; set_clut refuses it later.
    if (t->clut_offset != 0 && !checked_clut(t->bytes, t->clut_offset, inputs, Q_FUNC_INFO))
        return nullptr;
    return t;
}

std::shared_ptr<mluc_tag> make_mluc_tag(const std::uint8_t* data, std::size_t data_size, std::uint32_t sig,
                                        std::uint64_t offset, std::uint64_t size)
{
    if (!tag_within(sig, offset, size, data_size, Q_FUNC_INFO))
        return nullptr;
    if (size < 16) {
        warn(Q_FUNC_INFO, QString("tag '%1' of %2 bytes is shorter than an mluc header").arg(four_characters(sig)).arg(size));
        return nullptr;
    }
    const std::uint8_t* p = data + offset;
    auto t = std::make_shared<mluc_tag>();
    t->signature = sig;
    // The header numbers are stored before they are judged; on a failed check the half-filled tag
    // is simply dropped with its pointer.
    t->type = read_u32(p);
    t->reserved = read_u32(p + 4);
    t->record_count = read_u32(p + 8);
    t->record_size = read_u32(p + 12);
    if (t->type != signature("mluc")) {
        warn(Q_FUNC_INFO, "mluc tag signature not correct");
        return nullptr;
    }
    if (t->reserved != 0) {
        warn(Q_FUNC_INFO, QString::asprintf("mluc tag reserved data is not 0 but %#x", t->reserved));
        return nullptr;
    }
    // The loop below steps by a fixed 12 bytes, so another record size would misplace every record
    // after the first.
    if (t->record_size != 12) {
        warn(Q_FUNC_INFO, QString::asprintf("mluc tag name record size is not 12 but %d", int(t->record_size)));
        return nullptr;
    }
    // Multiplied in 64 bits: a count of 357913942 times 12 is 2^32 + 8, which in 32 bits would
    // pass as 8. The test also bounds the reserve call below by the size of the tag.
    if (!fits(16, std::uint64_t(t->record_count) * 12, size)) {
        warn(Q_FUNC_INFO, QString("mluc tag of %1 bytes cannot hold %2 records").arg(size).arg(t->record_count));
        return nullptr;
    }
    // Records may share a text, but the texts read in total stay within a bound of the tag's
    // size, so a small tag cannot demand a huge allocation.
    const std::uint64_t text_budget = 16 * size;
    std::uint64_t text_total = 0;
    t->records.reserve(t->record_count);
    for (std::uint32_t i = 0; i < t->record_count; ++i) {
        const std::uint8_t* r = p + 16 + 12 * std::uint64_t(i);
        mluc_record record;
        record.language = {char(r[0]), char(r[1])};
        record.country = {char(r[2]), char(r[3])};
        const std::uint32_t length = read_u32(r + 4);
        const std::uint32_t text_offset = read_u32(r + 8);
        // Text offsets count from the start of the tag, so the limit is the tag's size and not the
        // profile's.
        if (!fits(text_offset, length, size)) {
            warn(Q_FUNC_INFO, QString("mluc record %1 text at %2 with %3 bytes lies outside the tag of %4 bytes")
                                  .arg(i).arg(text_offset).arg(length).arg(size));
            return nullptr;
        }
        // A tag of 1000 bytes has a budget of 16000. If its records all point at the same
        // 1000-byte text, 16 of them pass and the 17th is refused, before its text is allocated.
        text_total += length;
        if (text_total > text_budget) {
            warn(Q_FUNC_INFO, QString("mluc texts of %1 bytes in all exceed 16 times the tag of %2 bytes").arg(text_total).arg(size));
            return nullptr;
        }
        record.text.resize(length / 2);   // an odd last byte is ignored
        for (std::size_t u = 0; u < record.text.size(); ++u)
            record.text[u] = char16_t(read_u16(p + text_offset + 2 * u));
        t->records.push_back(std::move(record));
    }
    return t;
}

// Works in two passes: the first adds up the exact size, the second fills records and texts. Texts
// that shared bytes in the source profile are written once per record.
std::vector<std::uint8_t> mluc_tag::to_bytes() const
{
    std::uint64_t size = 16 + 12 * std::uint64_t(records.size());
    for (const mluc_record& r : records)
        size += 2 * std::uint64_t(r.text.size());
    // The zero fill also supplies the reserved field at bytes 4-7, which is not written below and
    // which make_mluc_tag requires to be 0.
    std::vector<std::uint8_t> out(size, 0);   // the profile's writer refuses what exceeds 32 bits
    std::uint8_t* p = out.data();
    write_u32(p, icc::signature("mluc"));
    write_u32(p + 8, std::uint32_t(records.size()));
    write_u32(p + 12, 12);
    // The texts start right behind the records. With two records that is 16 + 24 = 40; a first
    // text of 5 units fills bytes 40-49 and the second starts at 50.
    std::uint64_t text_offset = 16 + 12 * std::uint64_t(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const mluc_record& r = records[i];
        std::uint8_t* e = p + 16 + 12 * i;
        e[0] = std::uint8_t(r.language[0]);
        e[1] = std::uint8_t(r.language[1]);
        e[2] = std::uint8_t(r.country[0]);
        e[3] = std::uint8_t(r.country[1]);
        // The record holds the length in bytes, two per UTF-16 unit, as make_mluc_tag halves it
        // again.
        write_u32(e + 4, std::uint32_t(2 * r.text.size()));
        write_u32(e + 8, std::uint32_t(text_offset));
        for (const char16_t unit : r.text) {
            write_u16(p + text_offset, std::uint16_t(unit));
            text_offset += 2;
        }
    }
    return out;
}

bool a2b0_tag::set_clut(const lut_rgba& table)
{
    // The grid counts and the precision are read before checked_clut is called, so those reads
    // need this test of their own.
    if (clut_offset == 0 || !fits(clut_offset, clut_header_size, bytes.size())) {
        warn(Q_FUNC_INFO, QString("the A2B0 tag has no CLUT within its %1 bytes").arg(bytes.size()));
        return false;
    }
    const std::uint8_t* clut = bytes.data() + clut_offset;
    const int n = table.edge_length;
    for (int axis = 0; axis < channel_count && axis < 16; ++axis) {
        // A grid count is a single byte, so a table with an edge above 255 can never match.
        if (clut[axis] != n) {
            warn(Q_FUNC_INFO, QString::asprintf("CLUT Axis %d has wrong point count. Expected %d, got %d", axis + 1,
                                                int(clut[axis]), n));
            return false;
        }
    }
    for (int axis = channel_count; axis < 16; ++axis) {
        if (clut[axis] != 0) {
            warn(Q_FUNC_INFO, QString::asprintf("CLUT Axis %d is not 0 but %d", axis, int(clut[axis])));
            return false;
        }
    }
    // Stricter than checked_clut, which also accepts one byte per component: the loop at the end
    // writes two-byte values only.
    if (clut[16] != 2) {
        warn(Q_FUNC_INFO, "CLUT precision unsupported");
        return false;
    }
    if (channel_count != 3) {
        warn(Q_FUNC_INFO, QString("the CLUT has %1 channels; a table fills only 3").arg(channel_count));
        return false;
    }
    // Edge 33 needs 35937 entries. At 6 bytes each they fill 215622 bytes, exactly the values_size
    // that checked_clut finds for this grid, so the write loop ends where the CLUT does.
    const std::uint64_t entries = std::uint64_t(n) * n * n;
    if (n < 1 || table.values.size() != entries) {
        warn(Q_FUNC_INFO, QString("a table of edge %1 needs %2 entries, it has %3").arg(n).arg(entries).arg(table.values.size()));
        return false;
    }
    const auto layout = checked_clut(bytes, clut_offset, channel_count, Q_FUNC_INFO);
    if (!layout)
        return false;
    // Components outside 0..1 would wrap in 16 bits (1.002 to 0): clamp them first.
    auto to_u16 = [](float v) {
        // 0.5 becomes 32767.5 + 0.5 = 32768, and 1.0 becomes floor(65535.5) = 65535, so the
        // clamped range cannot exceed 16 bits.
        const float c = std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v));
        return std::uint16_t(std::floor(c * 65535.0f + 0.5f));
    };
    // The first write to the tag; every check has passed by now, so a refused table leaves the
    // bytes untouched.
    std::uint8_t* out = bytes.data() + layout->values_offset;
    for (const pixel_argb_float& e : table.values) {
        write_u16(out, to_u16(e.r));
        write_u16(out + 2, to_u16(e.g));
        write_u16(out + 4, to_u16(e.b));
        out += 6;
    }
    return true;
}

bool profile::read_tags(const std::uint8_t* data, std::size_t size, std::uint64_t table_offset)
{
    if (!fits(table_offset, 4, size)) {
        warn(Q_FUNC_INFO, QString("the tag table at %1 lies outside the profile of %2 bytes").arg(table_offset).arg(size));
        return false;
    }
    const std::uint32_t count = read_u32(data + table_offset);
    // The fits test above has shown that table_offset + 4 cannot wrap. Each entry takes 12 bytes:
    // signature, offset and size.
    if (!fits(table_offset + 4, 12 * std::uint64_t(count), size)) {
        warn(Q_FUNC_INFO, QString("a tag table of %1 entries does not fit in the profile of %2 bytes").arg(count).arg(size));
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + table_offset + 4 + 12 * std::uint64_t(i);
        const std::uint32_t sig = read_u32(entry);
        const std::uint32_t offset = read_u32(entry + 4);
        const std::uint32_t tag_size = read_u32(entry + 8);
        if (sig == signature("A2B0")) {
            // Assigned before the check, so a bad tag leaves the slot null. from_bytes shields its
            // caller from this by reading into a separate profile.
            a2b0 = make_a2b0_tag(data, size, sig, offset, tag_size);
            if (!a2b0)
                return false;
            // The slot and the list hold the same object; a copy here would keep a later set_clut
            // from reaching the written profile.
            tags.push_back(a2b0);
        } else if (sig == signature("desc") || sig == signature("cprt")) {
            auto text = make_mluc_tag(data, size, sig, offset, tag_size);
            if (!text)
                return false;
            (sig == signature("desc") ? desc : cprt) = text;
            tags.push_back(std::move(text));
        } else {
            auto t = make_generic_tag(data, size, sig, offset, tag_size);
            if (!t)
                return false;
            tags.push_back(std::move(t));
        }
    }
    return true;
}

bool profile::from_bytes(const std::uint8_t* data, std::size_t size)
{
    const auto h = header_from_big_endian(data, size);
    if (!h)
        return false;
    // Everything is read into a fresh object and moved over only on success, which keeps the
    // present contents on failure and drops old tags on success.
    profile read;
    read.header = *h;
    if (!read.read_tags(data, size, header_size))
        return false;
    *this = std::move(read);
    return true;
}

std::vector<std::uint8_t> profile::to_bytes() const
{
    std::vector<std::uint8_t> out = header_to_bytes(header);
    const std::uint64_t table = out.size();
    // Room for the whole table is made first, so tag data can be appended behind it and the first
    // offset is already final: with 3 tags, 128 + 4 + 36 = 168.
    out.resize(table + 4 + 12 * tags.size(), 0);
    write_u32(out.data() + table, std::uint32_t(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        std::vector<std::uint8_t> bytes;
        // The two to_bytes functions are not virtual, so the kind of tag is told apart here. An
        // a2b0_tag is a generic_tag and goes out with its edited bytes. A new type derived
        // directly from tag needs a branch of its own, or it would be written with no data.
        if (const auto* text = dynamic_cast<const mluc_tag*>(tags[i].get()))
            bytes = text->to_bytes();
        else if (const auto* raw = dynamic_cast<const generic_tag*>(tags[i].get()))
            bytes = raw->bytes;
        // Rounds up to a multiple of 4: 5 bytes become 8, while 8 and 0 stay as they are. This
        // keeps the next tag's offset aligned too.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        const std::uint64_t offset = out.size();
        // Tested in 64 bits before anything is narrowed, so the casts of offset, tag size and the
        // final total below lose nothing.
        if (offset + bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
            warn(Q_FUNC_INFO, "the profile would exceed the 4 GiB an ICC size can express");
            return {};
        }
        // Computed anew for each tag, because the insert below may move the buffer and leave an
        // older pointer dangling.
        std::uint8_t* entry = out.data() + table + 4 + 12 * i;
        write_u32(entry, tags[i]->signature);
        write_u32(entry + 4, std::uint32_t(offset));
        write_u32(entry + 8, std::uint32_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Must come before the copy for the hash, since the size field is part of what the ID covers.
    write_u32(out.data(), std::uint32_t(out.size()));

    // The ID is the MD5 of the profile with flags, rendering intent and the ID itself zeroed.
    std::vector<std::uint8_t> masked = out;
    std::fill(masked.begin() + 44, masked.begin() + 48, 0);
    std::fill(masked.begin() + 64, masked.begin() + 68, 0);
    std::fill(masked.begin() + 84, masked.begin() + 100, 0);
    QCryptographicHash md5(QCryptographicHash::Md5);
    // addData is given its length as an int, so the data goes in pieces of at most 1 GiB: a
    // profile of 2.5 GiB takes three calls.
    for (std::size_t at = 0; at < masked.size(); at += 1u << 30)
        md5.addData(reinterpret_cast<const char*>(masked.data() + at), int(std::min<std::size_t>(masked.size() - at, 1u << 30)));
    // The ID goes into out and not into the masked copy, so the written profile keeps its real
    // flags and rendering intent.
    std::memcpy(out.data() + 84, md5.result().constData(), 16);
    return out;
}

} // namespace zo::icc
