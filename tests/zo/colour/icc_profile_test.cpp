/*
 * Checks reading, editing and writing of ICC device-link profiles against a small link that lcms2
 * builds in memory. The link is built once and shared as constant bytes. Tests parse it into a
 * profile of their own or spoil a copy, so none depends on another's changes. What the writer
 * makes is checked by raw big-endian reads of the tag table, by lcms2 opening the result, and by
 * Python's MD5 for the profile ID. The refusal tests also check that a failed call leaves its
 * object as it was.
 */
#include "zo/colour/icc_profile.h"

#include "zo/colour/lut_rgba.h"

#include "lut_test_util.h"
#include "support/fuzz_entry_points.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using bytes_t = std::vector<std::uint8_t>;
using zo::icc::signature;

// Reads a big-endian 32-bit number, the byte order of ICC files: 00 00 01 02 gives 258. Nothing
// checks the range, so at + 3 must lie inside b.
std::uint32_t be32(const bytes_t& b, std::size_t at)
{
    // The casts come before the shifts because a byte is promoted to a signed int, which a byte of
    // 0x80 or more shifted by 24 would overflow. The last byte isn't shifted and needs no cast.
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Overwrites four bytes in place, the highest first, and doesn't grow the buffer: at + 3 must
// already exist.
void put_be32(bytes_t& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// A device link as the apply-LUT job's template is shaped: version 4, RGB to RGB, A2B0 of
// curves, a 17-point 16-bit CLUT (every node distinct) and curves; 'desc' and 'cprt' as mluc.
bytes_t make_device_link()
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    // Set before any tag is written: lcms2 picks a tag's type by the profile's version, and from
    // version 4 on it writes 'mAB ' for A2B0 and 'mluc' for the texts.
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigLinkClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigRgbData);
    // One gamma 1.0 curve serves all three channels of both curve stages. The stages copy it, so
    // it is freed once, at the end.
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {identity, identity, identity};
    std::vector<cmsUInt16Number> nodes;
    // Red changes slowest and blue fastest, the node order of an ICC CLUT. The largest values are
    // 64000, 48016 and 32007, so none wraps in 16 bits.
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                nodes.insert(nodes.end(), {cmsUInt16Number(b * 4000), cmsUInt16Number(g * 3000 + r), cmsUInt16Number(r * 2000 + 7)});
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nodes.data()));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    // lcms2 keeps its own copy of what is written to a tag, so the pipeline and the texts stay
    // ours to free below.
    cmsWriteTag(h, cmsSigAToB0Tag, lut);
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(desc, "en", "US", L"Template");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
    cmsMLU* cprt = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(cprt, "en", "US", L"No copyright");
    cmsWriteTag(h, cmsSigCopyrightTag, cprt);
    // The first save, without a buffer, only reports the size needed; the second fills a buffer of
    // that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    bytes_t out(size);
    cmsSaveProfileToMem(h, out.data(), &size);
    cmsMLUfree(desc);
    cmsMLUfree(cprt);
    cmsPipelineFree(lut);
    cmsFreeToneCurve(identity);
    cmsCloseProfile(h);
    return out;
}

// The link is built at the first call and kept, so every test compares against the same bytes,
// creation time included.
const bytes_t& fixture()
{
    static const bytes_t bytes = make_device_link();
    return bytes;
}

// A function that returns a value can't use ASSERT, so a failed read is reported here and the
// caller goes on with the profile as it is.
zo::icc::profile read_fixture()
{
    zo::icc::profile p;
    EXPECT_TRUE(p.from_bytes(fixture().data(), fixture().size()));
    return p;
}

// Tag table entry i of a profile: signature, offset, size.
struct entry {
    std::uint32_t sig, offset, size;
};
entry table_entry(const bytes_t& b, std::size_t i)
{
    // The table follows the 128-byte header and the 4-byte tag count, at 12 bytes an entry: entry
    // 2 starts at 156.
    const std::size_t at = 132 + 12 * i;
    return {be32(b, at), be32(b, at + 4), be32(b, at + 8)};
}

// The ICC profile ID of the bytes as Python's hashlib computes it (flags, intent and ID zeroed).
std::string python_profile_id(const bytes_t& profile)
{
    QProcess python;
    python.start("python3", {"-c", "import hashlib, sys\n"
                                   "b = bytearray(sys.stdin.buffer.read())\n"
                                   "b[44:48] = bytes(4); b[64:68] = bytes(4); b[84:100] = bytes(16)\n"
                                   "print(hashlib.md5(b).hexdigest(), end='')"});
    python.write(reinterpret_cast<const char*>(profile.data()), qint64(profile.size()));
    // The script reads its input to the end, so without this close it would wait for more until
    // the timeout.
    python.closeWriteChannel();
    // If Python is absent or too slow, the text returned isn't a whole digest and the caller's
    // comparison fails.
    python.waitForFinished(30000);
    return python.readAllStandardOutput().toStdString();
}

