// Small files whose headers claim large images that the size rule allows: each format's byte
// bound (zo/admission/pixel_data_bound.h) refuses them before the decoder allocates the claimed image,
// on the FreeImage road and on Qt's.

#include "zo/io/image_freeimage.h"
#include "load_probe_fixture.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"

#include "zo/core/exif_tag_map.h"
#include "zo/image/image_file_reader.h"
#include "zo/admission/pixel_data_bound.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSize>
#include <QStringList>
#include <QtEndian>

#include <FreeImage.h>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using zo_test::probe;
using zo_test::probe_result;

// The size rule of the child: 4 GiB, under its 6-GiB data limit. A 20000 x 20000 claim of 24-bit
// pixels and its working form take 2.8 GB, which the rule allows on any machine.
constexpr std::uint64_t size_rule_bytes = std::uint64_t(4) << 30;
// What a refused load may hold beyond a small file's load through the same store.
constexpr long allowance_kib = 100 * 1024;

// The PSD bound's verdict on the bytes of a file; what it warned goes to `warned`.
bool psd_rows_pass(QByteArray file, std::string& warned)
{
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    zo_test::load_warning_capture warnings;
    const bool passes = zo::pixel_rows_within_data(buffer, "psd", QStringLiteral("f"), "check");
    warned = warnings.text();
    return passes;
}

class byte_bounds : public zo_test::hostile_files {
protected:
    struct claim_row {
        const char* name;
        const char* suffix;
        QByteArray bytes;
    };

    // Each row's file is refused through the FreeImage store, which says why, and the Qt one
    // (whose own readers refuse some claims first), and ends at once with little memory.
    void expect_refused(const std::vector<claim_row>& rows)
    {
        const QString small_jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2);
        for (const char* store : {"freeimage", "crossbreed"}) {
            const probe_result baseline = probe(store, small_jpeg, size_rule_bytes);
            ASSERT_TRUE(baseline.finished && baseline.holds_pixels) << baseline.err;
            for (const claim_row& r : rows) {
                SCOPED_TRACE(std::string(r.name) + " through " + store);
                ASSERT_LT(r.bytes.size(), 4096);
                const QString file = write(QStringLiteral("claim.") + QLatin1String(r.suffix), r.bytes);
                const probe_result hostile = probe(store, file, size_rule_bytes);
                ASSERT_TRUE(hostile.finished) << "no end within 20 s\n" << hostile.err;
                EXPECT_FALSE(hostile.holds_pixels);
                EXPECT_LT(hostile.peak_kib, baseline.peak_kib + allowance_kib) << hostile.err;
                if (std::string(store) == "freeimage") {
                    EXPECT_NE(hostile.err.find("refuses to load"), std::string::npos) << hostile.err;
                }
            }
        }
    }
};

// Formats of plain and run-length rows: a claim of 20000 x 20000 in a few hundred bytes.
TEST_F(byte_bounds, row_formats_claiming_20000_square_are_refused)
{
    std::vector<claim_row> rows;
    for (const char* suffix : {"tga", "ras", "sgi", "wbmp"})
        rows.push_back({suffix, suffix, zo_test::file_claiming(QString::fromLatin1(suffix), 20000, 20000)});
    expect_refused(rows);
}

// --- Netpbm ---------------------------------------------------------------------------------

// FreeImage's Netpbm readers sum a number's digits into an int, which wraps at 2^32: these headers
// of 2^32 + 20000 (or + 10000) were read as 20000 x 20000 (or 10000 x 10000) and allocated whole
// (2.8 GB and half a minute for the colour one, 510 MB for the grey, 1.2 GB for the float map,
// which then failed to read). Qt's reader refuses such numbers itself.
TEST_F(byte_bounds, netpbm_numbers_past_2_to_the_32_are_read_as_freeimage_wraps_them)
{
    expect_refused({
        {"PPM", "ppm", "P6\n4294987296 4294987296\n255\n"},
        {"PGM", "pgm", "P5\n4294977296 4294977296\n255\n"},
        {"PFM", "pfm", "PF\n4294977296 4294977296\n-1.0\n"},
    });
}

// Their neighbours, every kind of Netpbm file as ImageMagick writes it and by hand with comments
// between the numbers and the samples, load at their size on both roads (Qt reads no float maps).
TEST_F(byte_bounds, netpbm_files_of_every_kind_load_on_both_roads)
{
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 9, 4);
    struct row {
        const char* name;
        QString file;
        int width;
        int height;
        bool qt_reads;
    };
    const auto converted = [this, &pattern](const QStringList& options, const char* to) {
        return zo_test::magick(pattern, options, path(QString::fromLatin1(to)));
    };
    const row rows[] = {
        {"P1", converted({"-monochrome", "-compress", "none"}, "p1.pbm"), 9, 4, true},
        {"P2", converted({"-colorspace", "gray", "-compress", "none"}, "p2.pgm"), 9, 4, true},
        {"P3", converted({"-compress", "none"}, "p3.ppm"), 9, 4, true},
        {"P4", converted({"-monochrome"}, "p4.pbm"), 9, 4, true},
        {"P5 of 8 bits", converted({"-colorspace", "gray", "-depth", "8"}, "p5.pgm"), 9, 4, true},
        {"P5 of 16 bits", converted({"-colorspace", "gray", "-depth", "16"}, "p5-16.pgm"), 9, 4, true},
        {"P6", converted({"-depth", "8"}, "p6.ppm"), 9, 4, true},
        {"PF", converted({}, "colour.pfm"), 9, 4, false},
        {"Pf", converted({"-colorspace", "gray"}, "grey.pfm"), 9, 4, false},
        {"P6 with comments",
         write(QStringLiteral("comments.ppm"), "P6\n# by hand\n4 3 # 4 x 3\n255\n" + QByteArray(36, '\x80')), 4, 3,
         true},
        {"P3 with comments between samples",
         write(QStringLiteral("comments3.ppm"), "P3\n# made by hand\n2 1\n255\n255 0 0 # red\n0 0 255 # blue\n"), 2, 1,
         true},
        {"Pf of a scale on the line of its size, little-endian",
         write(QStringLiteral("line.pfm"), "Pf 3 2 -1.000000\n" + QByteArray(3 * 2 * 4, '\0')), 3, 2, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.file.isEmpty());
        zo_test::load_warning_capture warnings;
        {
            const zo::image_freeimage image(r.file, exif_tag_map());
            EXPECT_EQ(QSize(image.width(), image.height()), QSize(r.width, r.height)) << warnings.text();
        }
        if (r.qt_reads) {
            EXPECT_EQ(zo::read_image_file(r.file, 4, "read").size(), QSize(r.width, r.height)) << warnings.text();
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
    }
}

// --- GIF, MNG, WebP, JPEG XR, Apple icons; the table's reach ------------------------------------

// Every format that FreeImage's readers or Qt's take has a row in the table: its bound, or why it
// needs none. A new plug-in (or a Qt image format plug-in installed later) fails here by name.
TEST(pixel_bound_table, every_format_a_decoder_is_handed_has_a_rule)
{
    zo::init_image_libraries();
    QStringList missing;
    for (int fif = 0; fif < FreeImage_GetFIFCount(); ++fif) {
        const auto format = static_cast<FREE_IMAGE_FORMAT>(fif);
        const QByteArray name = QByteArray(FreeImage_GetFormatFromFIF(format)).toLower();
        if (FreeImage_FIFSupportsReading(format) && !zo::pixel_bound_rule(name))
            missing << QStringLiteral("FreeImage's ") + QString::fromLatin1(name);
    }
    for (const QByteArray& name : QImageReader::supportedImageFormats()) {
        if (!zo::pixel_bound_rule(name))
            missing << QStringLiteral("Qt's ") + QString::fromLatin1(name);
    }
    EXPECT_TRUE(missing.isEmpty()) << "no rule for " << missing.join(QStringLiteral(", ")).toStdString();
}

