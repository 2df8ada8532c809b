/*
 * Saves lookup tables as ICC profiles and checks the result through Little CMS, from the raw bytes
 * and against a golden file. Header fields, texts and colour transforms go through the library,
 * while find_clut follows the tag table to the stored grid, so that a mistake shared by writer and
 * library reader can still show. Random tables serve where the colours need no smoothness, and a
 * ramp serves where nodes are compared through a transform. Each test writes into its own
 * temporary folder.
 */
#include "zo/colour/lut_icc_writer.h"

#include "zo/colour/lut_rgba.h"

#include "lut_test_util.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using lut_test::make_table;
using lut_test::read_file;

quint32 be32(const QByteArray& b, int at)
{
    // Each byte goes through quint8 first, because a signed char of 0x80 or more would extend its
    // sign over the higher bytes. The caller must make sure that four bytes exist from the given
    // position.
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

quint16 be16(const QByteArray& b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

// The CLUT of the A2B0 tag, read straight from the bytes: grid counts, precision, values.
struct clut_view {
    // Both positions stay at -1 when the profile has no A2B0 tag, so test them before using them
    // as an index.
    int tag_at = -1;
    int clut_at = -1;
    int channels_in = 0, channels_out = 0;
    QByteArray type;
};

clut_view find_clut(const QByteArray& icc)
{
    clut_view v;
    // The tag count follows the 128-byte header, and the entries of 12 bytes each start at 132:
    // signature, offset, size. Entry 2, for example, starts at 156 and has its offset at 160.
    const quint32 count = be32(icc, 128);
    for (quint32 i = 0; i < count; ++i) {
        const int entry = 132 + 12 * int(i);
        if (icc.mid(entry, 4) == "A2B0")
            v.tag_at = int(be32(icc, entry + 4));
    }
    if (v.tag_at < 0)
        return v;
    v.type = icc.mid(v.tag_at, 4);
    v.channels_in = quint8(icc[v.tag_at + 8]);
    v.channels_out = quint8(icc[v.tag_at + 9]);
    // The offset stored at byte 24 of the tag counts from the start of the tag, not of the file,
    // so the tag's own position is added.
    v.clut_at = v.tag_at + int(be32(icc, v.tag_at + 24));
    return v;
}

// Little CMS handles are untyped pointers, so the deleter type is what tells a profile from a
// transform. Owning them this way also releases them when a failed ASSERT leaves the test early.
struct profile_closer {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct transform_deleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using profile_ptr = std::unique_ptr<void, profile_closer>;
using transform_ptr = std::unique_ptr<void, transform_deleter>;

std::string mlu_text(cmsHPROFILE profile, cmsTagSignature sig)
{
    // The returned text object belongs to the profile: it must not be freed here, nor used after
    // the profile is closed.
    const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, sig));
    if (!mlu)
        return "<missing>";
    char text[256] = {};
    cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
    return text;
}

zo::lut_rgba noisy_table(int n)
{
    // The seed depends on the edge alone, so every call with the same edge gives the same table,
    // while the edges differ from each other.
    std::mt19937 gen(99u + static_cast<unsigned>(n));
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    return make_table(n, [&](int, int, int) { return zo::pixel_argb_float{d(gen), d(gen), d(gen), 255.0f}; });
}

TEST(lut_icc_writer, header_id_and_clut_size)
{
    QTemporaryDir dir;
    for (int n : {17, 32}) {
        SCOPED_TRACE(n);
        const QString path = dir.filePath(QString("t%1.icc").arg(n));
        ASSERT_TRUE(zo::save_as_icc(noisy_table(n), path));

        const profile_ptr icc(cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r"));
        ASSERT_TRUE(icc);
        EXPECT_EQ(cmsGetDeviceClass(icc.get()), cmsSigInputClass);
        EXPECT_EQ(cmsGetColorSpace(icc.get()), cmsSigRgbData);
        EXPECT_EQ(cmsGetPCS(icc.get()), cmsSigXYZData);
        // Version 4.2 in the header's encoding: major version in the first byte, minor version in
        // the next four bits.
        EXPECT_EQ(cmsGetEncodedICCversion(icc.get()), 0x04200000u);
        EXPECT_EQ(cmsGetHeaderRenderingIntent(icc.get()), 0u);
        EXPECT_EQ(cmsGetHeaderManufacturer(icc.get()), 0x5A6F4F72u);   // 'ZoOr'
        EXPECT_EQ(mlu_text(icc.get(), cmsSigDeviceMfgDescTag), "Orvanta");

        // The stored ID is what Little CMS computes, and what the ICC.1 rule gives: MD5 over the
        // profile with flags, rendering intent and ID zeroed.
        cmsUInt8Number stored[16], computed[16];
        // The stored ID has to be read first, because cmsMD5computeID puts its own result into the
        // open profile's header.
        cmsGetHeaderProfileID(icc.get(), stored);
        ASSERT_TRUE(cmsMD5computeID(icc.get()));
        cmsGetHeaderProfileID(icc.get(), computed);
        EXPECT_TRUE(std::equal(stored, stored + 16, computed));
        QByteArray bytes = read_file(path);
        EXPECT_EQ(be32(bytes, 0), quint32(bytes.size()));
        // Copied before the next statement clears these bytes in the buffer.
        const QByteArray id = bytes.mid(84, 16);
        // Every replacement has the length of what it replaces, so all offsets stay valid and
        // find_clut can still use the changed buffer below.
        bytes.replace(44, 4, QByteArray(4, '\0')).replace(64, 4, QByteArray(4, '\0')).replace(84, 16, QByteArray(16, '\0'));
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Md5), id);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stored), 16), id);

        const clut_view clut = find_clut(bytes);
        EXPECT_EQ(clut.type, "mAB ");
        EXPECT_EQ(clut.channels_in, 3);
        EXPECT_EQ(clut.channels_out, 3);
        ASSERT_GT(clut.clut_at, 0);
        // The CLUT starts with 16 grid-count bytes, one for each possible input. With three inputs
        // only the first three are used: 17, 17, 17, then zeros.
        for (int axis = 0; axis < 16; ++axis)
            EXPECT_EQ(quint8(bytes[clut.clut_at + axis]), axis < 3 ? n : 0) << axis;
        EXPECT_EQ(quint8(bytes[clut.clut_at + 16]), 2);                 // 16-bit values
    }
}

