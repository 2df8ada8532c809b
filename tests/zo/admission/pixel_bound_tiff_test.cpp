// The TIFF byte bound at its edges: each compression's best ratio passes a file that holds just
// enough and refuses one that holds a little less, whatever the layout of the image's strips,
// tiles and planes.

#include "zo/admission/pixel_data_bound.h"

#include "support/counting_buffer.h"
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
        unsigned enough; // bytes of each strip or tile, one after the other, that just hold the rows
        unsigned pieces; // strips or tiles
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
    // 2 x 2 tiles of 1032, coded whole past the image's edges: 1032 bytes of rows each.
    tiff_layout tiles = grey(2000, 2000, 8, 0);
    tiles.tile_edge = 1032;
    // One tile larger than the image: the decoder reads it whole.
    tiff_layout wide_tile = grey(16, 16, 8, 0);
    wide_tile.tile_edge = 4096;
    tiff_layout strips = grey(1032, 1000, 8, 0);
    strips.strips = 10;
    tiff_layout fax = grey(8000, 800, 4, 0);
    fax.bits = 1;
    const row rows[] = {
        {"PackBits: 2 bytes per 128", grey(128, 100, 32773, 0), 200, 1},
        {"Deflate: 1032 to 1", grey(1032, 100, 8, 0), 100, 1},
        {"Adobe Deflate, BigTIFF, big-endian", big, 1000, 1},
        {"LZW: 3641 to 1", grey(3641, 100, 5, 0), 100, 1},
        {"JPEG: a bit per 8 x 8 block", grey(640, 80, 7, 0), 100, 1},
        {"CCITT group 4: a bit per row", fax, 100, 1},
        {"Zstandard: 32768 to 1", grey(32768, 100, 50000, 0), 100, 1},
        {"three planes apart, a strip each", planes, 200, 3},
        {"YCbCr", ycbcr, 100, 1},
        {"4 tiles over the image's edges", tiles, 1032, 4},
        {"a tile larger than the image", wide_tile, 16257, 1}, // 4096 x 4096 bytes at 1032 to 1
        {"10 strips", strips, 100, 10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tiff_layout t = r.layout;
        t.pieces_apart = true;
        t.strip_bytes = r.enough;
        EXPECT_TRUE(within(zo_test::tiff_of(t)));
        t.strip_bytes = r.enough - 1;
        EXPECT_FALSE(within(zo_test::tiff_of(t)));
        // All pointing at one block, the pieces hold its bytes once, as the decoder decodes
        // each from the same bytes.
        t.pieces_apart = false;
        t.strip_bytes = r.enough * r.pieces;
        EXPECT_TRUE(within(zo_test::tiff_of(t)));
        t.strip_bytes = r.enough * r.pieces - 1;
        EXPECT_FALSE(within(zo_test::tiff_of(t)));
    }
}

// 300 Deflate strips of 1 MiB of rows that all point at one 1-KB block held 300 KB to the bound,
// which summed their sizes: the file of 3.5 KB took 1.5 GB to load.
TEST(tiff_byte_bound, strips_that_share_one_block_hold_its_bytes_once)
{
    tiff_layout shared = grey(4096, 300 * 256, 8, 1100);
    shared.strips = 300;
    EXPECT_FALSE(within(zo_test::tiff_of(shared)));
    shared.pieces_apart = true;
    EXPECT_TRUE(within(zo_test::tiff_of(shared)));
}

// libtiff reads a field of any integer type, signed or not, whose value fits: the bound reads
// the same size, depth and sample count. Signed sizes hid a 16000 x 16000 claim, signed depths
// and sample counts counted one sample of one bit.
TEST(tiff_byte_bound, fields_of_every_integer_type_are_read_as_libtiff_reads_them)
{
    struct row {
        const char* name;
        int size_type;
        int sample_type;
        bool big;
    };
    const row rows[] = {
        {"SHORT sizes", 3, 3, false},
        {"SLONG sizes", 9, 3, false},
        {"SSHORT samples and depths", 4, 8, false},
        {"LONG8 sizes and SLONG samples", 16, 9, false},
        {"BigTIFF, SLONG8 sizes and LONG8 samples", 17, 16, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tiff_layout t = grey(1032, 100, 8, 300); // RGB: 309600 bytes of rows, 300 at Deflate's best
        t.samples = 3;
        t.photometric = 2;
        t.size_type = r.size_type;
        t.sample_type = r.sample_type;
        t.big = r.big;
        EXPECT_TRUE(within(zo_test::tiff_of(t)));
        t.strip_bytes = 299;
        EXPECT_FALSE(within(zo_test::tiff_of(t)));
    }
    // A negative size or depth fails libtiff's directory: the decoder refuses the file itself.
    tiff_layout negative = grey(0x80000000u, 20000, 8, 16);
    negative.size_type = 9;
    EXPECT_TRUE(within(zo_test::tiff_of(negative)));
    negative = grey(20000, 20000, 8, 16);
    negative.bits = 0xFFF8;
    negative.sample_type = 8;
    EXPECT_TRUE(within(zo_test::tiff_of(negative)));
}

// The sizes and offsets of 65,536 strips, the most the bound reads, come from the file in blocks:
// read one value at a time through a small window, each refilled it, two system calls a value.
TEST(tiff_byte_bound, strip_arrays_are_read_in_blocks)
{
    tiff_layout t = grey(64, 65536, 5, 16);
    t.strips = 65536;
    QByteArray bytes = zo_test::tiff_of(t);
    ASSERT_GT(bytes.size(), 512 * 1024);
    zo_test::counting_buffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    EXPECT_FALSE(zo::pixel_rows_within_data(device, "tiff", QStringLiteral("test.tif"), "test"));
    EXPECT_LT(device.reads, 40);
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