// A GIF whose logical screen is `screen` pixels square around one image of `image` pixels square,
// coded in the few bytes of one LZW code.
QByteArray gif_of(unsigned screen, unsigned image, int data_bytes = 2)
{
    QByteArray out = QByteArray("GIF89a") + char(screen & 0xFF) + char(screen >> 8) + char(screen & 0xFF) + char(screen >> 8);
    out += QByteArray::fromRawData("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
    out += QByteArray::fromRawData("\x2C\x00\x00\x00\x00", 5) + char(image & 0xFF) + char(image >> 8) + char(image & 0xFF)
        + char(image >> 8) + '\0';
    out += '\x02';
    for (int left = data_bytes; left > 0; left -= 255) {
        const int block = std::min(left, 255);
        out += char(block) + QByteArray(block, '\x44');
    }
    return out + QByteArray::fromRawData("\x00\x3B", 2);
}

// A PNG-style chunk.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((data.size() >> shift) & 0xFF);
    const QByteArray body = QByteArray(type, 4) + data;
    const quint32 crc = zo_test::png_crc32(body);
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((crc >> shift) & 0xFF);
    return out;
}

QByteArray be32(quint32 v)
{
    return QByteArray() + char(v >> 24) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF) + char(v & 0xFF);
}

// An MNG of a `frame`-square frame holding one PNG image of one pixel.
QByteArray mng_of_frame(unsigned frame)
{
    QByteArray out = QByteArray::fromRawData("\x8AMNG\r\n\x1A\n", 8);
    out += chunk("MHDR", be32(frame) + be32(frame) + QByteArray(20, '\0'));
    out += chunk("IHDR", be32(1) + be32(1) + QByteArray::fromRawData("\x08\x02\x00\x00\x00", 5));
    out += chunk("IDAT", QByteArray::fromRawData("\x78\x9C\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01", 12));
    return out + chunk("IEND", QByteArray()) + chunk("MEND", QByteArray());
}

