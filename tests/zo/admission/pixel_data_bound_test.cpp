// The byte bounds at their edge: a file holding exactly the fewest bytes its claimed pixels can be
// coded in passes, one byte less is refused.

#include "zo/admission/pixel_data_bound.h"

#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool fits(const QByteArray& format, const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return zo::pixel_rows_within_data(buffer, format, QStringLiteral("edge"), "test");
}

QByteArray repeated(const QByteArray& code, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += code;
    return out;
}

// A Radiance picture of width x height pixels and `data` after its size line.
QByteArray radiance(unsigned width, unsigned height, const QByteArray& data)
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + QByteArray::number(height) + " +X " + QByteArray::number(width)
        + "\n" + data;
}

// A run-length SGI image of one channel of `sample_bytes` samples: its header, the tables of its
// rows at `code_offsets` (counted from the first code), and the codes.
QByteArray sgi_run_length(unsigned width, unsigned height, int sample_bytes, const std::vector<int>& code_offsets,
                          const QByteArray& codes)
{
    QByteArray out(512, '\0');
    const unsigned char fields[] = {0x01, 0xDA, 1, static_cast<unsigned char>(sample_bytes), 0, 2,
                                    static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
                                    static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height), 0, 1};
    std::memcpy(out.data(), fields, sizeof fields);
    const int codes_at = 512 + 8 * static_cast<int>(code_offsets.size());
    const auto be32 = [&out](int v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((v >> shift) & 0xFF);
    };
    for (int offset : code_offsets)
        be32(codes_at + offset);
    for (std::size_t i = 0; i < code_offsets.size(); ++i)
        be32(codes.size());
    return out + codes;
}

struct edge {
    const char* name;
    const char* format;
    QByteArray least; // the claim with the fewest bytes that can hold it; one byte less is short
};

// A DDS header of plain rows of `bits` a pixel, as the claiming fixture writes one of 32.
QByteArray dds_of_depth(quint32 bits, unsigned width, unsigned height)
{
    QByteArray header = zo_test::file_claiming(QStringLiteral("dds"), width, height).left(128);
    for (int i = 0; i < 4; ++i)
        header[88 + i] = char((bits >> (8 * i)) & 0xFF);
    return header;
}

