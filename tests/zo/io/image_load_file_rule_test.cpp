// The file rule on both roads: a file may become at most max(64 Mi, 1024 x its bytes) pixels,
// counted as its decoder reads the header, whatever the format. The per-format byte bounds stay a
// tighter line in front of it; here are the claims they let through, each refused at once with
// little memory, on the FreeImage road and on Qt's (the thumbnail strip's).

#include "load_probe_fixture.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"


#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zo_test::probe;
using zo_test::probe_result;

// The size rule of the child: 4 GiB, so that only the file's own checks can refuse these claims.
constexpr std::uint64_t size_rule_bytes = std::uint64_t(4) << 30;
// What a refused load may hold beyond a small file's load through the same store. Qt's WebP
// reader allocates an animation's canvas as it reads the size (1 GiB for 16383 square, never
// touched, so never resident); AddressSanitizer writes the shadow of every block, 128 MiB for it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long allowance_kib = 200 * 1024;
#else
constexpr long allowance_kib = 100 * 1024;
#endif

QByteArray big_endian(std::uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray little_endian(std::uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// A JPEG 2000 code-stream of width x height pixels in tiles of tile x tile, with a coding style
// and quantisation but no tile data: OpenJPEG allocates its structures for every tile and tile
// component as it reads the main header.
QByteArray j2k_tiles(std::uint32_t width, std::uint32_t height, std::uint32_t tile, int components)
{
    QByteArray siz = big_endian(0, 2) + big_endian(width, 4) + big_endian(height, 4) + big_endian(0, 4)
        + big_endian(0, 4) + big_endian(tile, 4) + big_endian(tile, 4) + big_endian(0, 4) + big_endian(0, 4)
        + big_endian(static_cast<std::uint32_t>(components), 2);
    for (int c = 0; c < components; ++c)
        siz += QByteArray("\x07\x01\x01", 3); // 8 bits unsigned, no subsampling
    const QByteArray cod("\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 10); // one layer, no levels
    const QByteArray qcd("\x40\x40", 2);
    return QByteArray("\xFF\x4F\xFF\x51", 4) + big_endian(static_cast<std::uint32_t>(siz.size() + 2), 2) + siz
        + QByteArray("\xFF\x52", 2) + big_endian(static_cast<std::uint32_t>(cod.size() + 2), 2) + cod
        + QByteArray("\xFF\x5C", 2) + big_endian(static_cast<std::uint32_t>(qcd.size() + 2), 2) + qcd
        + QByteArray("\xFF\xD9", 2);
}

// A RIFF chunk: its four-character name, its length and its data, padded to an even length.
QByteArray riff_chunk(const char* name, const QByteArray& data)
{
    QByteArray out = QByteArray(name, 4) + little_endian(static_cast<std::uint32_t>(data.size()), 4) + data;
    if (data.size() % 2 != 0)
        out.append('\0');
    return out;
}

// An animated WebP of two lossless 1 x 1 frames on a canvas of canvas x canvas pixels, which
// Qt's reader allocates and fills before it draws the first frame. The frame's bit stream is
// ImageMagick's for one red pixel.
QByteArray webp_animation(std::uint32_t canvas)
{
    const QByteArray vp8l("\x2f\x00\x00\x00\x00\x07\x10\xfd\x8f\xfe\x07\x22\xa2\xff\x01", 15);
    QByteArray vp8x = little_endian(0x02, 4) + little_endian(canvas - 1, 3) + little_endian(canvas - 1, 3);
    QByteArray body = QByteArray("WEBP") + riff_chunk("VP8X", vp8x)
        + riff_chunk("ANIM", little_endian(0xFFFFFFFF, 4) + little_endian(0, 2));
    for (int frame = 0; frame < 2; ++frame) {
        const QByteArray header = little_endian(0, 3) + little_endian(0, 3) + little_endian(0, 3) + little_endian(0, 3)
            + little_endian(100, 3) + QByteArray(1, '\x02');
        body += riff_chunk("ANMF", header + riff_chunk("VP8L", vp8l));
    }
    return riff_chunk("RIFF", body);
}

class file_rule : public zo_test::hostile_files {
protected:
    // Formats FreeImage has no reader of: the FreeImage road can't load them at all.
    const QStringList qt_formats_alone = {"cur", "icns", "svg"};

    struct claim_row {
        std::string name;
        QString suffix;
        QByteArray bytes;
        // FreeImage's reader decodes the first frame alone, at its own size: only Qt's road
        // would allocate the claim.
        bool first_frame_alone = false;
    };

    // Each row's file holds no pixels through either store, and takes little memory; the
    // FreeImage store says why.
    void expect_refused(const std::vector<claim_row>& rows)
    {
        const QString small_jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2);
        for (const char* store : {"freeimage", "simple4"}) {
            const probe_result baseline = probe(store, small_jpeg, size_rule_bytes);
            ASSERT_TRUE(baseline.finished && baseline.holds_pixels) << baseline.err;
            for (const claim_row& r : rows) {
                SCOPED_TRACE(r.name + " through " + store);
                const QString file = write(QStringLiteral("claim.") + r.suffix, r.bytes);
                const probe_result hostile = probe(store, file, size_rule_bytes);
                ASSERT_TRUE(hostile.finished) << "no end within 20 s\n" << hostile.err;
                EXPECT_LT(hostile.peak_kib, baseline.peak_kib + allowance_kib) << hostile.err;
                const bool freeimage = std::string(store) == "freeimage";
                if (freeimage && r.first_frame_alone)
                    continue;
                EXPECT_FALSE(hostile.holds_pixels);
                if (freeimage && !qt_formats_alone.contains(r.suffix)) {
                    EXPECT_NE(hostile.err.find("refuses to load"), std::string::npos) << hostile.err;
                }
            }
        }
    }
};

// Claims that no format's byte bound held: numbers past 2^31 that FreeImage's PNM reader wraps
// (2^32 + 20000 reads as 20000), an animation's canvas (which Qt's reader fills), OpenJPEG's structures per tile, a
// run-length bitmap ended by its first code, strips that share one block.
TEST_F(file_rule, the_claims_of_a_few_bytes_that_passed_every_byte_bound_are_refused)
{
    zo_test::tiff_layout shared;
    shared.compression = 8; // Deflate
    shared.strips = 300;
    shared.strip_bytes = 1024;
    shared.samples = 1;
    expect_refused({
        {"P6 of 2^32 + 20000", "ppm", QByteArray("P6\n4294987296 4294987296\n255\n")},
        {"P5 of 2^32 + 10000", "pgm", QByteArray("P5\n4294977296 4294977296\n255\n")},
        {"PF of 2^32 + 20000", "pfm", QByteArray("PF\n4294987296 4294987296\n-1.0\n")},
        {"WebP animation on a 16383-square canvas", "webp", webp_animation(16383), true},
        {"JPEG 2000 of 255 x 255 tiles of a pixel", "j2k", j2k_tiles(255, 255, 1, 3)},
        {"JPEG 2000 of 100 x 100 tiles of 64 components", "j2k", j2k_tiles(100, 100, 1, 64)},
        {"run-length bitmap of 29000 square", "bmp", zo_test::file_claiming(QStringLiteral("bmp"), 29000, 29000)},
        {"TIFF of 300 Deflate strips sharing one block", "tif", zo_test::tiff_of(shared)},
    });
}

// Every format the program reads, claiming 9000 x 9000 pixels (81 MP, within the size rule, more
// than any file of a few KB may become) from its header: refused on both roads.
TEST_F(file_rule, every_readable_format_claiming_9000_square_in_a_few_bytes_is_refused)
{
    const QStringList suffixes = zo_test::readable_suffixes();
    std::vector<claim_row> rows;
    for (const QString& suffix : suffixes) {
        const QByteArray bytes = zo_test::file_claiming(suffix, 9000, 9000);
        if (bytes.isEmpty())
            continue;
        ASSERT_LT(std::uint64_t(bytes.size()) * 1024, std::uint64_t(9000) * 9000) << suffix.toStdString();
        rows.push_back({suffix.toStdString(), suffix, bytes});
    }
    expect_refused(rows);
}

// Any file may become 64 Mi pixels: two 1 x 1 frames on a canvas of 4096 square load.
TEST_F(file_rule, an_animation_on_a_canvas_within_the_rule_loads)
{
    const QString file = write(QStringLiteral("canvas.webp"), webp_animation(4096));
    const probe_result loaded = probe("simple4", file, size_rule_bytes);
    ASSERT_TRUE(loaded.finished) << loaded.err;
    EXPECT_TRUE(loaded.holds_pixels) << loaded.err;
}

} // namespace