// A lossy WebP written by Qt of one grey 256 x 256 image, its frame header made to claim
// size x size pixels: the rest of its data codes 256 macroblocks.
QByteArray lossy_webp_claiming(unsigned size)
{
    QImage grey(256, 256, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(10);
    if (!writer.write(grey) || out.mid(12, 4) != "VP8 ")
        return QByteArray();
    out[26] = char(size & 0xFF), out[27] = char((size >> 8) & 0x3F);
    out[28] = char(size & 0xFF), out[29] = char((size >> 8) & 0x3F);
    return out;
}

// A JPEG XR file as jxrlib writes a one-colour 24-bit image: the directory, and the code-stream's
// header claiming size x size pixels, followed by `data` bytes of its coded pattern.
QByteArray jxr_claiming(unsigned size, int data)
{
    QByteArray out = QByteArray::fromHex("4949bc0120000000" "24c3dd6f034efe4bb1853d77768dc90c" "0000000000000000"
                                         "0800" "01bc01001000000008000000" "02bc04000100000000000000");
    const auto entry = [&out](quint16 tag, quint16 type, quint32 value) {
        for (quint32 v : {quint32(tag), quint32(type)})
            out += char(v & 0xFF), out += char(v >> 8);
        out += QByteArray::fromHex("01000000");
        for (int shift = 0; shift < 32; shift += 8)
            out += char((value >> shift) & 0xFF);
    };
    entry(0xBC80, 4, size);
    entry(0xBC81, 4, size);
    entry(0xBC82, 11, 0x42C00000);
    entry(0xBC83, 11, 0x42C00000);
    entry(0xBCC0, 4, 0x86);
    entry(0xBCC1, 4, static_cast<quint32>(0x3C + data));
    out += QByteArray(4, '\0');
    out += QByteArray("WMPHOTO", 8) + QByteArray::fromHex("1145c071") + char((size - 1) >> 8) + char((size - 1) & 0xFF)
        + char((size - 1) >> 8) + char((size - 1) & 0xFF);
    out += QByteArray::fromHex("6000c000000c000000c00000000001000004" "12064fffff000001018000002000004000040002000801010a");
    return out + QByteArray(data, '\xAA');
}

// Claims in a few hundred bytes, each within the size rule (and Qt's own limit of 16384 x 16384 for
// a GIF's screen): FreeImage loaded the GIF as a blank image and took 7 s and 1.2 GB over a 20000
// x 20000 MNG, 6 s and 0.8 GB over the lossy WebP, 26 s and 2.6 GB over a 30000 x 30000 JPEG XR
// file; Qt's readers filled a GIF's logical screen and an MNG's frame around an image of one pixel.
TEST_F(byte_bounds, coded_formats_claiming_large_images_are_refused)
{
    const QByteArray webp = lossy_webp_claiming(16383);
    ASSERT_FALSE(webp.isEmpty());
    expect_refused({
        {"GIF", "gif", zo_test::file_claiming(QStringLiteral("gif"), 20000, 20000)},
        {"GIF, its screen around one pixel", "gif", gif_of(12000, 1)},
        {"MNG", "mng", zo_test::file_claiming(QStringLiteral("mng"), 12000, 12000)},
        {"MNG, its frame around one pixel", "mng", mng_of_frame(12000)},
        {"lossy WebP", "webp", webp},
        {"JPEG XR", "jxr", jxr_claiming(16000, 250)},
    });
}

// Each bound at its edge: the bytes it asks for pass, one fewer is refused.
TEST(coded_format_bounds, the_least_bytes_pass_and_one_fewer_is_refused)
{
    struct row {
        const char* name;
        QByteArray format;
        std::function<QByteArray(int)> file; // with so many bytes more than the least
    };
    // 1000 x 1000 pixels at 3 bytes per 8192: 367 bytes of image data from byte 29 (after the
    // colour table and the image's header) on: a code size and the data blocks.
    const auto gif = [](int more) { return gif_of(1000, 1000, 400).left(29 + 367 + more); };
    // 1024 x 1024 pixels in 4096 macroblocks: 512 bytes of the VP8 chunk from its frame header's end.
    const auto webp = [](int more) {
        QByteArray file = lossy_webp_claiming(1024);
        file = file.left(30);
        return file + QByteArray(512 + more, '\0');
    };
    // 1024 x 1024 pixels in 4096 macroblocks: 64 bytes from the code-stream's start.
    const auto jxr = [](int more) { return jxr_claiming(1024, 16).left(0x86 + 64 + more); };
    // A frame of 8256 x 8256 pixels of one bit at 1032:1: 8256 bytes after the MHDR chunk, at byte 48.
    const auto mng = [](int more) { return (mng_of_frame(8256) + QByteArray(9000, '\0')).left(48 + 8256 + more); };
    for (const row& r : {row{"GIF", "gif", gif}, row{"lossy WebP", "webp", webp}, row{"JPEG XR", "jpeg-xr", jxr},
                         row{"MNG frame", "mng", mng}}) {
        SCOPED_TRACE(r.name);
        for (int more : {0, -1}) {
            QByteArray bytes = r.file(more);
            QBuffer buffer(&bytes);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            EXPECT_EQ(zo::pixel_rows_within_data(buffer, r.format, QStringLiteral("edge"), "f"), more == 0);
        }
    }
}

// The neighbours of those claims: one-colour files written by ImageMagick, small for their size
// (the GIF 11 KB, the MNG 8 KB, the lossless WebP under 1 KB), load at their size on both roads.
TEST_F(byte_bounds, one_colour_coded_files_load_at_their_size)
{
    struct row {
        const char* name;
        const char* suffix;
        QStringList options;
        int side;
    };
    const row rows[] = {
        {"GIF", "gif", {}, 4000},
        {"MNG", "mng", {}, 2000},
        {"lossy WebP", "webp", {"-quality", "10"}, 4000},
        {"lossless WebP", "webp", {"-define", "webp:lossless=true"}, 4000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString size = QStringLiteral("%1x%1!").arg(r.side);
        const QString file = zo_test::magick(QStringLiteral("xc:gray50"), QStringList {"-scale", size} + r.options,
                                             path(QStringLiteral("flat.") + QLatin1String(r.suffix)));
        ASSERT_FALSE(file.isEmpty());
        zo_test::load_warning_capture warnings;
        const zo::image_freeimage image(file, zo::exif_tag_map());
        EXPECT_EQ(image.width(), r.side) << warnings.text();
        EXPECT_EQ(image.height(), r.side);
        EXPECT_EQ(zo::read_image_file(file, 4, "read").size(), QSize(r.side, r.side)) << warnings.text();
    }
}

// An Apple icon's PNG image is bounded as any PNG on Qt's road, the only one that reads these
// files: a 12000 x 12000 claim (within the size rule) was handed to Qt's PNG reader, which
// allocates the image before it finds the data missing. Its neighbour, a 1024 x 1024 icon that Qt
// writes with a PNG inside, loads at its size.
TEST_F(byte_bounds, apple_icons_hold_their_png_images_to_their_bytes)
{
    const probe_result baseline = probe("crossbreed", zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2),
                                        size_rule_bytes);
    ASSERT_TRUE(baseline.finished && baseline.holds_pixels) << baseline.err;
    const probe_result hostile =
        probe("crossbreed", write(QStringLiteral("claim.icns"), zo_test::file_claiming(QStringLiteral("icns"), 12000, 12000)),
              size_rule_bytes);
    ASSERT_TRUE(hostile.finished) << hostile.err;
    EXPECT_FALSE(hostile.holds_pixels);
    EXPECT_LT(hostile.peak_kib, baseline.peak_kib + allowance_kib) << hostile.err;
    EXPECT_NE(hostile.err.find("refuses to load"), std::string::npos) << hostile.err;

    QImage flat(1024, 1024, QImage::Format_ARGB32);
    flat.fill(QColor(128, 128, 128));
    const QString icon = path(QStringLiteral("flat.icns"));
    ASSERT_TRUE(flat.save(icon, "icns"));
    ASSERT_NE(zo_test::read_bytes(icon).indexOf("\x89PNG"), -1);
    EXPECT_EQ(zo::read_image_file(icon, 4, "read").size(), QSize(1024, 1024));
}

// A run-length SGI image of 65535 x 100 RGB whose 300 rows all point at one row's codes of 600
// bytes, short of the 1032 a row of 65535 pixels needs: FreeImage allocated the image and decoded
// every row from those bytes up to the end of the file. (Rows that share codes long enough for a
// row load: hostile_files.an_sgi_image_whose_rows_share_their_codes_loads.)
TEST_F(byte_bounds, sgi_rows_sharing_codes_too_short_for_a_row_are_refused)
{
    constexpr int rows = 300;
    QByteArray bytes(512, '\0');
    const unsigned char fields[] = {0x01, 0xDA, 1, 1, 0, 3, 0xFF, 0xFF, 0, rows / 3, 0, 3};
    std::memcpy(bytes.data(), fields, sizeof fields);
    const QByteArray codes = QByteArray(600, '\x7F'); // runs of 127 of the value 127
    for (int i = 0; i < rows; ++i)
        bytes += be32(512 + 8 * rows);
    for (int i = 0; i < rows; ++i)
        bytes += be32(static_cast<quint32>(codes.size()));
    expect_refused({{"rows at one short row", "sgi", bytes + codes}});
}

// --- TIFF ---------------------------------------------------------------------------------

// A TIFF of 20000 x 20000 RGB whose one strip holds 100 bytes, in each compression the decoders
// meet in scans, and in the layouts that change where the rows lie.
TEST_F(byte_bounds, tiff_claiming_20000_square_in_a_100_byte_strip_is_refused)
{
    std::vector<claim_row> rows;
    const auto claim = [](unsigned compression) {
        zo_test::tiff_layout t;
        t.compression = compression;
        return t;
    };
    rows.push_back({"uncompressed", "tif", zo_test::tiff_of(claim(1))});
    rows.push_back({"PackBits", "tif", zo_test::tiff_of(claim(32773))});
    rows.push_back({"LZW", "tif", zo_test::tiff_of(claim(5))});
    rows.push_back({"Deflate", "tif", zo_test::tiff_of(claim(8))});
    rows.push_back({"JPEG", "tif", zo_test::tiff_of(claim(7))});
    zo_test::tiff_layout tiled = claim(32946);
    tiled.tile_edge = 4096;
    tiled.big = true;
    rows.push_back({"BigTIFF of Deflate tiles", "tif", zo_test::tiff_of(tiled)});
    zo_test::tiff_layout planes = claim(5);
    planes.planar = 2;
    rows.push_back({"LZW planes apart", "tiff", zo_test::tiff_of(planes)});
    // Fields of signed types, which libtiff reads as it reads unsigned ones: sizes, and samples
    // and depths that the bound took for one sample of one bit (so 2000 bytes seemed to hold the
    // rows at Zstandard's best).
    zo_test::tiff_layout signed_sizes = claim(8);
    signed_sizes.size_type = 9;
    rows.push_back({"Deflate, sizes of type SLONG", "tif", zo_test::tiff_of(signed_sizes)});
    zo_test::tiff_layout signed_samples = claim(50000);
    signed_samples.sample_type = 8;
    signed_samples.strip_bytes = 2000;
    rows.push_back({"Zstandard, samples and depths of type SSHORT", "tif", zo_test::tiff_of(signed_samples)});
    expect_refused(rows);
}

// 300 strips of 1 MiB of grey rows, each pointing at one Deflate stream of 1 MiB of zeros
// (1 KB): their summed sizes seemed to hold the rows, and a 3.5-KB file took 1.5 GB to load. The
// strips hold the stream's bytes once.
TEST_F(byte_bounds, tiff_strips_that_share_one_deflate_stream_are_refused)
{
    zo_test::tiff_layout t;
    t.width = 4096;
    t.height = 300 * 256;
    t.samples = 1;
    t.photometric = 1;
    t.compression = 8;
    t.strips = 300;
    t.strip_head = qCompress(QByteArray(4096 * 256, '\0'), 9).mid(4); // the zlib stream, without Qt's length
    t.strip_bytes = static_cast<unsigned>(t.strip_head.size());
    expect_refused({{"300 strips of one stream", "tif", zo_test::tiff_of(t)}});
}

// One-colour 8000 x 8000 TIFFs of every common compression, as ImageMagick writes them, and
// scan-like ones of many strips, load at their size on both roads.
TEST_F(byte_bounds, valid_tiffs_of_every_common_compression_still_load)
{
    struct row {
        const char* name;
        QStringList options;
        QSize size;
    };
    const QStringList flat = {"-size", "8000x8000", "xc:#806040", "-depth", "8", "-type", "TrueColor"};
    const QStringList scan = {"-size", "2000x1500", "plasma:fractal", "-depth", "8"};
    const row rows[] = {
        {"Deflate", flat + QStringList {"-compress", "zip"}, {8000, 8000}},
        {"LZW", flat + QStringList {"-compress", "lzw"}, {8000, 8000}},
        {"PackBits", flat + QStringList {"-compress", "rle"}, {8000, 8000}},
        {"PackBits, planes apart", flat + QStringList {"-interlace", "plane", "-compress", "rle"}, {8000, 8000}},
        {"JPEG", flat + QStringList {"-compress", "jpeg"}, {8000, 8000}},
        {"Zstandard", flat + QStringList {"-compress", "zstd"}, {8000, 8000}},
        {"LZMA", flat + QStringList {"-compress", "lzma"}, {8000, 8000}},
        {"BigTIFF of Deflate", flat + QStringList {"-compress", "zip", "-define", "tiff:format=BigTIFF"}, {8000, 8000}},
        {"a scan in strips of 16 rows, LZW",
         scan + QStringList {"-define", "tiff:rows-per-strip=16", "-compress", "lzw"}, {2000, 1500}},
        {"a scan in strips of 8 rows, uncompressed",
         scan + QStringList {"-define", "tiff:rows-per-strip=8", "-compress", "none"}, {2000, 1500}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = path(QStringLiteral("valid.tif"));
        QFile::remove(file);
        ASSERT_TRUE(zo_test::run_image_tool(QStringLiteral("convert"), r.options + QStringList {file}));
        {
            const zo::image_freeimage image(file, zo::exif_tag_map());
            EXPECT_EQ(QSize(image.width(), image.height()), r.size);
        }
        EXPECT_EQ(zo::read_image_file(file, 4, "test").size(), r.size);
    }
}

// --- JPEG, JNG and PSD -------------------------------------------------------------------------

QByteArray be16(unsigned v)
{
    QByteArray out(2, '\0');
    qToBigEndian<quint16>(static_cast<quint16>(v), out.data());
    return out;
}


// A JPEG of its start, `before` (bytes before the frame header), a frame header of `marker` for
// width x height pixels of components with the given sampling factors (0xHV each), a scan header
// and `data` bytes of scan data: only the markers a decoder finds on its way to the first scan.
QByteArray jpeg_frame(const QByteArray& before, int marker, unsigned width, unsigned height,
                      const std::vector<int>& sampling, int data)
{
    QByteArray out("\xFF\xD8", 2);
    out += before;
    out += char(0xFF);
    out += char(marker);
    out += be16(8 + 3 * static_cast<unsigned>(sampling.size())) + char(8) + be16(height) + be16(width);
    out += char(sampling.size());
    for (std::size_t i = 0; i < sampling.size(); ++i)
        out += QByteArray(1, char(i + 1)) + char(sampling[i]) + char(0);
    out += QByteArray::fromRawData("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    return out + QByteArray(data, '\x55');
}


// A JNG of a JHDR chunk for width x height (colour type 10, or 14 with an 8-bit alpha channel in
// PNG's IDAT chunks), the JPEG stream in two JDAT chunks and then `after` (more chunks) and IEND.
QByteArray jng_of(unsigned width, unsigned height, bool alpha, const QByteArray& jpeg, const QByteArray& after)
{
    QByteArray out("\x8BJNG\r\n\x1A\n", 8);
    out += chunk("JHDR", be32(width) + be32(height) + QByteArray(1, char(alpha ? 14 : 10)) + char(8) + char(8)
                             + char(0) + char(alpha ? 8 : 0) + QByteArray(3, '\0'));
    out += chunk("JDAT", jpeg.left(12)) + chunk("JDAT", jpeg.mid(12));
    return out + after + chunk("IEND", QByteArray());
}

// A PSD (version 1) or PSB (version 2) of `channels` of `depth` bits, width x height, RGB, whose
// colour-mode and resource sections hold `section` bytes each (or the resource section
// `resources`), then a layer section of `layers` bytes, `compression` and `data` bytes of image
// data.
QByteArray psd_of(int version, unsigned channels, unsigned width, unsigned height, unsigned depth, int compression,
                  int section, int data, const QByteArray& resources = QByteArray(), int layers = 0)
{
    QByteArray out = QByteArray("8BPS") + be16(static_cast<unsigned>(version)) + QByteArray(6, '\0') + be16(channels)
        + be32(height) + be32(width) + be16(depth) + be16(3);
    out += be32(static_cast<quint64>(section)) + QByteArray(section, '\0');
    const QByteArray resource_section = resources.isEmpty() ? QByteArray(section, '\0') : resources;
    out += be32(static_cast<quint64>(resource_section.size())) + resource_section;
    out += (version == 2 ? QByteArray(4, '\0') : QByteArray()) + be32(static_cast<quint64>(layers));
    out += QByteArray(layers, '\x55');
    return out + be16(static_cast<unsigned>(compression)) + QByteArray(data, '\x7F');
}

// A thumbnail resource of a PSD: a JPEG stream (format 1) or rows of `bits` (format 0) for
// width x height pixels, of which `payload` follows the thumbnail's header.
QByteArray psd_thumbnail(int format, unsigned width, unsigned height, unsigned bits, const QByteArray& payload)
{
    QByteArray data = be32(static_cast<quint64>(format)) + be32(width) + be32(height) + be32((width * bits + 31) / 32 * 4)
        + be32(0) + be32(static_cast<quint64>(payload.size())) + be16(bits) + be16(1) + payload;
    if (data.size() % 2 != 0)
        data += '\0';
    return QByteArray("8BIM") + be16(1036) + QByteArray(2, '\0') + be32(static_cast<quint64>(data.size())) + data;
}

// A JPEG thumbnail resource of 8 x 8 pixels that gives its size as `size`, whatever it holds;
// padded to 2 bytes past a multiple of 4, so that a decoder sent back to 14 bytes before the
// resource ends its 4-byte steps where the resource does.
QByteArray psd_thumbnail_sized(unsigned size, const QByteArray& jpeg)
{
    QByteArray data = be32(1) + be32(8) + be32(8) + be32(24) + be32(192) + be32(static_cast<quint64>(jpeg.size())) + be16(24)
        + be16(1) + jpeg;
    while (data.size() % 4 != 2)
        data += '\0';
    return QByteArray("8BIM") + be16(1036) + QByteArray(2, '\0') + be32(size) + data;
}

// An 8 x 8 grey JPEG of Qt's.
QByteArray small_jpeg()
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    return out;
}

// A run-length PSD or PSB of 3 channels of 50 rows of 300 bytes, each row three runs of 128,
// `extra` bytes longer or shorter at its end.
QByteArray psd_of_runs(int version, int rows, int extra)
{
    QByteArray out = psd_of(version, 3, 300, static_cast<unsigned>(rows / 3), 8, 1, 20, 0);
    for (int i = 0; i < rows; ++i)
        out += version == 1 ? be16(6) : be32(6);
    for (int i = 0; i < rows; ++i)
        out += QByteArray::fromRawData("\x81\x55\x81\x55\x81\x55", 6);
    return extra < 0 ? out.chopped(-extra) : out + QByteArray(extra, '\0');
}

// Each row's file with just the bytes its pixels need passes the check of its format, on both
// roads' names for it, and with one byte fewer is refused; every bound is counted exactly.
TEST(jpeg_jng_psd_bounds, just_enough_bytes_pass_and_one_fewer_is_refused)
{
    // A byte of junk, fill bytes and an APP1 segment before the frame, which the decoder skips.
    const QByteArray junk_and_fill = QByteArray::fromRawData("\x00\xFF\xFF\xFF\xE1\x00\x04\xFF\xD9\xFF\x00", 11);
    const QByteArray jpeg_64 = jpeg_frame({}, 0xC0, 64, 64, {0x22, 0x11, 0x11}, 12);
    struct row {
        const char* name;
        const char* format;
        std::function<QByteArray(int)> file; // the file with `extra` bytes more (or fewer) than needed
    };
    const row rows[] = {
        // 8 x 8 blocks of every component at its sampling: 64 of the first, 2 x 2 sampled, and 16
        // of each other one, 12 bytes.
        {"baseline JPEG, 4:2:0", "jpeg",
         [](int extra) { return jpeg_frame({}, 0xC0, 64, 64, {0x22, 0x11, 0x11}, 12 + extra); }},
        // The first component sampled 1 x 1 against 2 x 2: 16 blocks, and 64 of each other one,
        // 18 bytes (its own blocks alone are 2 bytes).
        {"baseline JPEG, first component subsampled", "jpeg",
         [](int extra) { return jpeg_frame({}, 0xC0, 64, 64, {0x11, 0x22, 0x22}, 18 + extra); }},
        // 3751 x 3 blocks of grey: 11253 bits, 1407 bytes.
        {"progressive grey JPEG of 30001 x 17", "jpeg",
         [](int extra) { return jpeg_frame({}, 0xC2, 30001, 17, {0x11}, 1407 + extra); }},
        {"JPEG with junk and fill before its frame", "jpeg",
         [junk_and_fill](int extra) { return jpeg_frame(junk_and_fill, 0xC1, 64, 64, {0x11}, 8 + extra); }},
        // Only the JDAT chunks carry the stream's data; a text chunk after them adds none.
        {"JNG", "jng",
         [jpeg_64](int extra) {
             return jng_of(64, 64, false, jpeg_64.left(jpeg_64.size() + extra), chunk("tEXt", QByteArray(100, 'a')));
         }},
        // Alpha rows of 1001 bytes with their filter byte, 1000 of them: 970 bytes at 1032:1.
        // A chunk no longer than the rest of the file (its 1000 bytes, its CRC and IEND's 12), and
        // one a byte longer, which the reader refuses once it has allocated its length.
        {"JNG with a chunk to its end", "jng",
         [jpeg_64](int extra) {
             return jng_of(64, 64, false, jpeg_64,
                           be32(static_cast<quint64>(1016 - extra)) + QByteArray("tEXt") + QByteArray(1000, 'a')
                               + QByteArray(4, '\0'));
         }},
        {"JNG with an alpha channel", "jng",
         [jpeg_64](int extra) { return jng_of(1000, 1000, true, jpeg_64, chunk("IDAT", QByteArray(970 + extra, 'x'))); }},
        // A JPEG thumbnail's scan data counts within its resource only, not in the 1000 bytes of
        // layers after it: 64 blocks of grey, 8 bytes, after a byte of junk that keeps the stream
        // even. The decoder rounds a resource up to even bytes, so a byte fewer is two.
        {"PSD of a JPEG thumbnail, layers after it", "psd",
         [](int extra) {
             const QByteArray jpeg = jpeg_frame(QByteArray(1, '\0'), 0xC0, 64, 64, {0x11}, 8 + 2 * extra);
             return psd_of(1, 3, 1, 1, 8, 0, 0, 3, psd_thumbnail(1, 64, 64, 24, jpeg), 1000);
         }},
        {"plain PSD", "psd", [](int extra) { return psd_of(1, 3, 100, 50, 8, 0, 768, 15000 + extra); }},
        // 8 rows of 4 bytes.
        {"plain 1-bit PSD", "psd", [](int extra) { return psd_of(1, 1, 30, 8, 1, 0, 0, 32 + extra); }},
        // A file that names no channel makes a grey image all the same: 10 rows of 100 bytes.
        {"plain PSD of no channel", "psd", [](int extra) { return psd_of(1, 0, 100, 10, 8, 0, 0, 1000 + extra); }},
        // 150 rows: a 2-byte length and three runs of 2 bytes each.
        {"run-length PSD", "psd", [](int extra) { return psd_of_runs(1, 150, extra); }},
        // The same in a PSB: 4-byte lengths.
        {"run-length PSB", "psd", [](int extra) { return psd_of_runs(2, 150, extra); }},
    };
    for (const row& r : rows) {
        for (int extra : {0, -1}) {
            SCOPED_TRACE(std::string(r.name) + (extra == 0 ? ", just enough" : ", a byte short"));
            QByteArray bytes = r.file(extra);
            QBuffer buffer(&bytes);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            zo_test::load_warning_capture warnings;
            EXPECT_EQ(zo::pixel_rows_within_data(buffer, r.format, QStringLiteral("f"), "check"), extra == 0)
                << warnings.text();
            EXPECT_EQ(warnings.warnings().size(), extra == 0 ? 0 : 1) << warnings.text();
        }
    }
    // Arithmetic coding has no floor: a frame of any size with no scan data passes.
    QByteArray arithmetic = jpeg_frame({}, 0xC9, 30000, 30000, {0x22, 0x11, 0x11}, 0);
    QBuffer buffer(&arithmetic);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(zo::pixel_rows_within_data(buffer, "jpeg", QStringLiteral("f"), "check"));
}

// A run-length RGB PSD of one row of `width` pixels in `channels` channels, whose table gives each
// row's length.
QByteArray psd_of_run_length_rows(unsigned channels, unsigned width, const std::vector<QByteArray>& rows)
{
    QByteArray out = psd_of(1, channels, width, 1, 8, 1, 0, 0);
    for (const QByteArray& row : rows)
        out += be16(static_cast<unsigned>(row.size()));
    for (const QByteArray& row : rows)
        out += row;
    return out;
}

// The decoder unpacks the run-length rows of the channels it keeps (up to four of an RGB file)
// into a buffer of one row, moving on by each packet's whole count: a packet after the row's end
// copied a negative count and ended the program (a fuzz find), and a packet longer than what is
// left of the row's bytes read past them. Such rows, and rows past the end of the file, are
// refused; rows whose last packet overshoots, rows of no-op packets and bad rows of a channel the
// decoder doesn't read still pass. Through the loader the first no longer ends the process.
TEST_F(byte_bounds, psd_run_length_rows_the_decoder_cannot_unpack_are_refused)
{
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values)
            out += char(v);
        return out;
    };
    // Eight bytes: a literal of two and a run of six.
    const QByteArray good = bytes({0x01, 1, 2, 0xFB, 3});
    const QByteArray past_the_end_and_on = bytes({0x81, 0x55, 0x00, 0x55}); // a run of 128, then a literal
    struct row {
        const char* name;
        QByteArray file;
        bool passes;
    };
    const row rows[] = {
        {"three good rows", psd_of_run_length_rows(3, 8, {good, good, good}), true},
        {"a row that unpacks past its end and goes on", psd_of_run_length_rows(3, 8, {past_the_end_and_on, good, good}),
         false},
        {"a literal longer than the row's bytes", psd_of_run_length_rows(3, 8, {good, bytes({0x07, 1, 2, 3}), good}), false},
        {"a run without its byte", psd_of_run_length_rows(3, 8, {good, good, bytes({0x00, 1, 0xF9})}), false},
        {"a last row past the end of the file", psd_of_run_length_rows(3, 8, {good, good, good}).chopped(1), false},
        {"a last packet that overshoots", psd_of_run_length_rows(3, 8, {bytes({0x81, 0x55}), good, good}), true},
        {"no-op packets after the row's end", psd_of_run_length_rows(3, 8, {bytes({0x81, 0x55, 0x80, 0x80}), good, good}),
         true},
        {"a bad row of a fifth channel", psd_of_run_length_rows(5, 8, {good, good, good, good, past_the_end_and_on}), true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string warned;
        EXPECT_EQ(psd_rows_pass(r.file, warned), r.passes) << warned;
    }
    const QString file = write(QStringLiteral("rows.psd"), rows[1].file);
    const probe_result result = probe("freeimage", file, size_rule_bytes);
    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_FALSE(result.holds_pixels);
    EXPECT_NE(result.err.find("refuses to load"), std::string::npos) << result.err;
}

// Claims of 30000 x 30000 in a few hundred bytes: JPEG frames that hold one scan header, a JNG
// around one (one whose JHDR claims an alpha channel of that size around a small JPEG, and one
// of a bitmap claiming 20000 x 20000 in its JDAT chunks), PSD
// headers of plain and run-length rows, and small PSDs whose thumbnail claims that size, as a
// JPEG or as rows (the decoder decodes thumbnails while it reads the header), or sends the
// decoder round for ever, and PSD sections and resources longer than the file.
TEST_F(byte_bounds, jpeg_jng_and_psd_claims_of_30000_square_are_refused)
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(small));
    }
    const QByteArray alpha_idat = chunk("IDAT", QByteArray::fromRawData("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9));
    expect_refused({
        {"baseline JPEG", "jpg", zo_test::file_claiming(QStringLiteral("jpg"), 30000, 30000)},
        {"progressive JPEG", "jpg", zo_test::jpeg_claiming(progressive, 30000, 30000)},
        {"JNG", "jng", zo_test::file_claiming(QStringLiteral("jng"), 30000, 30000)},
        {"JNG alpha channel", "jng", jng_of(30000, 30000, true, small_jpeg(), alpha_idat)},
        // The JNG reader decodes JDAT chunks as whatever format they hold.
        {"JNG of a bitmap", "jng", jng_of(20000, 20000, false, zo_test::file_claiming(QStringLiteral("bmp"), 20000, 20000), {})},
        {"plain PSD", "psd", zo_test::file_claiming(QStringLiteral("psd"), 30000, 30000)},
        {"run-length PSD", "psd", psd_of(1, 3, 30000, 30000, 8, 1, 0, 200)},
        {"PSD of a JPEG thumbnail", "psd",
         psd_of(1, 3, 8, 8, 8, 0, 0, 192, psd_thumbnail(1, 0, 0, 24, zo_test::file_claiming(QStringLiteral("jpg"), 30000, 30000)))},
        {"PSD of a thumbnail of rows", "psd", psd_of(1, 3, 8, 8, 8, 0, 0, 192, psd_thumbnail(0, 30000, 30000, 24, QByteArray(16, '\0')))},
        // The decoder allocates the colour-mode data, and a profile resource, at the length they give
        // and fills them with zeros past the end of the file (fuzz finds): 1.2 GB each.
        {"PSD whose colour-mode data claims 1.2 GB", "psd",
         QByteArray("8BPS") + be16(1) + QByteArray(6, '\0') + be16(3) + be32(8) + be32(8) + be16(8) + be16(3)
             + be32(0x46000000) + QByteArray(200, '\0')},
        {"PSD whose profile claims 1.2 GB", "psd",
         psd_of(1, 3, 8, 8, 8, 0, 0, 192,
                QByteArray("8BIM") + be16(1039) + QByteArray(2, '\0') + be32(0x46000000) + QByteArray(16, '\0'))},
        // A thumbnail 12 bytes short of its 28-byte header takes the decoder back to its own start.
        {"PSD whose thumbnail sends the decoder round for ever", "psd",
         psd_of(1, 3, 8, 8, 8, 0, 0, 192, psd_thumbnail_sized(16, small_jpeg()))},
        // One 26 bytes short holds none of its JPEG stream.
        {"PSD whose JPEG thumbnail lies past the end of its resource", "psd",
         psd_of(1, 3, 8, 8, 8, 0, 0, 192, psd_thumbnail_sized(2, small_jpeg()))},
    });
}

// A thumbnail's reader measures the resource's end before it reads its 28-byte header, and goes on
// from there after a JPEG stream: a thumbnail shorter than its header takes the decoder's walk of
// the resources back. Going back once passes; coming round to the same resource again would never
// end. (A JPEG stream there lies past its resource's end and is refused as such, see above.)
TEST(psd_resource_walk, a_thumbnail_that_takes_the_walk_back_is_refused_only_when_it_comes_round_again)
{
    const QByteArray not_a_jpeg(16, '\0');
    struct row {
        const char* name;
        QByteArray file;
        bool passes;
    };
    const row rows[] = {
        // Back to 14 bytes before the resource, then on in steps of 4 bytes to the resources' end.
        {"back once", psd_of(1, 3, 8, 8, 8, 0, 0, 192, psd_thumbnail_sized(2, not_a_jpeg)), true},
        {"back to its own start", psd_of(1, 3, 8, 8, 8, 0, 0, 192, psd_thumbnail_sized(16, not_a_jpeg)), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string warned;
        EXPECT_EQ(psd_rows_pass(r.file, warned), r.passes) << warned;
    }
}

// The hostile files of the JPEG bound's reach, through FreeImage, whose 8000 x 8000 or
// 30000 x 30000 pixels were allocated and decoded grey: cjpeg's file of its first component
// subsampled (-sample 1x1,4x4,4x4), a component a scan, cut 7.9 KB into the first scan (which
// holds a bit per block of that component), took 468 MB; a 1 x 1 PSD whose JPEG thumbnail claimed
// 30000 x 30000 of grey, its scan data in 1.8 MB of layers after the resource, 1.8 GB and 12 s.
TEST_F(byte_bounds, jpeg_streams_short_of_a_bit_per_block_are_refused)
{
    QImage tiny(16, 16, QImage::Format_RGB32);
    tiny.fill(QColor(80, 120, 200));
    const QString ppm = path(QStringLiteral("tiny.ppm"));
    ASSERT_TRUE(tiny.save(ppm, "PPM"));
    const QString scans = write(QStringLiteral("scans.txt"), "0;\n1;\n2;\n");
    const QString subsampled = path(QStringLiteral("subsampled.jpg"));
    ASSERT_TRUE(zo_test::run_image_tool(QStringLiteral("cjpeg"), {"-sample", "1x1,4x4,4x4", "-scans", scans, "-outfile",
                                                                  subsampled, ppm}));
    // The same file claiming 8000 x 8000, cut 7900 bytes into its first scan's data.
    QByteArray cut = zo_test::jpeg_claiming(zo_test::read_bytes(subsampled), 8000, 8000);
    const int scan = cut.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    const int header = static_cast<unsigned char>(cut[scan + 2]) << 8 | static_cast<unsigned char>(cut[scan + 3]);
    cut = cut.left(scan + 2 + header);
    cut += QByteArray(7900, '\0');

    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray grey_jpeg;
    {
        QBuffer buffer(&grey_jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(grey.save(&buffer, "JPEG"));
    }
    QByteArray claim = zo_test::jpeg_claiming(grey_jpeg, 30000, 30000);
    claim.chop(2); // no end of image: the decoder reads on into the layers
    const QByteArray thumbnail = psd_of(1, 3, 1, 1, 8, 0, 0, 3, psd_thumbnail(1, 0, 0, 24, claim), 1800000);

    const QString small_jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2);
    const probe_result baseline = probe("freeimage", small_jpeg, size_rule_bytes);
    ASSERT_TRUE(baseline.finished && baseline.holds_pixels) << baseline.err;
    for (const auto& [file, bytes] :
         {std::pair {QStringLiteral("cut.jpg"), cut}, std::pair {QStringLiteral("thumbnail.psd"), thumbnail}}) {
        SCOPED_TRACE(file.toStdString());
        const probe_result hostile = probe("freeimage", write(file, bytes), size_rule_bytes);
        ASSERT_TRUE(hostile.finished) << "no end within 20 s\n" << hostile.err;
        EXPECT_FALSE(hostile.holds_pixels);
        EXPECT_LT(hostile.peak_kib, baseline.peak_kib + allowance_kib) << hostile.err;
        EXPECT_NE(hostile.err.find("refuses to load"), std::string::npos) << hostile.err;
    }
}

// A PPM of width x height pixels of one colour, written a row at a time.
bool write_one_colour_ppm(const QString& file, int width, int height)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QByteArray("P6\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n");
    QByteArray row;
    for (int x = 0; x < width; ++x)
        row += QByteArray::fromRawData("\x50\x78\xC8", 3);
    for (int y = 0; y < height; ++y) {
        if (out.write(row) != row.size())
            return false;
    }
    return true;
}

// The bytes of `jpeg` up to the first marker after its first scan's data: a progressive file's DC
// scan, or a file of a component a scan its first component's.
QByteArray up_to_second_scan(const QByteArray& jpeg)
{
    const int scan = jpeg.indexOf("\xFF\xDA");
    if (scan < 0)
        return QByteArray();
    for (int i = scan + 2; i + 1 < jpeg.size(); ++i) {
        const auto next = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
            return jpeg.left(i);
    }
    return QByteArray();
}

// Valid files near the bounds load at their size through FreeImage and pass the check of Qt's
// road: one-colour JPEGs of cjpeg at quality 1 (the baseline one about a bit and a half per
// block of its first component, the progressive ones about one bit a block of each component in
// their DC scans, and the arithmetic-coded one far less), of 4:2:0, 4:4:4 and grey, a progressive
// one cut right after its DC scan (a bit a block of every component, grey beyond), a JPEG cut at
// half, whole files of a component a scan (one of its first component subsampled), a JNG of
// ImageMagick, ImageMagick's PSDs, plain and run-length coded (16-bit grey and 8-bit RGB),
// FreeImage's PSD with a thumbnail, and one whose JPEG thumbnail is followed by layers.
TEST_F(byte_bounds, valid_jpeg_jng_and_psd_files_near_their_bounds_load)
{
    const QString ppm_8000 = path(QStringLiteral("flat8000.ppm"));
    ASSERT_TRUE(write_one_colour_ppm(ppm_8000, 8000, 8000));
    const QString ppm_4000 = path(QStringLiteral("flat4000.ppm"));
    ASSERT_TRUE(write_one_colour_ppm(ppm_4000, 4000, 4000));
    const auto cjpeg = [this](const QString& from, const QStringList& options, const char* to) {
        const QString file = path(QString::fromLatin1(to));
        EXPECT_TRUE(zo_test::run_image_tool(QStringLiteral("cjpeg"), options + QStringList {"-outfile", file, from}));
        return file;
    };
    const auto convert = [this](const QStringList& arguments, const char* to) {
        const QString file = path(QString::fromLatin1(to));
        EXPECT_TRUE(zo_test::run_image_tool(QStringLiteral("convert"), arguments + QStringList {file}));
        return file;
    };
    QImage noise(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
    }
    const QString noisy = path(QStringLiteral("noisy.jpg"));
    ASSERT_TRUE(noise.save(noisy, "JPEG", 95));
    const QByteArray noisy_bytes = zo_test::read_bytes(noisy);
    const QString cut = write(QStringLiteral("cut.jpg"), noisy_bytes.left(noisy_bytes.size() / 2));
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 300, 200);
    // FreeImage writes a PSD's thumbnail as a JPEG stream in the image resources.
    const QString with_thumbnail = path(QStringLiteral("thumbnail.psd"));
    {
        zo::init_image_libraries();
        FIBITMAP* image = FreeImage_Allocate(640, 480, 24);
        FIBITMAP* thumbnail = FreeImage_Allocate(160, 120, 24);
        ASSERT_TRUE(FreeImage_SetThumbnail(image, thumbnail));
        FreeImage_Unload(thumbnail);
        ASSERT_TRUE(FreeImage_Save(FIF_PSD, image, with_thumbnail.toUtf8().constData(), 0));
        FreeImage_Unload(image);
        ASSERT_TRUE(zo_test::read_bytes(with_thumbnail).contains(QByteArray("8BIM\x04\x0C", 6)));
    }
    struct row {
        const char* name;
        QString file;
        const char* format;
        int width;
    };
    const QString progressive = cjpeg(ppm_8000, {"-quality", "1", "-progressive"}, "progressive.jpg");
    const QString dc_scan = write(QStringLiteral("dc.jpg"), up_to_second_scan(zo_test::read_bytes(progressive)));
    const QString scans = write(QStringLiteral("scans.txt"), "0;\n1;\n2;\n");
    // A JPEG thumbnail in a resource of its own size, and 100 KB of layers after it.
    QByteArray thumbnail_jpeg;
    {
        QBuffer buffer(&thumbnail_jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage(pattern).scaled(160, 120).save(&buffer, "JPEG"));
    }
    const QString thumbnail_and_layers = write(
        QStringLiteral("layers.psd"),
        psd_of(1, 3, 400, 300, 8, 0, 0, 400 * 300 * 3, psd_thumbnail(1, 160, 120, 24, thumbnail_jpeg), 100000));
    const row rows[] = {
        {"baseline JPEG of 8000 x 8000 at quality 1", cjpeg(ppm_8000, {"-quality", "1"}, "baseline.jpg"), "jpeg", 8000},
        {"progressive JPEG of 8000 x 8000 at quality 1", progressive, "jpeg", 8000},
        {"progressive 4:4:4 JPEG of 8000 x 8000 at quality 1",
         cjpeg(ppm_8000, {"-quality", "1", "-progressive", "-sample", "1x1"}, "progressive444.jpg"), "jpeg", 8000},
        {"progressive grey JPEG of 8000 x 8000 at quality 1",
         cjpeg(ppm_8000, {"-quality", "1", "-progressive", "-grayscale"}, "grey.jpg"), "jpeg", 8000},
        {"progressive JPEG cut after its DC scan", dc_scan, "jpeg", 8000},
        {"JPEG of a component a scan", cjpeg(ppm_4000, {"-scans", scans}, "scans.jpg"), "jpeg", 4000},
        {"JPEG of a component a scan, its first subsampled",
         cjpeg(ppm_4000, {"-sample", "1x1,4x4,4x4", "-scans", scans}, "subsampled.jpg"), "jpeg", 4000},
        {"arithmetic-coded JPEG of 4000 x 4000", cjpeg(ppm_4000, {"-arithmetic"}, "arithmetic.jpg"), "jpeg", 4000},
        {"JPEG cut at half", cut, "jpeg", 1024},
        {"JNG", zo_test::magick(pattern, {}, path(QStringLiteral("pattern.jng"))), "jng", 300},
        {"plain PSD", convert({"-size", "2000x2000", "xc:gray", "-compress", "none"}, "plain.psd"), "psd", 2000},
        {"run-length PSD of 16-bit grey", convert({"-size", "2000x2000", "xc:gray", "-compress", "RLE"}, "grey.psd"), "psd",
         2000},
        {"run-length PSD of 8-bit RGB",
         convert({"-size", "2000x2000", "xc:#5078C8", "-depth", "8", "-compress", "RLE"}, "rgb.psd"), "psd", 2000},
        {"PSD of FreeImage with a thumbnail", with_thumbnail, "psd", 640},
        {"PSD of a JPEG thumbnail, layers after it", thumbnail_and_layers, "psd", 400},
    };
    QFile::remove(ppm_8000);
    QFile::remove(ppm_4000);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.file.isEmpty());
        zo_test::load_warning_capture warnings;
        {
            const zo::image_freeimage image(r.file, exif_tag_map());
            EXPECT_EQ(image.width(), r.width) << warnings.text();
        }
        QFile file(r.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(zo::pixel_rows_within_data(file, r.format, r.file, "check"));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
    }
}