TEST(pixel_data_bound, a_file_of_the_fewest_bytes_passes_and_one_byte_less_is_refused)
{
    const QByteArray run_of_256("\x80\xFF\x00", 3);
    const QByteArray one_line_of_rgbe = QByteArray("\x02\x02\x00\x7F", 4) + repeated(QByteArray("\xFF\x01", 2), 4);
    const std::vector<edge> edges = {
        // 258 bytes of rows: a run of 256 and two literal bytes.
        {"Sun raster 16 x 129 of 1 bit", "ras", zo_test::sun_raster(16, 129, 1, 2, run_of_256 + QByteArray(2, '\1'))},
        {"Sun raster 86 x 1 of 24 bits", "ras", zo_test::sun_raster(86, 1, 24, 2, run_of_256 + QByteArray(2, '\1'))},
        // 514 bytes (the row padded to 16 bits): two runs and two literal bytes.
        {"Sun raster 171 x 1 of 24 bits", "ras", zo_test::sun_raster(171, 1, 24, 2, run_of_256 + run_of_256 + QByteArray(2, '\1'))},
        {"Sun raster 2064 x 1 of 1 bit", "ras", zo_test::sun_raster(2064, 1, 1, 2, run_of_256 + QByteArray(2, '\1'))},
        // A line of 257 bytes (the bytes-per-line field of 0 counts as the width): a run of 256
        // (FreeImage's count of 0) and a literal byte.
        {"PCX run-length line wider than its field", "pcx", zo_test::pcx_header(257, 1, 8, 1, 0, true) + QByteArray("\xC0\x05\x05", 3)},
        {"PCX run-length lines of two bytes", "pcx", zo_test::pcx_header(2, 3, 8, 1, 2, true) + repeated(QByteArray("\xC2\x05", 2), 3)},
        {"PCX plain planes wider than their field", "pcx", zo_test::pcx_header(10, 2, 8, 3, 1, false) + QByteArray(60, '\1')},
        {"Radiance scan lines of 127 pixels", "hdr", radiance(127, 2, one_line_of_rgbe + one_line_of_rgbe)},
        {"Radiance scan lines too narrow for runs", "hdr", radiance(7, 2, QByteArray(2 * 7 * 4, '\1'))},
        {"Radiance size as +X +Y", "hdr",
         "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+X 2 +Y 7\n" + QByteArray(2 * 7 * 4, '\1')},
        {"ILBM of 24 planes in ByteRun1", "iff",
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(16, 2, 24, 0, 1)}, {"BODY", QByteArray("\x81\x00\x81\x00", 4)}})},
        {"ILBM of 8 planes and a mask, plain", "iff",
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(17, 2, 7, 1, 0)}, {"BODY", QByteArray(2 * 4 * 8, '\1')}})},
        {"PBM chunky rows in ByteRun1", "iff",
         zo_test::iff_form("PBM ", {{"BMHD", zo_test::iff_bmhd(300, 1, 8, 0, 1)}, {"BODY", QByteArray("\x81\x00\x81\x00\x81\x00", 6)}})},
        // A quoted string of at least the characters of a pixel for each colour and of a row for
        // each row.
        {"XPM of 2 characters a pixel", "xpm", QByteArray("/* XPM */\nstatic char *p[] = {\n\"3 2 1 2\"\"ab\"\"ababab\"\"ababab\"")},
        {"Photo CD base image", "pcd", QByteArray(0x30000 + 768 * 512 * 3 / 2, '\0')},
        // Plain DDS rows of a depth FreeImage does not know: it makes rows of a byte a pixel (a
        // fuzz find of 314 bytes loaded as 852000 x 32 pixels).
        {"DDS plain rows of 48 bits", "dds", dds_of_depth(48, 100, 10) + QByteArray(100 * 10, '\1')},
        {"DDS plain rows of 4 bits", "dds", dds_of_depth(4, 100, 10) + QByteArray(100 * 10, '\1')},
        // Run-length SGI rows of two runs of 127, all three at one row's codes (a file of 10 KB
        // whose 1100 rows of 65535 pixels shared 700 bytes took 374 MB), the last row's codes
        // ending the file; 16-bit codes of 2-byte words.
        {"SGI rows sharing their codes", "sgi", sgi_run_length(254, 3, 1, {0, 0, 0}, QByteArray("\x7F\x05\x7F\x05", 4))},
        {"SGI rows of their own", "sgi",
         sgi_run_length(254, 2, 1, {0, 4}, QByteArray("\x7F\x05\x7F\x05\x7F\x06\x7F\x06", 8))},
        {"SGI rows of 16-bit samples", "sgi", sgi_run_length(127, 2, 2, {0, 0}, QByteArray("\x00\x7F\x01\x05", 4))},
        // FreeImage's Netpbm readers sum digits into an int, which wraps at 2^32: 10 x 2 pixels,
        // the largest value 65535 (2-byte samples), a float map of 2 x 3.
        {"PPM of numbers past 2^32", "ppm", "P6\n4294967306 4294967298\n255\n" + QByteArray(10 * 2 * 3, '\1')},
        {"PGM of a largest value past 2^32", "pgm", "P5 3 2 4295032831\n" + QByteArray(3 * 2 * 2, '\1')},
        {"PFM of numbers past 2^32", "pfm", "PF\n4294967298 4294967299\n-1.0\n" + QByteArray(2 * 3 * 3 * 4, '\1')},
        // A float map's scale is the rest of the line after its height; its rows follow.
        {"Pf of its scale on the line of its size", "pfm", "Pf 3 2 -1.000000\n" + QByteArray(3 * 2 * 4, '\1')},
        // FreeImage's reader takes the "#" right after a number as its end and reads the digits of
        // that comment: 4 x 3 pixels, the largest value 2, the rows from "255" on. Qt's skips the
        // comment: 4 x 2, and the rows after "255".
        {"PPM of a comment right after a number, as FreeImage reads it", "ppm",
         "P6 4#3\n2 255\n" + QByteArray(32, '\1')},
        // Qt's reads 5 x 6 here, FreeImage's 5 x 1.
        {"PGM of a comment right after a number, as Qt reads it", "pgm", "P5 5#1\n 6 255\n" + QByteArray(30, '\1')},
    };
    for (const edge& e : edges) {
        SCOPED_TRACE(e.name);
        zo_test::load_warning_capture warnings;
        EXPECT_TRUE(fits(e.format, e.least)) << warnings.text();
        EXPECT_FALSE(fits(e.format, e.least.left(e.least.size() - 1)));
        ASSERT_FALSE(warnings.warnings().isEmpty());
        EXPECT_TRUE(warnings.warnings().last().startsWith("test refuses to load edge")) << warnings.text();
    }
}