TEST(lut_icc_writer, description_from_the_title_or_the_file_name)
{
    QTemporaryDir dir;
    struct row {
        const char* title;
        const char* file;
        const char* description;
    };
    // A title wins over the file name. Without one, only the last suffix goes, so look.2.icc
    // becomes look.2, and a name without a suffix stays whole.
    for (const row& r : {row{"", "look.2.icc", "look.2"}, row{"Neutral", "other.icc", "Neutral"}, row{"", "plain", "plain"}}) {
        SCOPED_TRACE(r.file);
        zo::lut_rgba t = noisy_table(2);
        t.title = r.title;
        ASSERT_TRUE(zo::save_as_icc(t, dir.filePath(r.file)));
        const profile_ptr icc(cmsOpenProfileFromFile(QFile::encodeName(dir.filePath(r.file)).constData(), "r"));
        ASSERT_TRUE(icc);
        EXPECT_EQ(mlu_text(icc.get(), cmsSigProfileDescriptionTag), r.description);
    }
}

// Little CMS reads the profile back and maps each grid node to the XYZ of the table's colour
// there, taken as sRGB, within one 16-bit step. The writer samples the table at the library's
// 16-bit node inputs, up to half a step × (N − 1) off the node, so the table must be smooth (as a
// developed one is) for the bound to hold.
TEST(lut_icc_writer, grid_nodes_map_to_the_xyz_of_the_table)
{
    QTemporaryDir dir;
    const profile_ptr srgb(cmsCreate_sRGBProfile()), xyz(cmsCreateXYZProfile());
    // Both transforms run without optimization, since Little CMS could otherwise replace the steps
    // with a resampled approximation and use up the one-step tolerance.
    const transform_ptr srgb_to_xyz(cmsCreateTransform(srgb.get(), TYPE_RGB_16, xyz.get(), TYPE_XYZ_16,
                                                       INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    for (int n : {2, 17, 32}) {
        SCOPED_TRACE(n);
        const zo::lut_rgba t = lut_test::ramp_table(n);
        const QString path = dir.filePath("t.icc");
        ASSERT_TRUE(zo::save_as_icc(t, path));
        const profile_ptr icc(cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r"));
        ASSERT_TRUE(icc);
        // Relative colorimetric reads the same A2B0 (the profile has no other) without the black
        // point compensation that Little CMS forces on version 4 profiles in perceptual intent.
        const transform_ptr through(cmsCreateTransform(icc.get(), TYPE_RGB_16, xyz.get(), TYPE_XYZ_16,
                                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
        ASSERT_TRUE(through);
        int worst = 0;
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    // Rounds the node position to the nearest 16-bit input. For n = 17, node 1
                    // gives (65535 + 8) / 16 = 4096 and node 16 gives 65535.
                    auto node = [n](int i) { return cmsUInt16Number((i * 65535 + (n - 1) / 2) / (n - 1)); };
                    const cmsUInt16Number in[3] = {node(r), node(g), node(b)};
                    // Red varies slowest and blue fastest: for n = 17, node (1, 2, 3) is entry (17
                    // + 2) × 17 + 3 = 326.
                    const zo::pixel_argb_float& e = t.values[(size_t(r) * n + g) * n + b];
                    const cmsUInt16Number rgb[3] = {cmsUInt16Number(e.r * 65535.0f + 0.5f), cmsUInt16Number(e.g * 65535.0f + 0.5f),
                                                    cmsUInt16Number(e.b * 65535.0f + 0.5f)};
                    cmsUInt16Number got[3], want[3];
                    cmsDoTransform(through.get(), in, got, 1);
                    cmsDoTransform(srgb_to_xyz.get(), rgb, want, 1);
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
                }
        EXPECT_LE(worst, 1);
    }

    // Node (0, 0, 0) takes entry 0 exactly: its stored values are the XYZ of that colour.
    const zo::lut_rgba t = noisy_table(17);
    ASSERT_TRUE(zo::save_as_icc(t, dir.filePath("t.icc")));
    const QByteArray bytes = read_file(dir.filePath("t.icc"));
    const clut_view clut = find_clut(bytes);
    // The components are truncated here, not rounded as in the loop above, and the comparison
    // below has no tolerance, so the conversion matters to the last step.
    const cmsUInt16Number rgb[3] = {cmsUInt16Number(t.values[0].r * 65535.0f), cmsUInt16Number(t.values[0].g * 65535.0f),
                                    cmsUInt16Number(t.values[0].b * 65535.0f)};
    cmsUInt16Number want[3];
    cmsDoTransform(srgb_to_xyz.get(), rgb, want, 1);
    // The values start 20 bytes into the CLUT, after 16 grid counts, the precision byte and 3
    // bytes of padding. Node (0, 0, 0) comes first, with two bytes for each channel.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(be16(bytes, clut.clut_at + 20 + 2 * c), want[c]) << c;
}

TEST(lut_icc_writer, components_outside_0_to_1_clamp_instead_of_wrapping)
{
    QTemporaryDir dir;
    // Returns the whole stored grid of a single-colour table: 8 nodes × 3 channels × 2 bytes = 48
    // bytes.
    auto clut_values = [&](float v) {
        const zo::lut_rgba t = make_table(2, [v](int, int, int) { return zo::pixel_argb_float{v, v, v, 255.0f}; });
        EXPECT_TRUE(zo::save_as_icc(t, dir.filePath("c.icc")));
        const QByteArray bytes = read_file(dir.filePath("c.icc"));
        return bytes.mid(find_clut(bytes).clut_at + 20, 8 * 3 * 2);
    };
    // Without a clamp, 1.002 × 65535 is about 65666, which wraps to 130 in 16 bits and would turn
    // white almost black.
    EXPECT_EQ(clut_values(1.002f), clut_values(1.0f));
    EXPECT_EQ(clut_values(-0.01f), clut_values(0.0f));
    // Keeps the two checks above from passing merely because every table gives the same bytes.
    EXPECT_NE(clut_values(1.0f), clut_values(0.0f));
}

TEST(lut_icc_writer, golden_file)
{
    QTemporaryDir dir;
    ASSERT_TRUE(zo::save_as_icc(lut_test::golden_table(), dir.filePath("curved.icc")));
    // The creation time, and with it the profile ID, differ from run to run.
    lut_test::expect_golden(read_file(dir.filePath("curved.icc")), "curved.icc", [](QByteArray b) {
        // Clears the 12 bytes of creation time at 24 and the 16 bytes of ID at 84. A buffer under
        // 100 bytes does not hold both, so it is compared as it is.
        return b.size() < 100 ? b : b.replace(24, 12, QByteArray(12, '\0')).replace(84, 16, QByteArray(16, '\0'));
    });
}

} // namespace