// --- IFF, PCX, XPM, Sun raster, Radiance, Photo CD ----------------------------------------

// A 20000 x 20000 claim (within the size rule) in each older format, from a few hundred bytes:
// FreeImage's IFF reader read on past the end of the file for minutes, or for ever where its
// chunk walk missed the BODY; PCX lines of a bytes-per-line field below the width, and XPM and
// Radiance files without their rows, were allocated whole; a cut Photo CD loaded blank; a Sun
// raster of more than 65535 rows or columns took the program down.
TEST_F(byte_bounds, older_format_claims_are_refused)
{
    const QByteArray runs = QByteArray(100, '\x81');
    const QByteArray small_bmhd = zo_test::iff_bmhd(8, 8, 1, 0, 0);
    const QByteArray large_bmhd = zo_test::iff_bmhd(20000, 20000, 24, 0, 1);
    const QByteArray xpm = zo_test::file_claiming(QStringLiteral("xpm"), 20000, 20000);
    const std::vector<claim_row> rows = {
        {"IFF of 24 planes in ByteRun1", "iff", zo_test::iff_form("ILBM", {{"BMHD", large_bmhd}, {"BODY", runs}})},
        {"IFF of 24 planes, plain", "iff",
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(20000, 20000, 24, 0, 0)}, {"BODY", runs}})},
        {"IFF of chunky rows in ByteRun1", "iff",
         zo_test::iff_form("PBM ", {{"BMHD", zo_test::iff_bmhd(20000, 20000, 8, 0, 1)}, {"BODY", runs}})},
        {"IFF of a second, larger BMHD", "iff",
         zo_test::iff_form("ILBM", {{"BMHD", small_bmhd}, {"BMHD", large_bmhd}, {"BODY", runs}})},
        {"IFF of no planes", "iff",
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(20000, 20000, 0, 0, 0)}, {"BODY", runs}})},
        {"IFF whose FORM runs past its chunks", "iff", zo_test::iff_form("ILBM", {{"BMHD", small_bmhd}}, 37)},
        {"PCX of bytes-per-line 0", "pcx", zo_test::pcx_header(20000, 20000, 8, 1, 0, true) + QByteArray(200, '\xC1')},
        {"PCX of 3 planes of bytes-per-line 0", "pcx", zo_test::pcx_header(20000, 20000, 8, 3, 0, true) + QByteArray(100, '\xC1')},
        {"PCX of bytes-per-line 1", "pcx", zo_test::pcx_header(20000, 20000, 8, 1, 1, true) + QByteArray(2000, '\x05')},
        {"XPM", "xpm", xpm},
        {"Radiance", "hdr", zo_test::file_claiming(QStringLiteral("hdr"), 10000, 10000)},
        {"Photo CD cut short", "pcd", QByteArray(2000, '\x40')},
        // All their rows, in runs of 256, past the 65535 rows or columns FreeImage's reader counts.
        {"Sun raster of 70000 rows", "ras", zo_test::sun_raster(2, 70000, 8, 2, QByteArray("\x80\xFF\x00", 3).repeated(547))},
        {"Sun raster of 70000 columns", "ras", zo_test::sun_raster(70000, 1, 24, 2, QByteArray("\x80\xFF\x00", 3).repeated(821))},
    };
    expect_refused(rows);
    // Qt's XPM reader, on the strip's road, is held to the rows as well.
    const probe_result qt = probe("crossbreed", write(QStringLiteral("claim.xpm"), xpm), size_rule_bytes);
    EXPECT_NE(qt.err.find("refuses to load"), std::string::npos) << qt.err;
}