zo::lut_rgba ramp_17() { return lut_test::ramp_table(17); }

TEST(icc_profile, reads_the_device_link)
{
    const zo::icc::profile p = read_fixture();
    // Stops the test before the lines below follow a null pointer.
    ASSERT_TRUE(p.a2b0 && p.desc && p.cprt);
    EXPECT_EQ(p.tags.size(), std::size_t(be32(fixture(), 128)));
    EXPECT_EQ(p.a2b0->channel_count, 3);
    EXPECT_EQ(p.desc->records.at(0).text, u"Template");
    EXPECT_EQ(std::string(p.desc->records[0].language.data(), 2), "en");
    EXPECT_EQ(p.cprt->records.at(0).text, u"No copyright");
    EXPECT_EQ(std::memcmp(p.header.device_class.data(), "link", 4), 0);
    EXPECT_EQ(p.header.version >> 24, 4u);
    // D50, as lcms2 writes it.
    EXPECT_EQ(p.header.illuminant, (std::array<std::int32_t, 3>{0xF6D6, 0x10000, 0xD32D}));
}

TEST(icc_profile, unchanged_profile_writes_back_the_same_but_size_id_and_reserved)
{
    const bytes_t& in = fixture();
    const bytes_t out = read_fixture().to_bytes();
    ASSERT_GE(out.size(), 132u);
    EXPECT_EQ(be32(out, 0), out.size());
    // Bytes 0-3 hold the size, checked above, and 84-99 the profile ID, which another test checks;
    // both are left out here.
    for (std::size_t i = 4; i < 128; ++i) {
        if (i < 84) {
            EXPECT_EQ(out[i], in[i]) << "header byte " << i;
        } else if (i >= 100) {
            EXPECT_EQ(out[i], 0) << "reserved byte " << i;
        }
    }
    const std::uint32_t count = be32(in, 128);
    ASSERT_EQ(be32(out, 128), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const entry a = table_entry(in, i), b = table_entry(out, i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b.sig, a.sig);
        EXPECT_EQ(b.offset % 4, 0u);
        EXPECT_EQ(b.size % 4, 0u);
        // Added in 64 bits, so that a huge offset and size can't wrap round to a small sum and
        // pass.
        EXPECT_LE(std::uint64_t(b.offset) + b.size, out.size());
        if (a.sig == signature("desc") || a.sig == signature("cprt"))
            continue;   // rebuilt from their records
        // The size in the table counts the padding: a tag of 41 bytes is written as 44, its last
        // three bytes zero.
        EXPECT_EQ(b.size, (a.size + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(in.begin() + a.offset, in.begin() + a.offset + a.size, out.begin() + b.offset));
        EXPECT_TRUE(std::all_of(out.begin() + b.offset + a.size, out.begin() + b.offset + b.size, [](auto v) { return v == 0; }));
    }
}

TEST(icc_profile, lcms2_reads_the_rebuilt_link)
{
    zo::icc::profile p = read_fixture();
    p.desc->records[0].text = u"Film look.3dl";
    p.cprt->records[0].text = u"Film look";
    const zo::lut_rgba table = ramp_17();
    ASSERT_TRUE(p.a2b0->set_clut(table));
    const bytes_t out = p.to_bytes();

    cmsHPROFILE h = cmsOpenProfileFromMem(out.data(), cmsUInt32Number(out.size()));
    ASSERT_NE(h, nullptr);
    // Closes the profile even where an ASSERT below leaves the test early.
    std::unique_ptr<void, decltype(&cmsCloseProfile)> owner(h, &cmsCloseProfile);
    char text[64] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Film look.3dl");
    cmsGetProfileInfoASCII(h, cmsInfoCopyright, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Film look");

    // The ID by another MD5: lcms2's cmsMD5computeID re-serialises the profile in its own layout,
    // so it only checks IDs of profiles lcms2 wrote itself.
    std::uint8_t stored[16];
    cmsGetHeaderProfileID(h, stored);
    EXPECT_EQ(std::memcmp(stored, out.data() + 84, 16), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stored), 16).toHex().toStdString(), python_profile_id(out));

    // The pipeline belongs to the open profile, so it isn't freed here and is valid only until the
    // profile closes.
    const auto* lut = static_cast<const cmsPipeline*>(cmsReadTag(h, cmsSigAToB0Tag));
    ASSERT_NE(lut, nullptr);
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                // Sixteenths fall exactly on the 17 grid points, so each result is a stored node
                // and not a blend of neighbours.
                const float in[3] = {r / 16.0f, g / 16.0f, b / 16.0f};
                float got[3];
                cmsPipelineEvalFloat(in, got, lut);
                // The table is ordered as the CLUT is, blue fastest: node (1, 2, 3) is entry (17 +
                // 2) * 17 + 3 = 326.
                const zo::pixel_argb_float& want = table.values[(r * 17 + g) * 17 + b];
                // Rounding to 16 bits costs up to half a step of 1/65535; the rest of the
                // tolerance is for the evaluation in floats.
                ASSERT_NEAR(got[0], want.r, 1.5 / 65535) << r << " " << g << " " << b;
                ASSERT_NEAR(got[1], want.g, 1.5 / 65535);
                ASSERT_NEAR(got[2], want.b, 1.5 / 65535);
            }
}

