// Small files whose headers claim large images that the size rule allows: each format's byte
// bound (zo/image/pixel_data_bound.h) refuses them before the decoder allocates the claimed image,
// on the FreeImage road and on Qt's.

#include "zo/io/image_freeimage.h"
#include "load_probe_fixture.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"

#include <QImage>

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