// FreeImage allocates the image of every BMHD chunk before the BODY: the size rule is held to the
// largest, not only to the first.
TEST_F(byte_bounds, iff_size_rule_counts_every_bitmap_header)
{
    const QByteArray bytes = zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(8, 8, 1, 0, 0)},
                                                        {"BMHD", zo_test::iff_bmhd(1000, 1000, 24, 0, 1)},
                                                        {"BODY", QByteArray("\x81\x00", 2).repeated(1000 * 24)}});
    const probe_result refused = probe("freeimage", write(QStringLiteral("two.iff"), bytes), std::uint64_t(1) << 20);
    ASSERT_TRUE(refused.finished) << refused.err;
    EXPECT_FALSE(refused.holds_pixels);
    EXPECT_NE(refused.err.find("1000 x 1000 pixels"), std::string::npos) << refused.err;
}

// Their neighbours load at their size: Sun rasters and PCX files of the fewest bytes (runs of
// 256, a literal byte costing one), IFF bitmaps of each kind built here, and ImageMagick's XPM,
// Radiance, PCX and Photo CD files.
TEST_F(byte_bounds, older_format_neighbours_load)
{
    const QByteArray run_of_256("\x80\xFF\x00", 3);
    const QByteArray literals(2, '\x01');
    struct built { const char* name; const char* suffix; QByteArray bytes; int width; int height; };
    std::vector<built> files = {
        {"Sun raster 16 x 129 of 1 bit", "ras", zo_test::sun_raster(16, 129, 1, 2, run_of_256 + literals), 16, 129},
        {"Sun raster 86 x 1 of 24 bits", "ras", zo_test::sun_raster(86, 1, 24, 2, run_of_256 + literals), 86, 1},
        {"Sun raster 171 x 1 of 24 bits", "ras", zo_test::sun_raster(171, 1, 24, 2, run_of_256 + run_of_256 + literals), 171, 1},
        {"Sun raster 2064 x 1 of 1 bit", "ras", zo_test::sun_raster(2064, 1, 1, 2, run_of_256 + literals), 2064, 1},
        {"Sun raster of 65535 rows", "ras",
         zo_test::sun_raster(2, 65535, 8, 2, run_of_256.repeated(511) + QByteArray("\x80\xFD\x00", 3)), 2, 65535},
        // FreeImage reads a count of 0 as a run of 256.
        {"PCX of runs of 256", "pcx",
         zo_test::pcx_header(512, 300, 8, 1, 512, true) + QByteArray("\xC0\x07", 2).repeated(2 * 300), 512, 300},
        {"ILBM of 24 planes in ByteRun1", "iff",
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(20, 3, 24, 0, 1)}, {"BODY", QByteArray("\x81\x00", 2).repeated(3)}}), 20, 3},
        {"ILBM of 4 planes and a mask, plain", "lbm",
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(5, 2, 4, 1, 0)}, {"BODY", QByteArray(2 * 2 * 5, '\x00')}}), 5, 2},
        {"PBM of chunky rows in ByteRun1", "iff",
         zo_test::iff_form("PBM ", {{"BMHD", zo_test::iff_bmhd(300, 2, 8, 0, 1)},
                                    {"BODY", QByteArray("\x81\x09\x81\x09\xD5\x09", 6).repeated(2)}}),
         300, 2},
    };
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 8, 4);
    QImage one_colour(2000, 2000, QImage::Format_RGB32);
    one_colour.fill(qRgb(200, 100, 50));
    const QString large = path(QStringLiteral("one-colour.png"));
    ASSERT_TRUE(one_colour.save(large));
    struct converted { const char* name; QString from; const char* suffix; QStringList options; int width; int height; };
    const converted conversions[] = {
        {"ImageMagick's XPM", pattern, "xpm", {}, 8, 4},
        {"ImageMagick's Radiance of one colour", large, "hdr", {}, 2000, 2000},
        {"ImageMagick's PCX of one colour, 3 planes", large, "pcx", {"-type", "TrueColor"}, 2000, 2000},
        {"ImageMagick's Photo CD", pattern, "pcd", {}, 768, 512},
    };
    for (const converted& c : conversions) {
        const QString file = zo_test::magick(c.from, c.options, path(QStringLiteral("magick.") + QLatin1String(c.suffix)));
        ASSERT_FALSE(file.isEmpty()) << c.name;
        files.push_back({c.name, c.suffix, zo_test::read_bytes(file), c.width, c.height});
    }
    for (const built& f : files) {
        SCOPED_TRACE(f.name);
        const QString file = write(QStringLiteral("neighbour.") + QLatin1String(f.suffix), f.bytes);
        zo_test::load_warning_capture warnings;
        const zo::image_freeimage image(file, exif_tag_map());
        EXPECT_EQ(image.width(), f.width) << warnings.text();
        EXPECT_EQ(image.height(), f.height) << warnings.text();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
    }
    // Qt's reader of the strip takes XPM files too.
    const probe_result xpm = probe("crossbreed", path(QStringLiteral("magick.xpm")), size_rule_bytes);
    EXPECT_TRUE(xpm.finished && xpm.holds_pixels) << xpm.err;
}

} // namespace