TEST(icc_profile, clut_values_are_big_endian_rgb_per_node_and_clamped)
{
    zo::icc::profile p = read_fixture();
    zo::lut_rgba t = lut_test::make_table(17, [](int, int, int) { return zo::pixel_argb_float{}; });
    t.values[1].b = 1.0f;                      // node (0, 0, 1)
    // The fourth value is alpha. A link of three channels has no place for it, so 255 must leave
    // no trace in the bytes.
    t.values[2] = {-0.5f, 1.002f, std::nanf(""), 255.0f};   // node (0, 0, 2): b, g, r
    t.values[3].r = 0.5f;                      // node (0, 0, 3): floor(32767.5 + 0.5)
    ASSERT_TRUE(p.a2b0->set_clut(t));
    const std::uint8_t* clut = p.a2b0->bytes.data() + p.a2b0->clut_offset;
    const std::uint8_t want[] = {0, 0, 0, 0, 0xFF, 0xFF,     // (0,0,1): R 0, G 0, B 65535 at bytes 26-31
                                 0, 0, 0xFF, 0xFF, 0, 0,     // (0,0,2): NaN → 0, 1.002 → 65535, −0.5 → 0
                                 0x80, 0x00, 0, 0, 0, 0};    // (0,0,3): 0.5 → 32768
    // The CLUT's values start after 20 bytes of grid sizes, precision and padding, and a node
    // takes 6 bytes. Node 1 therefore starts at 26, and the 18 bytes compared are nodes 1 to 3.
    EXPECT_EQ(bytes_t(clut + 26, clut + 26 + sizeof want), bytes_t(want, want + sizeof want));
}

struct clut_refusal {
    const char* name;
    // Gets both the tag and the table, since a mismatch can come from either side.
    std::function<void(zo::icc::a2b0_tag&, zo::lut_rgba&)> spoil;
    const char* message;
};