// FreeImage's XPM reader copies a pixel's characters from each colour string and a row's from
// each row string whatever their lengths (a fuzz find read past a short row): strings shorter
// than that are refused, however many bytes the file holds besides; and so are colour names too
// long for its message of an unknown colour.
TEST(pixel_data_bound, xpm_strings_shorter_than_the_reader_copies_are_refused)
{
    const QByteArray head("/* XPM */\nstatic char *p[] = {\n\"3 2 1 2\",\n");
    const QByteArray padding = "\n/* " + QByteArray(64, '.') + " */\n};\n";
    struct row { const char* name; QByteArray strings; bool fits; };
    const row rows[] = {
        {"whole, a comment between rows", "\"ab c #000000\",\n/* pixels */\n\"ababab\",\n\"ababab\"", true},
        {"a short row", "\"ab c #000000\",\n\"ababab\",\n\"abab\"", false},
        {"a colour string shorter than a pixel", "\"a\",\n\"ababab\",\n\"ababab\"", false},
        {"a colour of several keys", "\"ab c #000000 s black m white\",\n\"ababab\",\n\"ababab\"", true},
        // FreeImage's reader writes an unknown colour name into a message of 256 bytes (a fuzz
        // find ended the program): a name it may print whole passes, a longer one is refused.
        {"an unknown colour name of 200 characters", "\"ab c " + QByteArray(200, 'q') + "\",\n\"ababab\",\n\"ababab\"", true},
        {"an unknown colour name of 201 characters", "\"ab c " + QByteArray(201, 'q') + "\",\n\"ababab\",\n\"ababab\"", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo_test::load_warning_capture warnings;
        EXPECT_EQ(fits("xpm", head + r.strings + padding), r.fits) << warnings.text();
    }
}

// FreeImage walks an IFF file's chunks until its BODY, and past the end of the file reads zeros,
// which never use up a FORM length of the wrong size: such walks are refused, whatever the file's
// size. A FORM whose walk ends before a BODY, and rows of no planes, hold no pixel.
TEST(pixel_data_bound, iff_walks_that_never_reach_a_body_are_refused)
{
    const QByteArray small = zo_test::iff_bmhd(8, 8, 1, 0, 0);
    const QByteArray body(64, '\1');
    struct row { const char* name; QByteArray bytes; bool fits; };
    const std::vector<row> rows = {
        {"whole", zo_test::iff_form("ILBM", {{"BMHD", small}, {"BODY", body}}), true},
        {"a BODY after other chunks of odd length",
         zo_test::iff_form("ILBM", {{"ANNO", "odd"}, {"BMHD", small}, {"ABCD", "x"}, {"BODY", body}}), true},
        {"a FORM longer than its chunks, no BODY", zo_test::iff_form("ILBM", {{"BMHD", small}}, 37), false},
        {"a FORM as long as its chunks, no BODY", zo_test::iff_form("ILBM", {{"BMHD", small}}), false},
        {"no BMHD: the decoder refuses", zo_test::iff_form("ILBM", {{"BODY", body}}), true},
        {"a chunk leading back", zo_test::iff_form("ILBM", {{"BMHD", small}, {"JUNK", QByteArray()}}, 1000)
                                     + QByteArray("JUNK\xFF\xFF\xFF\xF8", 8) + zo_test::iff_form("ILBM", {{"BODY", body}}).mid(12), false},
        {"no planes", zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(8, 8, 0, 0, 0)}, {"BODY", body}}), false},
        {"a larger BMHD before the one in force",
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(800, 8, 8, 0, 0)}, {"BMHD", small}, {"BODY", body}}), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo_test::load_warning_capture warnings;
        EXPECT_EQ(fits("iff", r.bytes), r.fits) << warnings.text();
        EXPECT_EQ(warnings.warnings().isEmpty(), r.fits) << warnings.text();
    }
}

} // namespace
