// Small files whose headers claim large images that the size rule allows: each format's byte
// bound (zo/image/pixel_data_bound.h) refuses them before the decoder allocates the claimed image,
// on the FreeImage road and on Qt's.

#include "load_probe_fixture.h"
#include "zo/image/image_file_reader.h"
#include "zo/io/image_freeimage.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"

#include <QFile>
#include <QSize>

#include <gtest/gtest.h>

#include <cstdint>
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