TEST(icc_profile, set_clut_refuses_what_does_not_fit_and_writes_nothing)
{
    // Offsets from the CLUT's start: byte 3 is the grid size of a fourth axis, which must be 0
    // with three channels, and byte 16 is the precision, where 1 means 8 bits. A 17-point grid
    // needs 17 * 17 * 17 = 4913 entries, or 29478 bytes of values; the row that cuts them off
    // keeps 100.
    const clut_refusal rows[] = {
        {"edge 32 on 17 points", [](auto&, auto& t) { t = lut_test::ramp_table(32); },
         "CLUT Axis 1 has wrong point count. Expected 17, got 32"},
        {"axis above the channels", [](auto& a, auto&) { a.bytes[a.clut_offset + 3] = 5; }, "CLUT Axis 3 is not 0 but 5"},
        {"8-bit precision", [](auto& a, auto&) { a.bytes[a.clut_offset + 16] = 1; }, "CLUT precision unsupported"},
        {"entries missing", [](auto&, auto& t) { t.values.pop_back(); }, "needs 4913 entries"},
        {"no CLUT", [](auto& a, auto&) { a.clut_offset = 0; }, "has no CLUT"},
        {"CLUT past the tag", [](auto& a, auto&) { a.clut_offset = std::uint32_t(a.bytes.size() - 10); }, "has no CLUT"},
        {"values cut off", [](auto& a, auto&) { a.bytes.resize(a.clut_offset + 20 + 100); }, "run past the end"},
        {"two channels", [](auto& a, auto& t) { a.channel_count = 2; a.bytes[a.clut_offset + 2] = 0; (void)t; }, "has 2 channels"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zo::icc::profile p = read_fixture();
        zo::lut_rgba t = ramp_17();
        r.spoil(*p.a2b0, t);
        // Taken after the spoiling, so the last comparison shows only what set_clut itself wrote.
        const bytes_t before = p.a2b0->bytes;
        lut_test::warning_capture warnings;
        EXPECT_FALSE(p.a2b0->set_clut(t));
        EXPECT_TRUE(warnings.contains(r.message)) << warnings.warnings().join("\n").toStdString();
        EXPECT_EQ(p.a2b0->bytes, before);
    }
}

TEST(icc_profile, writer_pads_tags_and_rebuilds_texts)
{
    zo::icc::profile p;
    auto five = std::make_shared<zo::icc::generic_tag>();
    five->signature = signature("zzzz");
    five->bytes = {1, 2, 3, 4, 5};
    auto text = std::make_shared<zo::icc::mluc_tag>();
    text->signature = signature("desc");
    text->records.push_back({{'e', 'n'}, {'U', 'S'}, u".3dl"});
    // The text is put in the tag list only, not in desc, and is still written: the writer goes by
    // this list.
    p.tags = {five, text};
    const bytes_t out = p.to_bytes();
    const entry a = table_entry(out, 0), b = table_entry(out, 1);
    // Two table entries of 12 bytes put the first tag at 156. Its 5 bytes are padded to 8, so the
    // second starts at 164.
    EXPECT_EQ(a.offset, 132u + 24u);
    EXPECT_EQ(a.size, 8u);
    EXPECT_EQ(bytes_t(out.begin() + a.offset, out.begin() + a.offset + 8), (bytes_t{1, 2, 3, 4, 5, 0, 0, 0}));
    // A header of 16 bytes, one record of 12 and four UTF-16 characters of 2 bytes: 36. The text
    // offset of 28 counts from the tag's start, not the file's.
    EXPECT_EQ(b.size, 36u);
    EXPECT_EQ(be32(out, b.offset + 16 + 8), 28u);   // the record's text offset
    EXPECT_EQ(bytes_t(out.begin() + b.offset + 28, out.begin() + b.offset + 36), (bytes_t{0, '.', 0, '3', 0, 'd', 0, 'l'}));
    EXPECT_EQ(out.size(), 132u + 24u + 8u + 36u);

    // The ID leaves out the flags and the rendering intent.
    zo::icc::profile q = p;
    q.header.flags = 0xFFFFFFFF;
    q.header.rendering_intent = 3;
    const bytes_t other = q.to_bytes();
    EXPECT_TRUE(std::equal(out.begin() + 84, out.begin() + 100, other.begin() + 84));
    // A field the ID does cover must change it; otherwise an ID that ignored the whole header
    // would pass the check above.
    q.header.model = 1;
    EXPECT_FALSE(std::equal(out.begin() + 84, out.begin() + 100, q.to_bytes().begin() + 84));
}

TEST(icc_profile, header_date_time_is_utc)
{
    zo::icc::header h;
    // Half past midnight on 1 January, one hour ahead of UTC, is 23:30 the day before, so the day,
    // month and year all have to change with the hour.
    zo::icc::header_set_date_time(h, QDateTime(QDate(2027, 1, 1), QTime(0, 30, 5), Qt::OffsetFromUTC, 3600));
    EXPECT_EQ(h.date_time, (std::array<std::uint16_t, 6>{2026, 12, 31, 23, 30, 5}));
}

// Spoils a copy of the fixture; the reader must refuse it without reading outside.
struct corrupt_row {
    const char* name;
    std::function<void(bytes_t&)> spoil;
};

// The array type admits only literals of four characters and their closing zero, the length of a
// tag signature. A missing tag fails the test and yields index 0, so the caller still has an entry
// to work on.
std::size_t tag_index(const bytes_t& b, const char (&sig)[5])
{
    for (std::uint32_t i = 0; i < be32(b, 128); ++i)
        if (table_entry(b, i).sig == signature(sig))
            return i;
    ADD_FAILURE() << "no tag " << sig;
    return 0;
}

std::size_t tag_offset(const bytes_t& b, const char (&sig)[5]) { return table_entry(b, tag_index(b, sig)).offset; }

TEST(icc_profile, corrupt_profiles_are_refused)
{
    // Several rows aim at sums that overflow: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which would
    // look like a range inside the file, and 0x7FFFFFFF records of 12 bytes also pass 32 bits. The
    // sizes must therefore be checked without wrapping.
    const corrupt_row rows[] = {
        {"magic", [](bytes_t& b) { b[36] = 'x'; }},
        {"tag count", [](bytes_t& b) { put_be32(b, 128, 0xFFFFFFFF); }},
        {"tag offset past the end", [](bytes_t& b) { put_be32(b, 132 + 4, std::uint32_t(b.size())); }},
        {"tag size past the end", [](bytes_t& b) { put_be32(b, 132 + 8, std::uint32_t(b.size())); }},
        {"offset + size wraps 32 bits", [](bytes_t& b) { put_be32(b, 132 + 4, 0xFFFFFFF0); put_be32(b, 132 + 8, 0x20); }},
        {"A2B0 type", [](bytes_t& b) { b[tag_offset(b, "A2B0")] = 'x'; }},
        {"A2B0 input and output differ", [](bytes_t& b) { b[tag_offset(b, "A2B0") + 9] = 4; }},
        {"A2B0 16 channels", [](bytes_t& b) { b[tag_offset(b, "A2B0") + 8] = 16; b[tag_offset(b, "A2B0") + 9] = 16; }},
        {"A2B0 255 channels", [](bytes_t& b) { b[tag_offset(b, "A2B0") + 8] = 255; b[tag_offset(b, "A2B0") + 9] = 255; }},
        {"A2B0 shorter than its header", [](bytes_t& b) { put_be32(b, 132 + 12 * tag_index(b, "A2B0") + 8, 20); }},
        {"CLUT past the tag", [](bytes_t& b) { put_be32(b, tag_offset(b, "A2B0") + 24, 0xFFFFFFF0); }},
        {"CLUT grid larger than the tag", [](bytes_t& b) {
             // The tag holds its CLUT's offset at byte 24, and the CLUT's first byte is the size
             // of its first axis. With 255 there, the grid needs 255 * 17 * 17 * 6 = 442170 bytes,
             // far more than the tag has.
             const std::size_t a2b0 = tag_offset(b, "A2B0");
             b[a2b0 + be32(b, a2b0 + 24)] = 255; }},
        {"mluc type", [](bytes_t& b) { b[tag_offset(b, "desc")] = 'x'; }},
        {"mluc reserved", [](bytes_t& b) { b[tag_offset(b, "desc") + 7] = 1; }},
        {"mluc record size", [](bytes_t& b) { put_be32(b, tag_offset(b, "cprt") + 12, 13); }},
        {"mluc record count", [](bytes_t& b) { put_be32(b, tag_offset(b, "desc") + 8, 0x7FFFFFFF); }},
        {"mluc text offset", [](bytes_t& b) { put_be32(b, tag_offset(b, "desc") + 16 + 8, 0xFFFFFFFE); }},
        {"mluc text length", [](bytes_t& b) { put_be32(b, tag_offset(b, "cprt") + 16 + 4, 0x10000); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        bytes_t b = fixture();
        r.spoil(b);
        // Starts from a profile that was read well, so the last check can show that a refused read
        // changes nothing that is written.
        zo::icc::profile p = read_fixture();
        lut_test::warning_capture warnings;
        EXPECT_FALSE(p.from_bytes(b.data(), b.size()));
        EXPECT_FALSE(warnings.warnings().isEmpty());
        EXPECT_EQ(p.to_bytes(), read_fixture().to_bytes());   // left as it was
    }
}

TEST(icc_profile, fixture_cut_at_every_length)
{
    const bytes_t& full = fixture();
    // A cut before this point loses bytes of some tag and must be refused. From here on only bytes
    // outside the tags are missing, so either result is accepted.
    std::uint64_t last_tag_end = 0;
    for (std::uint32_t i = 0; i < be32(full, 128); ++i)
        last_tag_end = std::max<std::uint64_t>(last_tag_end, std::uint64_t(table_entry(full, i).offset) + table_entry(full, i).size);
    lut_test::warning_capture quiet;
    // Starts at 0, so the reader also meets an empty buffer, whose data pointer may be null.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const bytes_t cut(full.begin(), full.begin() + n);   // its own buffer, so ASan sees any overread
        zo::icc::profile p;
        const bool read = p.from_bytes(cut.data(), cut.size());
        if (n < last_tag_end) {
            ASSERT_FALSE(read) << "cut at " << n;
        }
        // Runs for every cut, whether or not the read above succeeded.
        zo_fuzz::icc_round_trip(cut.data(), cut.size());
    }
}

} // namespace
