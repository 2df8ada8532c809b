// Small files whose headers claim large images that the size rule allows: each format's byte
// bound (zo/image/pixel_data_bound.h) refuses them before the decoder allocates the claimed image,
// on the FreeImage road and on Qt's.

#include "load_probe_fixture.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"

#include "zo/core/exif_tag_map.h"
#include "zo/image/image_file_reader.h"
#include "zo/image/pixel_data_bound.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>
#include <QStringList>

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
                if (std::string(store) == "freeimage")
                    EXPECT_NE(hostile.err.find("refuses to load"), std::string::npos) << hostile.err;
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
    expect_refused(rows);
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

} // namespace
