// The TIFF byte bound at its edges: each compression's best ratio passes a file that holds just
// enough and refuses one that holds a little less, whatever the layout of the image's strips,
// tiles and planes.

#include "zo/admission/pixel_data_bound.h"

#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <string>

namespace {

using zo_test::tiff_layout;

bool within(const QByteArray& file)
{
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return zo::pixel_rows_within_data(buffer, "tiff", QStringLiteral("test.tif"), "test");
}

// Grey 8-bit pixels unless a row says otherwise.
tiff_layout grey(unsigned width, unsigned height, unsigned compression, unsigned strip_bytes)
{
    tiff_layout t;
    t.width = width;
    t.height = height;
    t.compression = compression;
    t.samples = 1;
    t.photometric = 1;
    t.strip_bytes = strip_bytes;
    return t;
}

TEST(tiff_byte_bound, each_compression_holds_its_rows_at_its_best_ratio)
{
    struct row {
        const char* name;
        tiff_layout layout;
        unsigned enough; // strip bytes that just hold the rows; one less is refused
    };
    tiff_layout planes = grey(128, 100, 32773, 0); // PackBits, three planes of 12800 bytes
    planes.samples = 3;
    planes.photometric = 2;
    planes.planar = 2;
    tiff_layout ycbcr = grey(1032, 100, 8, 0); // only the luma samples count
    ycbcr.samples = 3;
    ycbcr.photometric = 6;
    tiff_layout big = grey(1032, 1000, 32946, 0);
    big.big = true;
    big.big_endian = true;
    tiff_layout tiles = grey(1032, 1000, 8, 0); // 5 x 4 tiles of 256
    tiles.tile_edge = 256;
    tiff_layout strips = grey(1032, 1000, 8, 0);
    strips.strips = 10;
    tiff_layout fax = grey(8000, 800, 4, 0);
    fax.bits = 1;
    const row rows[] = {
        {"PackBits: 2 bytes per 128", grey(128, 100, 32773, 0), 200},
        {"Deflate: 1032 to 1", grey(1032, 100, 8, 0), 100},
        {"Adobe Deflate, BigTIFF, big-endian", big, 1000},
        {"LZW: 3641 to 1", grey(3641, 100, 5, 0), 100},
        {"JPEG: a bit per 8 x 8 block", grey(640, 80, 7, 0), 100},
        {"CCITT group 4: a bit per row", fax, 100},
        {"Zstandard: 32768 to 1", grey(32768, 100, 50000, 0), 100},
        {"three planes apart, a strip each", planes, 200},
        {"YCbCr", ycbcr, 100},
        {"20 tiles", tiles, 50},
        {"10 strips", strips, 100},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tiff_layout t = r.layout;
        t.strip_bytes = r.enough;
        EXPECT_TRUE(within(zo_test::tiff_of(t)));
        t.strip_bytes = r.enough - 1;
        EXPECT_FALSE(within(zo_test::tiff_of(t)));
    }
}

TEST(tiff_byte_bound, the_file_size_stands_in_where_strip_sizes_mean_nothing)
{
    // Plain rows: the decoder may set their sizes aside and read on, so the file must hold them.
    tiff_layout plain = grey(100, 100, 1, 10);
    EXPECT_TRUE(within(zo_test::tiff_of(plain) + QByteArray(10000, '\0')));
    EXPECT_FALSE(within(zo_test::tiff_of(plain) + QByteArray(5000, '\0')));
    // A size past the file's end: what the file holds.
    tiff_layout cut = grey(1032, 1000, 8, 4000);
    EXPECT_TRUE(within(zo_test::tiff_of(cut).left(1500)));
    EXPECT_FALSE(within(zo_test::tiff_of(cut).left(900)));
}

TEST(tiff_byte_bound, coders_without_a_bound_pass_and_unknown_compressions_are_refused)
{
    tiff_layout arithmetic = grey(20000, 20000, 7, 16);
    arithmetic.strip_head = QByteArray("\xFF\xD8\xFF\xC9\x00\x0B", 6); // SOF9: arithmetic coding
    tiff_layout huffman = arithmetic;
    huffman.strip_head = QByteArray("\xFF\xD8\xFF\xC0\x00\x0B", 6);
    EXPECT_TRUE(within(zo_test::tiff_of(arithmetic)));
    EXPECT_FALSE(within(zo_test::tiff_of(huffman)));
    EXPECT_TRUE(within(zo_test::tiff_of(grey(20000, 20000, 34661, 16)))); // JBIG
    zo_test::load_warning_capture warnings;
    EXPECT_FALSE(within(zo_test::tiff_of(grey(64, 64, 9999, 4096))));
    EXPECT_TRUE(warnings.text().find("compression 9999, which no decoder here reads") != std::string::npos)
        << warnings.text();
}

} // namespace
