// Hostile and unusual files: reproducers of decoder loops and allocation bombs, loaded in a child
// process (zo_load_probe) with a time-out and a reading of its peak memory; 1- and 4-bit files;
// an embedded profile Little CMS can't read; file names with blanks; libtiff's console lines.
// Every fixture is made here from its bytes or with ImageMagick.

#include "zo/image/image_crossbreed.h"
#include "zo/admission/image_header_size.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_file_types.h"
#include "zo/io/image_libraries.h"
#include "zo/io/icc_profile_text.h"
#include "load_probe_fixture.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"
#include "support/process_runner.h"
#include "support/stream_capture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// --- fixtures from their bytes -----------------------------------------------------------------

QByteArray bytes_of(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// A 1 x 1 GIF whose comment block declares 200 bytes where 2 follow: a zero length and the
// trailer. A reader that can't seek past the end skips the 200 bytes one at a time and finds the
// trailer; the comment reader then asks for bytes after the end for ever. Guards the endless
// loop of loading such a GIF from memory.
QByteArray gif_with_comment_past_the_end()
{
    return bytes_of({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x00, 0, 0,   // screen 1 x 1, no colour table
                     0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00,                       // image 1 x 1
                     2, 2, 0x44, 0x01, 0x00,                                   // LZW: clear, 0, end
                     0x21, 0xFE, 0xC8, 0x00, 0x3B});                           // comment of "200" bytes
}

// A 44-byte PNG: a 1 x 1 grey header, then a text chunk that declares 0x7FFFFFF0 bytes and holds
// three. Guards libpng's allocation of the declared length before it reads the chunk.
QByteArray png_with_huge_text_chunk()
{
    QByteArray ihdr("IHDR");
    ihdr += bytes_of({0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
    QByteArray out = bytes_of({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13});
    out += ihdr;
    char crc[4];
    qToBigEndian<quint32>(zo_test::png_crc32(ihdr), crc);
    out.append(crc, 4);
    out += bytes_of({0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 'b', 'c'});
    return out;
}

// The 16 bytes of an OpenEXR header whose one attribute, of a type nobody knows, declares
// 0x60000000 bytes and holds none. OpenEXR allocates the declared size and reads it: the load
// touched 1.5 GiB and took many seconds.
QByteArray exr_with_huge_attribute()
{
    return bytes_of({0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0, 'x', 0, 'y', 0, 0, 0, 0, 0x60});
}

// XBM text of a width x height bitmap whose array holds `values`, as C "static char" values.
QByteArray xbm_text(int width, int height, const QByteArray& values)
{
    return "#define a_width " + QByteArray::number(width) + "\n#define a_height " + QByteArray::number(height)
        + "\nstatic char a_bits[] = {\n" + values;
}

// 86 bytes: a 16 x 2 XBM whose array holds 3 of its 4 bytes. FreeImage's XBM reader looks for the
// fourth past the end and never stops.
QByteArray xbm_three_of_four_bytes()
{
    return xbm_text(16, 2, "0x0f, 0xf0, 0x3c,   };\n");
}

// A 32 x 32 XBM of 127 values where 128 are needed, one of them written "0x0x54": the file holds
// 128 "0x", but the reader takes "0x0x54" for one value and loops for ever after the last.
QByteArray xbm_short_last_row_with_0x0x54()
{
    QByteArray values;
    for (int i = 0; i < 127; ++i)
        values += (i == 40 ? QByteArray("0x0x54") : "0x" + QByteArray::number((i * 37) & 255, 16).rightJustified(2, '0')) + ", ";
    return xbm_text(32, 32, values + "};\n");
}

// Builds an uncompressed OpenEXR file: its header's attributes, then little-endian fields.
class exr_writer {
public:
    exr_writer& le(quint64 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.append(static_cast<char>(value >> (8 * i)));
        return *this;
    }
    exr_writer& attribute(const char* name, const char* type, const QByteArray& value)
    {
        out += zo_test::exr_attribute(name, type, value);
        return *this;
    }
    // The required attributes of a window of width x height, channels of `type` (1 half, 2 float).
    exr_writer& header(unsigned flags, const QStringList& channels, int type, quint64 width, quint64 height)
    {
        out = zo_test::exr_header_start(flags, channels, type, width, height);
        return *this;
    }
    QByteArray out;
};

// OpenEXR's levels: a level's size along one axis, and the number of levels of `size` pixels.
int exr_level_size(int size, int level, bool round_up)
{
    const int s = size >> level;
    return std::max(1, round_up && (s << level) < size ? s + 1 : s);
}

int exr_levels(int size, bool round_up)
{
    int y = 0;
    while ((2 << y) <= size)
        ++y;
    return (round_up && (1 << y) < size ? y + 1 : y) + 1;
}

struct tiled_exr {
    QByteArray bytes;
    int table_end = 0; // the offset of the first chunk
    int chunks = 0;
    int last_chunk = 0; // its offset
};

// A tiled OpenEXR file of width x height float pixels in tiles of 2 x 2, level_mode 0 (one
// level), 1 (mipmap) or 2 (ripmap). Level 0 holds R = x / 8, G = y / 8, B = 0.5; the other
// levels hold 1.
tiled_exr tiled_exr_file(int width, int height, int level_mode, bool round_up)
{
    exr_writer w;
    w.header(2 | 0x200, {"B", "G", "R"}, 2, static_cast<quint64>(width), static_cast<quint64>(height));
    exr_writer tiles;
    tiles.le(2, 4).le(2, 4).le(static_cast<quint64>(level_mode | (round_up ? 16 : 0)), 1);
    w.attribute("tiles", "tiledesc", tiles.out);
    w.out += '\0';
    std::vector<std::pair<int, int>> levels;
    if (level_mode == 0) {
        levels = {{0, 0}};
    } else if (level_mode == 1) {
        for (int l = 0; l < exr_levels(std::max(width, height), round_up); ++l)
            levels.emplace_back(l, l);
    } else {
        for (int ly = 0; ly < exr_levels(height, round_up); ++ly)
            for (int lx = 0; lx < exr_levels(width, round_up); ++lx)
                levels.emplace_back(lx, ly);
    }
    std::vector<QByteArray> chunks;
    for (const auto& [lx, ly] : levels) {
        const int lw = exr_level_size(width, lx, round_up), lh = exr_level_size(height, ly, round_up);
        for (int ty = 0; ty < (lh + 1) / 2; ++ty) {
            for (int tx = 0; tx < (lw + 1) / 2; ++tx) {
                exr_writer data;
                for (int y = 2 * ty; y < std::min(lh, 2 * ty + 2); ++y) {
                    for (int c = 0; c < 3; ++c) {
                        for (int x = 2 * tx; x < std::min(lw, 2 * tx + 2); ++x) {
                            const float v = lx || ly ? 1.0f : c == 0 ? 0.5f : c == 1 ? y / 8.0f : x / 8.0f;
                            quint32 bits;
                            std::memcpy(&bits, &v, 4);
                            data.le(bits, 4);
                        }
                    }
                }
                exr_writer chunk;
                chunk.le(static_cast<quint64>(tx), 4).le(static_cast<quint64>(ty), 4).le(static_cast<quint64>(lx), 4);
                chunk.le(static_cast<quint64>(ly), 4).le(static_cast<quint64>(data.out.size()), 4);
                chunks.push_back(chunk.out + data.out);
            }
        }
    }
    tiled_exr file;
    file.chunks = static_cast<int>(chunks.size());
    file.table_end = w.out.size() + 8 * file.chunks;
    quint64 at = static_cast<quint64>(file.table_end);
    for (const QByteArray& chunk : chunks) {
        file.last_chunk = static_cast<int>(at);
        w.le(at, 8);
        at += static_cast<quint64>(chunk.size());
    }
    for (const QByteArray& chunk : chunks)
        w.out += chunk;
    file.bytes = w.out;
    return file;
}

// About 1.3 KB: a tiled OpenEXR header of 1 x 10000000 pixels in mipmapped tiles of 1 x 1. OpenEXR
// allocates a table of 20 million tile offsets, a vector per row of tiles, before it reads any:
// 1.2 GB and seconds for a file whose pixels pass the size rule of the fuzz target.
QByteArray exr_tile_table_of_10_million_rows()
{
    exr_writer w;
    w.header(2 | 0x200, {"B", "G", "R"}, 1, 1, 10000000);
    exr_writer tiles;
    tiles.le(1, 4).le(1, 4).le(1, 1);
    w.attribute("tiles", "tiledesc", tiles.out);
    w.out += '\0';
    return w.out + QByteArray(1000, '\0');
}

// A 100000 x 1 OpenEXR of RGBA and 196 more half channels, whose one chunk declares all its 40 MB
// and holds none. OpenEXR reads the declared size, and the stream reads zeros past the end: the
// 4 KB file took 40 MB and loaded as a black image.
QByteArray exr_chunk_past_the_end()
{
    QStringList channels = {"A", "B", "G", "R"};
    for (int i = 0; i < 196; ++i)
        channels << QString::number(i);
    channels.sort();
    exr_writer w;
    w.header(2, channels, 1, 100000, 1);
    w.out += '\0';
    w.le(static_cast<quint64>(w.out.size()) + 8, 8).le(0, 4).le(100000 * 200 * 2, 4);
    return w.out + QByteArray(64, '\0');
}

// The OpenEXR file with its data window moved to begin at (min_x, min_y), its size kept.
QByteArray with_exr_window(QByteArray bytes, int min_x, int min_y)
{
    const QByteArray key("dataWindow\0box2i\0", 17);
    const int at = bytes.indexOf(key) + key.size() + 4;
    const qint32 width = qFromLittleEndian<qint32>(bytes.constData() + at + 8) + 1;
    const qint32 height = qFromLittleEndian<qint32>(bytes.constData() + at + 12) + 1;
    const qint32 corners[4] = {min_x, min_y, min_x + width - 1, min_y + height - 1};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(corners[i], bytes.data() + at + 4 * i);
    return bytes;
}

// An uncompressed scan line OpenEXR file of width x height float pixels whose data window begins
// at (min_x, min_y), its pixels as in tiled_exr_file's level 0 counted from the window's corner.
QByteArray exr_scan_line_file(int min_x, int min_y, int width, int height)
{
    exr_writer w;
    w.header(2, {"B", "G", "R"}, 2, static_cast<quint64>(width), static_cast<quint64>(height));
    w.out += '\0';
    w.out = with_exr_window(w.out, min_x, min_y);
    const int line_bytes = 8 + 3 * 4 * width;
    const int table_end = w.out.size() + 8 * height;
    for (int y = 0; y < height; ++y)
        w.le(static_cast<quint64>(table_end + y * line_bytes), 8);
    for (int y = 0; y < height; ++y) {
        w.le(static_cast<quint32>(min_y + y), 4).le(static_cast<quint64>(line_bytes - 8), 4);
        for (int c = 0; c < 3; ++c) {
            for (int x = 0; x < width; ++x) {
                const float v = c == 0 ? 0.5f : c == 1 ? y / 8.0f : x / 8.0f;
                quint32 bits;
                std::memcpy(&bits, &v, 4);
                w.le(bits, 4);
            }
        }
    }
    return w.out;
}

QByteArray png_chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    char crc[4];
    qToBigEndian<quint32>(zo_test::png_crc32(body), crc);
    return out + body + QByteArray(crc, 4);
}

// A PNG of width x height 8-bit grey pixels whose image data is `zeros` zero bytes deflated at
// the highest level: all of its black rows with their filter bytes, or fewer.
QByteArray grey_png_of_zeros(quint32 width, quint32 height, qint64 zeros)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;
    const QByteArray data = qCompress(QByteArray(static_cast<int>(zeros), '\0'), 9).mid(4); // the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", data)
        + png_chunk("IEND", QByteArray());
}

// An icon file of one icon, `image` (a PNG or a bitmap header and its rows).
QByteArray icon_file(const QByteArray& image, int width_byte, int height_byte)
{
    exr_writer w; // little-endian fields
    w.le(0, 2).le(1, 2).le(1, 2);
    w.le(static_cast<quint64>(width_byte), 1).le(static_cast<quint64>(height_byte), 1).le(0, 2).le(1, 2).le(32, 2);
    w.le(static_cast<quint64>(image.size()), 4).le(22, 4);
    return w.out + image;
}

// The header of a bitmap icon of width x height pixels of `bits` (its height counted twice, for
// the mask), with `extra` bytes after it.
QByteArray icon_bitmap(quint32 width, quint32 height, int bits, int extra)
{
    exr_writer w;
    w.le(40, 4).le(width, 4).le(2 * static_cast<quint64>(height), 4).le(1, 2).le(static_cast<quint64>(bits), 2);
    w.le(0, 4).le(0, 4).le(0, 4).le(0, 4).le(0, 4).le(0, 4);
    return w.out + QByteArray(extra, '\0');
}

// A width x height 8-bit grey BMP coded in runs of up to 255 pixels: its first `rows` rows, each
// of one grey, then the code that ends the image (the rest stays black).
QByteArray rle8_bmp(int width, int height, int rows)
{
    QByteArray palette, data;
    for (int i = 0; i < 256; ++i)
        palette += QByteArray(3, static_cast<char>(i)) + '\0';
    for (int y = 0; y < rows; ++y) {
        for (int left = width; left > 0; left -= 255)
            data += bytes_of({std::min(left, 255), 10 * y + 10});
        data += bytes_of({0, 0});
    }
    data += bytes_of({0, 1});
    const int start = 14 + 40 + palette.size();
    exr_writer w; // little-endian fields
    w.out = "BM";
    w.le(static_cast<quint64>(start + data.size()), 4).le(0, 4).le(static_cast<quint64>(start), 4);
    w.le(40, 4).le(static_cast<quint64>(width), 4).le(static_cast<quint64>(height), 4).le(1, 2).le(8, 2).le(1, 4);
    w.le(static_cast<quint64>(data.size()), 4).le(2835, 4).le(2835, 4).le(256, 4).le(0, 4);
    return w.out + palette + data;
}

// A width x height PICT of 32-bit pixels in three planes, which the decoder unpacks row by row
// into a line buffer of 4 x width bytes, followed by `rows` as they are packed.
QByteArray pict_32_bit(int width, int height, const QByteArray& rows)
{
    QByteArray out = zo_test::file_claiming(QStringLiteral("pict"), static_cast<unsigned>(width), static_cast<unsigned>(height));
    out.chop(16); // the fixture's stand-in for the rows
    return out + rows;
}

// 32 x 32, every row packed as `row` with its one-byte count.
QByteArray pict_32_bit_with_rows(const QByteArray& row)
{
    QByteArray rows;
    for (int y = 0; y < 32; ++y)
        rows += static_cast<char>(row.size()) + row;
    return pict_32_bit(32, 32, rows);
}

// A 3 x 1 signed 16-bit grey TIFF: -32768, 0, 32767. It used to load as 2 bytes per pixel, which
// the next step refused with an assertion that nothing caught.
QByteArray signed_16_bit_tiff()
{
    return zo_test::tiff_grey16(3, 1, true, {0x8000, 0x0000, 0x7FFF});
}

// --- decoders that do more than decode the claimed image -----------------------------------------

QByteArray png_chunk(const QByteArray& type, const QByteArray& data)
{
    char length[4];
    char crc[4];
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), length);
    qToBigEndian<quint32>(zo_test::png_crc32(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

QByteArray big_endian(quint32 value)
{
    char bytes[4];
    qToBigEndian<quint32>(value, bytes);
    return QByteArray(bytes, 4);
}

// A 1 x 1 grey PNG's header and data chunks.
QByteArray one_pixel_ihdr()
{
    return png_chunk("IHDR", big_endian(1) + big_endian(1) + bytes_of({8, 0, 0, 0, 0}));
}

QByteArray one_pixel_idat()
{
    return png_chunk("IDAT", qCompress(QByteArray(2, '\0')).mid(4)); // qCompress puts the length first
}

// An MNG of 149 bytes whose LOOP asks for 2^31 - 1 iterations of nothing before its first frame:
// Qt's reader spins for minutes on it.
QByteArray mng_of_an_endless_loop()
{
    QByteArray mhdr;
    for (quint32 field : {1u, 1u, 1u, 0u, 0u, 0u, 1u})
        mhdr += big_endian(field);
    return bytes_of({0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'}) + png_chunk("MHDR", mhdr)
        + png_chunk("LOOP", QByteArray(1, '\0') + big_endian(0x7FFFFFFF)) + png_chunk("ENDL", QByteArray(1, '\0'))
        + one_pixel_ihdr() + one_pixel_idat() + png_chunk("IEND", QByteArray()) + png_chunk("MEND", QByteArray());
}

// An SVG whose one image is the file itself, at `path`: Qt's SVG reader follows it into itself
// until the stack overflows. Named .png, Qt's reader still knows it by its content.
QByteArray svg_of_itself(const QString& path)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
           "height=\"8\"><image xlink:href=\""
        + QFile::encodeName(path) + "\" width=\"8\" height=\"8\"/></svg>";
}

// An SVG whose image is a data URL of a JPEG claiming 20000 x 20000: no check of the program's
// reads it.
QByteArray svg_with_a_jpeg_of_20000_square(const QByteArray& jpeg)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
           "height=\"8\"><image xlink:href=\"data:image/jpeg;base64,"
        + zo_test::jpeg_claiming(jpeg, 20000, 20000).toBase64() + "\" width=\"8\" height=\"8\"/></svg>";
}

// An 8 x 8 JPEG whose JFXX thumbnail, a JPEG too, claims 20000 x 20000: FreeImage decodes the
// thumbnail in full, twice.
QByteArray jpeg_with_a_thumbnail_of_20000_square(const QByteArray& jpeg)
{
    const QByteArray segment = QByteArray("JFXX\0\x10", 6) + zo_test::jpeg_claiming(jpeg, 20000, 20000);
    char length[2];
    qToBigEndian<quint16>(static_cast<quint16>(segment.size() + 2), length);
    return jpeg.left(2) + bytes_of({0xFF, 0xE0}) + QByteArray(length, 2) + segment + jpeg.mid(2);
}

// A 1 x 1 PNG of 800 KB whose 100 zTXt chunks inflate to 8 MiB each.
QByteArray png_with_text_bombs()
{
    const QByteArray text = qCompress(QByteArray(8 << 20, '\0'), 9).mid(4);
    QByteArray out = bytes_of({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) + one_pixel_ihdr();
    for (int i = 0; i < 100; ++i)
        out += png_chunk("zTXt", "key" + QByteArray::number(i) + QByteArray(2, '\0') + text);
    return out + one_pixel_idat() + png_chunk("IEND", QByteArray());
}

using zo_test::hostile_files;
using zo_test::probe;
using zo_test::probe_result;

// --- reproducers ------------------------------------------------------------------------------

// A header that claims 65500 x 65500 (or 65535 x 65535) is refused from the header through every
// store, before anything is decoded, and the decoder loops and bombs of the fuzzing reproducers
// end at once: each load finishes within the time-out, holds no pixels, and the process's peak
// memory stays within a few MiB of loading a small file through the same store.
TEST_F(hostile_files, reproducers_end_at_once_and_allocate_little)
{
    const QString small_jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2);
    const QString jpeg_bomb = write(QStringLiteral("bomb.jpg"), zo_test::jpeg_claiming(zo_test::read_bytes(small_jpeg), 65500, 65500));
    const QString tiff_bomb = write(QStringLiteral("bomb.tif"), zo_test::tiff_claiming(65535, 65535));
    const QString gif = write(QStringLiteral("comment.gif"), gif_with_comment_past_the_end());
    const QString png = write(QStringLiteral("text.png"), png_with_huge_text_chunk());
    const QString exr = write(QStringLiteral("attribute.exr"), exr_with_huge_attribute());
    const QString xbm_bytes = write(QStringLiteral("bytes.xbm"), xbm_three_of_four_bytes());
    const QString xbm_values = write(QStringLiteral("values.xbm"), xbm_short_last_row_with_0x0x54());
    const QString exr_tiles = write(QStringLiteral("tiles.exr"), exr_tile_table_of_10_million_rows());
    const QString exr_chunk = write(QStringLiteral("chunk.exr"), exr_chunk_past_the_end());
    const QString small_png = zo_test::write_pattern_png(dir.path(), QStringLiteral("small.png"), 4, 4);
    const QString ico_rows = write(QStringLiteral("rows.ico"), icon_file(icon_bitmap(16, 4000000, 4, 64), 16, 16));
    const QByteArray short_png = grey_png_of_zeros(20000, 20000, 40000000); // a tenth of its rows
    const QString png_rows = write(QStringLiteral("rows.png"), short_png);
    const QString ico_png = write(QStringLiteral("png.ico"), icon_file(short_png, 0, 0));
    const QString bmp_rows = write(QStringLiteral("rows.bmp"), zo_test::file_claiming(QStringLiteral("bmp"), 4000, 4000));

    struct row { const char* name; QString file; std::vector<const char*> stores; };
    const std::vector<const char*> every_store = {"freeimage", "freeimage-memory", "simple1", "simple3", "simple4", "crossbreed"};
    const row rows[] = {
        {"JPEG claiming 65500 x 65500", jpeg_bomb, every_store},
        {"TIFF claiming 65535 x 65535", tiff_bomb, every_store},
        {"GIF whose comment runs past the end", gif, {"freeimage", "freeimage-memory"}},
        {"PNG with a text chunk of 2 GiB", png, {"freeimage", "freeimage-memory", "decode-png", "simple4", "crossbreed"}},
        {"OpenEXR header with an attribute of 1.5 GiB", exr, {"freeimage", "freeimage-memory"}},
        {"XBM holding 3 of its 4 bytes", xbm_bytes, every_store},
        {"XBM with a value 0x0x54 and a short last row", xbm_values, every_store},
        {"OpenEXR of 1 x 10000000 pixels in tiles of one", exr_tiles, {"freeimage", "freeimage-memory"}},
        {"OpenEXR whose chunk declares 40 MB past the end", exr_chunk, {"freeimage", "freeimage-memory"}},
        {"ICO of 150 bytes whose icon claims 16 x 4000000 at 4 bits", ico_rows, every_store},
        {"PNG of 20000 x 20000 holding 40 MB of its rows", png_rows, {"freeimage", "freeimage-memory", "decode-png", "crossbreed"}},
        {"ICO whose PNG icon claims 20000 x 20000 and holds 40 MB of rows", ico_png, {"freeimage", "freeimage-memory", "crossbreed"}},
        {"BMP of 86 bytes claiming 4000 x 4000", bmp_rows, every_store},
    };
    constexpr long allowance_kib = 24 * 1024;
    for (const row& r : rows) {
        for (const char* store : r.stores) {
            SCOPED_TRACE(std::string(r.name) + " through " + store);
            const probe_result baseline = probe(store, std::string(store) == "decode-png" ? small_png : small_jpeg);
            ASSERT_TRUE(baseline.finished) << baseline.err;
            EXPECT_TRUE(baseline.holds_pixels) << baseline.err;
            const probe_result hostile = probe(store, r.file);
            ASSERT_TRUE(hostile.finished) << "no end within 20 s\n" << hostile.err;
            EXPECT_FALSE(hostile.holds_pixels);
            EXPECT_LT(hostile.peak_kib, baseline.peak_kib + allowance_kib) << hostile.err;
        }
    }
}

// Decoders do more than decode the image a header claims: an SVG that refers to itself, an MNG
// that loops before its first frame, a thumbnail or an embedded image far larger than the image,
// text chunks that inflate. Each runs in the decoder process, within its limits: the load ends
// within 15 s with no crash or hang, and neither the program nor its decoder takes more than
// 1 GiB. What is left of a file beside the part that went wrong may load (the 8 x 8 JPEG without
// its thumbnail, the SVG without its image).
TEST_F(hostile_files, decoders_that_crash_hang_or_swell_end_within_their_limits)
{
    const QByteArray jpeg = zo_test::read_bytes(zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 1, 1, 8));
    const QString itself = path(QStringLiteral("itself.png"));
    ASSERT_TRUE(zo_test::write_bytes(itself, svg_of_itself(itself)));
    struct row {
        const char* name;
        QString file;
    };
    const row rows[] = {
        {"an SVG named .png whose image is itself", itself},
        {"an MNG looping 2^31 - 1 times before its first frame", write(QStringLiteral("loop.mng"), mng_of_an_endless_loop())},
        {"an SVG with a JPEG of 20000 x 20000", write(QStringLiteral("data.svg"), svg_with_a_jpeg_of_20000_square(jpeg))},
        {"a JPEG with a thumbnail of 20000 x 20000", write(QStringLiteral("thumb.jpg"), jpeg_with_a_thumbnail_of_20000_square(jpeg))},
        {"a PNG whose text inflates to 800 MiB", write(QStringLiteral("text.png"), png_with_text_bombs())},
    };
    constexpr long most_kib = 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    constexpr int end_ms = 3 * 15000; // the sanitizer build's decoder times are three times longer
#else
    constexpr int end_ms = 15000;
#endif
    for (const row& r : rows) {
        for (const char* store : {"freeimage", "crossbreed"}) {
            SCOPED_TRACE(std::string(r.name) + " through " + store);
            const probe_result result = probe(store, r.file, 0, end_ms);
            ASSERT_TRUE(result.finished) << "no end within " << end_ms / 1000 << " s\n" << result.err;
            EXPECT_LT(result.peak_kib, most_kib);
#if !defined(__SANITIZE_ADDRESS__)
            // Under AddressSanitizer the decoder's address space is not limited (the shadow
            // memory); the sanitizer's own limit of its resident memory is checked now and then.
            EXPECT_LT(result.decoder_peak_kib, most_kib);
#endif
        }
    }
}

// Every suffix the open dialog offers and every format Qt reads, as a file whose header claims
// 60000 x 60000 pixels and that holds almost no data: each store refuses it from the header,
// at once and with little memory. Koala, Photo CD and G3 files can't claim a size.
TEST_F(hostile_files, every_readable_format_claiming_60000_square_is_refused_from_its_header)
{
    const QStringList suffixes = zo_test::readable_suffixes();
    const QString small_jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2);
    // FreeImage's own header readers find these made-up headers wrong before the size matters
    // (a PSD over 30000 pixels, the JNG and WebP chunks); Qt's are not FreeImage formats.
    const QStringList rejected_by_freeimage_s_header_reader = {"psd", "jng", "webp", "cur", "icns", "svg"};
    // Qt's readers of the other formats refuse these headers themselves or can't read the format.
    const QStringList read_by_qt_whatever_they_claim = {"png", "jpg", "jpeg", "jif", "jfif", "jfi", "jpe", "gif",
                                                        "tif", "tiff", "mng", "webp", "svg", "icns"};
    constexpr long allowance_kib = 24 * 1024;
    std::map<std::string, long> baseline_kib;
    for (const char* store : {"freeimage", "crossbreed", "simple4"}) {
        const probe_result baseline = probe(store, small_jpeg);
        ASSERT_TRUE(baseline.finished && baseline.holds_pixels) << baseline.err;
        baseline_kib[store] = baseline.peak_kib;
    }
    for (const QString& suffix : suffixes) {
        const QByteArray bytes = zo_test::file_claiming(suffix, 60000, 60000);
        if (bytes.isEmpty())
            continue;
        const QString file = write(QStringLiteral("bomb.") + suffix, bytes);
        for (const char* store : {"freeimage", "crossbreed", "simple4"}) {
            SCOPED_TRACE(suffix.toStdString() + " through " + store);
            const probe_result hostile = probe(store, file);
            if (!hostile.finished) {
                ADD_FAILURE() << "no end within 20 s\n" << hostile.err;
                continue;
            }
            EXPECT_FALSE(hostile.holds_pixels);
            EXPECT_LT(hostile.peak_kib, baseline_kib[store] + allowance_kib) << hostile.err;
            const bool refused_by_the_size_rule = std::string(store) == "freeimage"
                ? !rejected_by_freeimage_s_header_reader.contains(suffix)
                : read_by_qt_whatever_they_claim.contains(suffix);
            if (refused_by_the_size_rule) {
                EXPECT_NE(hostile.err.find("refuses to load"), std::string::npos) << hostile.err;
            }
        }
    }
}

// An SGI header of 65535 rows in 65535 channels: the decoder allocated a run-length table for
// each row of each channel (17 GB) before it read any. Refused from the header.
TEST_F(hostile_files, an_sgi_header_of_more_than_four_channels_is_refused)
{
    QByteArray header(512, '\0');
    const unsigned char fields[] = {0x01, 0xDA, 1, 1, 0, 3, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}; // RLE, 1 x 65535 x 65535
    std::memcpy(header.data(), fields, sizeof fields);
    const QString file = write(QStringLiteral("channels.sgi"), header + QByteArray(64, '\0'));
    const probe_result result = probe("freeimage", file);
    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_FALSE(result.holds_pixels);
    EXPECT_NE(result.err.find("refuses to load " + file.toStdString() + ": its SGI header"), std::string::npos) << result.err;
}

// A run-length coded SGI image whose rows all point at one row's codes, as a writer that stores a
// row like the one before it once makes them: its tables are most of the file, and it loads.
// Cut inside its tables, it is refused before decoding.
TEST_F(hostile_files, an_sgi_image_whose_rows_share_their_codes_loads)
{
    constexpr int side = 64;
    QByteArray bytes(512, '\0');
    const unsigned char fields[] = {0x01, 0xDA, 1, 1, 0, 3, 0, side, 0, side, 0, 3}; // RLE, 8 bits, 64 x 64 x 3
    std::memcpy(bytes.data(), fields, sizeof fields);
    const int codes_at = 512 + 2 * 4 * 3 * side;
    const auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    for (int channel = 0; channel < 3; ++channel)
        for (int y = 0; y < side; ++y)
            bytes += be32(static_cast<quint32>(codes_at + 3 * channel));
    for (int i = 0; i < 3 * side; ++i)
        bytes += be32(3);
    bytes += QByteArray("\x40\xC8\0\x40\x64\0\x40\x32\0", 9); // one run of 64 each: 200, 100, 50

    zo_test::stdout_capture out;
    {
        zo_test::load_warning_capture warnings;
        const zo::image_freeimage image(write(QStringLiteral("shared.sgi"), bytes), exif_tag_map());
        ASSERT_EQ(image.width(), side) << warnings.text();
        ASSERT_GE(image.bytes_per_pixel(), 3);
        const unsigned char* pixel = image.scanline(side / 2) + image.bytes_per_pixel() * (side / 2);
        EXPECT_EQ(std::vector<int>({pixel[2], pixel[1], pixel[0]}), std::vector<int>({200, 100, 50}));
    }
    zo_test::load_warning_capture warnings;
    EXPECT_FALSE(zo::image_freeimage(write(QStringLiteral("cut.sgi"), bytes.left(512 + 4 * 3 * side)), exif_tag_map()).is_valid());
    EXPECT_NE(warnings.text().find("its SGI header claims 64 x 64 pixels"), std::string::npos) << warnings.text();
}

// The formats whose size the program reads from the header itself still load when they are
// small: ImageMagick's files of 8 x 4 pixels (whole blocks of compressed DDS), and an OpenEXR
// file as FreeImage writes it (ImageMagick here has no OpenEXR).
TEST_F(hostile_files, small_files_of_the_formats_whose_header_the_program_reads_still_load)
{
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 8, 4);
    QStringList files;
    for (const char* suffix : {"gif", "sgi", "dds", "xbm", "wbmp", "mng", "jp2", "j2k", "pict"})
        files << zo_test::magick(pattern, {"-depth", "8"}, path(QStringLiteral("small.") + suffix));
    FIBITMAP* rgb = FreeImage_Load(FIF_PNG, QFile::encodeName(pattern).constData());
    ASSERT_NE(rgb, nullptr);
    FIBITMAP* floats = FreeImage_ConvertToRGBF(rgb);
    FreeImage_Unload(rgb);
    ASSERT_NE(floats, nullptr);
    files << path(QStringLiteral("small.exr"));
    EXPECT_TRUE(FreeImage_Save(FIF_EXR, floats, QFile::encodeName(files.last()).constData(), 0));
    FreeImage_Unload(floats);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_FALSE(file.isEmpty());
        zo_test::stdout_capture out;
        zo_test::load_warning_capture warnings;
        const zo::image_freeimage image(file, exif_tag_map());
        EXPECT_EQ(image.width(), 8);
        EXPECT_EQ(image.height(), 4);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
    }
}

zo::header_claim claim_of(const QByteArray& bytes, const char* format)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return zo::read_header_claim(buffer, format);
}

// FreeImage's XBM reader never stops when it looks for a value past the end of the bytes. The
// values are counted as it reads them, so a file is refused exactly when it is cut before the
// last value begins: a "static char" value cut after its first character ends on the zeros the
// reader sees past the end. A "static short" word cut short is a syntax error to the reader, and
// refused here too.
TEST_F(hostile_files, xbm_values_are_counted_as_the_decoder_reads_them)
{
    struct row { const char* name; QByteArray bytes; QByteArray last_value; int needed; int width, height; };
    const row rows[] = {
        {"static char", xbm_text(16, 2, "0x0f, 0xf0, 0x3c, 0x81 };\n"), "0x81", 1, 16, 2},
        {"a value written 0x0x54", xbm_text(12, 2, "0x0f, 0x0x54, 0x3c, 0x81, };\n"), "0x81", 1, 12, 2},
        {"the last define counts", "#define a_width 3\n" + xbm_text(8, 1, "0x41 };\n"), "0x41", 1, 8, 1},
        {"static short, rows padded to words", "#define s_width 8\n#define s_height 2\nstatic short s_bits[] = {\n0x0f0f, 0xf0f0 };\n",
         "0xf0f0", 6, 8, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zo::header_claim whole = claim_of(r.bytes, "xbm");
        ASSERT_EQ(whole.result, zo::header_claim::state::read);
        EXPECT_EQ(whole.width, static_cast<std::uint64_t>(r.width));
        EXPECT_EQ(whole.height, static_cast<std::uint64_t>(r.height));
        const int complete = r.bytes.lastIndexOf(r.last_value) + r.needed;
        for (int length = 0; length < r.bytes.size(); ++length) {
            SCOPED_TRACE(length);
            const bool cut = claim_of(r.bytes.left(length), "xbm").result == zo::header_claim::state::unreadable;
            ASSERT_EQ(cut, length < complete);
        }
    }
    // The reader's own reading of "0x0x54": one value, the pixels 0x54 gives.
    const QString file = write(QStringLiteral("values.xbm"), xbm_text(8, 1, "0x0x54 };\n"));
    zo_test::stdout_capture out;
    const zo::image_freeimage image(file, exif_tag_map());
    ASSERT_EQ(image.width(), 8);
    QString bits;
    for (int x = 0; x < 8; ++x)
        bits += image.get(x, 0).argb() == qRgb(0, 0, 0) ? '1' : '0';
    EXPECT_EQ(bits, QStringLiteral("00101010")); // 0x54, least significant bit first
}

// Tiled OpenEXR files of every level mode load; their offset tables must lie whole within the
// file, counted as OpenEXR counts the tiles of each level: one byte short is refused, and a file
// that ends right after its table passes the header check. A chunk must lie within the file too.
TEST_F(hostile_files, tiled_openexr_files_load_and_need_their_whole_offset_table)
{
    struct row { const char* name; int level_mode; bool round_up; };
    const row rows[] = {
        {"one level", 0, false}, {"mipmap rounded down", 1, false}, {"mipmap rounded up", 1, true},
        {"ripmap rounded down", 2, false}, {"ripmap rounded up", 2, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const tiled_exr exr = tiled_exr_file(5, 3, r.level_mode, r.round_up);
        const QString file = write(QStringLiteral("tiled.exr"), exr.bytes);
        {
            zo_test::stdout_capture out;
            zo_test::load_warning_capture warnings;
            zo::image_freeimage image(file, exif_tag_map());
            ASSERT_EQ(image.width(), 5);
            ASSERT_EQ(image.height(), 3);
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
            ASSERT_EQ(image.bytes_per_pixel(), 8); // 16-bit R, G, B, A
            const auto* p = reinterpret_cast<const quint16*>(image.scanline(2)) + 4 * 4;
            EXPECT_NEAR(p[0], 0.5 * 65535, 300); // R = x / 8 at x = 4
            EXPECT_NEAR(p[1], 0.25 * 65535, 300); // G = y / 8 at y = 2
        }
        // The last chunk's size one byte past the end, found through the table and, with the
        // table zeroed, through the walk over the chunks by which OpenEXR rebuilds it.
        QByteArray past = exr.bytes;
        const int size_at = exr.last_chunk + 16;
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(past.constData() + size_at) + 1, past.data() + size_at);
        QByteArray zeroed = exr.bytes;
        zeroed.replace(exr.table_end - 8 * exr.chunks, 8 * exr.chunks, QByteArray(8 * exr.chunks, '\0'));
        // Cut after its table, the file has lost the chunks the table points at.
        EXPECT_EQ(claim_of(zeroed.left(exr.table_end - 1), "exr").result, zo::header_claim::state::unreadable);
        EXPECT_EQ(claim_of(zeroed.left(exr.table_end), "exr").result, zo::header_claim::state::read);
        EXPECT_EQ(claim_of(exr.bytes.left(exr.table_end), "exr").result, zo::header_claim::state::unreadable);
        QByteArray zeroed_past = past;
        zeroed_past.replace(exr.table_end - 8 * exr.chunks, 8 * exr.chunks, QByteArray(8 * exr.chunks, '\0'));
        EXPECT_EQ(claim_of(past, "exr").result, zo::header_claim::state::unreadable);
        EXPECT_EQ(claim_of(zeroed, "exr").result, zo::header_claim::state::read);
        EXPECT_EQ(claim_of(zeroed_past, "exr").result, zo::header_claim::state::unreadable);
    }
}

// OpenEXR checks that the chunk an entry of the offset table points at carries the entry's
// coordinates (its first row, or its tile and level) only when it decodes the chunk, after
// FreeImage has allocated the image: a 385-byte file whose eight entries all point at one empty
// chunk claimed 100000 x 2048 pixels of DWAB and took 2.4 GB and 10 s before OpenEXR gave up. An
// entry whose chunk is not its own is refused from the header, and so is a scan-line chunk that
// holds fewer bytes than its rows at its compression's best.
TEST_F(hostile_files, openexr_chunks_must_be_their_entrys_own_and_hold_their_rows)
{
    const QByteArray scan = exr_scan_line_file(0, 0, 5, 3);
    const tiled_exr tiled = tiled_exr_file(5, 3, 1, false);
    // The table of `bytes`, which ends at `table_end`, with entry `to` pointing where `from` does.
    const auto pointing = [](QByteArray bytes, int table_end, int entries, int from, int to) {
        const int table = table_end - 8 * entries;
        bytes.replace(table + 8 * to, 8, bytes.mid(table + 8 * from, 8));
        return bytes;
    };
    const int scan_table_end = scan.size() - 3 * (8 + 3 * 4 * 5);
    QByteArray scan_shared = scan;
    for (int i = 1; i < 3; ++i)
        scan_shared = pointing(scan_shared, scan_table_end, 3, 0, i);
    QByteArray tiles_shared = tiled.bytes;
    for (int i = 1; i < tiled.chunks; ++i)
        tiles_shared = pointing(tiles_shared, tiled.table_end, tiled.chunks, 0, i);
    QByteArray scan_swapped = pointing(scan, scan_table_end, 3, 2, 1);
    scan_swapped = pointing(scan_swapped, scan_table_end, 3, 1, 2).replace(scan_table_end - 8, 8, scan.mid(scan_table_end - 16, 8));
    QByteArray scan_short = scan; // the first chunk declares one byte fewer than its plain row
    qToLittleEndian<quint32>(3 * 4 * 5 - 1, scan_short.data() + scan_table_end + 4);
    struct row { const char* name; QByteArray bytes; bool read; };
    const row rows[] = {
        {"scan lines", scan, true},
        {"tiles of two levels", tiled.bytes, true},
        {"scan lines all at the first chunk", scan_shared, false},
        {"tiles all at the first tile", tiles_shared, false},
        {"two scan-line entries swapped", scan_swapped, false},
        {"a plain scan line short of its row", scan_short, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(claim_of(r.bytes, "exr").result, r.read ? zo::header_claim::state::read : zo::header_claim::state::unreadable);
    }

    exr_writer w;
    w.header(2, {"B", "G", "R"}, 1, 100000, 2048);
    const int compression = w.out.indexOf(QByteArray("compression\0compression\0", 24)) + 24 + 4;
    w.out[compression] = 9; // DWAB, 256 rows a chunk
    w.out += '\0';
    const quint64 chunk = static_cast<quint64>(w.out.size()) + 8 * 8;
    for (int i = 0; i < 8; ++i)
        w.le(chunk, 8);
    w.le(0, 4).le(0, 4); // the chunk of row 0, empty
    ASSERT_LT(w.out.size(), 400);
    // A size rule that lets the claim through (its image and working form fit in 6 GiB).
    const probe_result result = probe("freeimage", write(QStringLiteral("shared.exr"), w.out), std::uint64_t(6) << 30);
    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_FALSE(result.holds_pixels);
    EXPECT_LT(result.peak_kib, 200 * 1024) << result.err;
}

// The neighbours: OpenEXR files as FreeImage writes them in each compression it offers, of a flat
// colour that packs into few bytes, load at their size.
TEST_F(hostile_files, flat_openexr_files_of_every_compression_load)
{
    FIBITMAP* floats = FreeImage_AllocateT(FIT_RGBF, 2000, 1500);
    ASSERT_NE(floats, nullptr);
    for (unsigned y = 0; y < 1500; ++y) {
        auto* p = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(floats, static_cast<int>(y)));
        for (unsigned x = 0; x < 2000; ++x)
            p[x] = {0.8f, 0.5f, 0.25f};
    }
    const struct { const char* name; int flags; } rows[] = {
        {"uncompressed", EXR_NONE}, {"ZIP", EXR_ZIP}, {"PIZ", EXR_PIZ}, {"PXR24", EXR_PXR24},
        {"B44", EXR_B44}, {"B44, luminance and chroma", EXR_B44 | EXR_LC}, {"PIZ of floats", EXR_PIZ | EXR_FLOAT},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = path(QStringLiteral("flat.exr"));
        ASSERT_TRUE(FreeImage_Save(FIF_EXR, floats, QFile::encodeName(file).constData(), r.flags));
        EXPECT_EQ(claim_of(zo_test::read_bytes(file), "exr").result, zo::header_claim::state::read);
        zo_test::stdout_capture out;
        zo_test::load_warning_capture warnings;
        const zo::image_freeimage image(file, exif_tag_map());
        EXPECT_EQ(image.width(), 2000) << warnings.text();
        EXPECT_EQ(image.height(), 1500);
    }
    FreeImage_Unload(floats);
}

// OpenEXR reads a value of a known type by the type's own size and the next attribute after it,
// whatever size the attribute declares: a declared size that differs is refused, so that the
// check reads the attributes OpenEXR reads. A fuzzed header whose v2f declared 136 bytes hid an
// attribute of 1.8 GB from the check.
TEST_F(hostile_files, openexr_values_of_known_types_must_fill_their_declared_size)
{
    const QByteArray one_channel = QByteArray("Y", 2) + QByteArray::fromRawData("\x01\0\0\0\0\0\0\0\x01\0\0\0\x01\0\0\0", 16) + '\0';
    struct row { const char* name; const char* type; QByteArray value; bool fits; };
    const row rows[] = {
        {"a v2f of 8 bytes", "v2f", QByteArray(8, '\0'), true},
        {"a v2f declaring 16", "v2f", QByteArray(16, '\0'), false},
        {"a float vector of two floats", "floatvector", QByteArray(8, '\0'), true},
        {"a float vector of 6 bytes", "floatvector", QByteArray(6, '\0'), false},
        {"a channel list", "chlist", one_channel, true},
        {"a channel list with a byte after its end", "chlist", one_channel + 'x', false},
        {"a type nobody knows, of any size", "mystery", QByteArray(13, 'x'), true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        exr_writer w;
        w.header(2, {"B", "G", "R"}, 1, 4, 1).attribute("extra", r.type, r.value);
        w.out += '\0';
        w.le(0, 8); // the offset of the one line, not written
        EXPECT_EQ(claim_of(w.out, "exr").result, r.fits ? zo::header_claim::state::read : zo::header_claim::state::unreadable);
    }
}

// ImageMagick counts the packed bytes of 32-bit PICT rows with one byte up to 200 (three planes:
// up to 66 pixels), where FreeImage reads two bytes from 63 pixels on, as Apple specifies: those
// rows are rewritten with two-byte counts before decoding. Every width around the switch loads as
// ImageMagick decodes it.
TEST_F(hostile_files, imagemagick_24_bit_picts_load_at_every_width)
{
    for (int width : {8, 62, 63, 64, 65, 66, 67, 70}) {
        SCOPED_TRACE(width);
        const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), width, 3);
        const QString pict = zo_test::magick(pattern, {"-depth", "8", "-type", "TrueColor"}, path(QStringLiteral("p.pict")));
        ASSERT_FALSE(pict.isEmpty());
        QByteArray want;
        ASSERT_TRUE(zo_test::run_image_tool(QStringLiteral("convert"), {pict, "-depth", "8", "rgb:-"}, &want));
        ASSERT_EQ(want.size(), width * 3 * 3);
        const probe_result in_child = probe("freeimage", pict); // a misread row corrupts the heap
        ASSERT_TRUE(in_child.finished) << in_child.err;
        EXPECT_TRUE(in_child.holds_pixels) << in_child.err;
        zo_test::stdout_capture out;
        const zo::image_freeimage image(pict, exif_tag_map());
        ASSERT_EQ(image.width(), width);
        ASSERT_EQ(image.bytes_per_pixel(), 4);
        int wrong = 0;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* got = image.scanline(y) + 4 * x;
                const char* rgb = want.constData() + 3 * (y * width + x);
                wrong += got[2] != static_cast<unsigned char>(rgb[0]) || got[1] != static_cast<unsigned char>(rgb[1])
                    || got[0] != static_cast<unsigned char>(rgb[2]);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The rewrite of one-byte row counts keeps each row whole as the decoder reads it: a row whose
// last literal run reaches past its count (the decoder reads the run whole) keeps the run, and the
// next row begins after it, as in the file. Copying only what the count says shifted every later
// row, and FreeImage then unpacked them past its line buffer.
TEST_F(hostile_files, a_pict_rewritten_with_two_byte_counts_keeps_its_rows_whole)
{
    const QByteArray run = bytes_of({2, 0xC1, 0x00}); // 64 bytes of one value
    const QByteArray overshooting = bytes_of({1, 0x7F, 0xFF}) + QByteArray(127, '\x7F'); // a run of 128 in a count of 1
    const QByteArray file = pict_32_bit(64, 3, overshooting + run + run);
    const zo::header_claim claim = claim_of(file, "pict");
    ASSERT_EQ(claim.result, zo::header_claim::state::read);
    const int rows = file.size() - overshooting.size() - 2 * run.size();
    EXPECT_EQ(claim.rewritten, file.left(rows) + '\0' + overshooting + '\0' + run + '\0' + run);
}

// The PICT decoder unpacks each row into a buffer of the row's size, trusting the packed data to
// fit: rows that unpack to more were written past it and corrupted the heap. They are refused
// before decoding; rows that fit load.
TEST_F(hostile_files, pict_rows_that_unpack_past_their_buffer_are_refused)
{
    const QByteArray fills_the_row = bytes_of({0x81, 0x40}); // 128 bytes of one value
    const QString fitting = write(QStringLiteral("fitting.pict"), pict_32_bit_with_rows(fills_the_row));
    const QString past = write(QStringLiteral("past.pict"), pict_32_bit_with_rows(QByteArray(100, '\x81')));
    const probe_result loaded = probe("freeimage", fitting);
    ASSERT_TRUE(loaded.finished) << loaded.err;
    EXPECT_TRUE(loaded.holds_pixels) << loaded.err;
    for (const char* store : {"freeimage", "freeimage-memory"}) {
        SCOPED_TRACE(store);
        const probe_result refused = probe(store, past);
        ASSERT_TRUE(refused.finished) << refused.err;
        EXPECT_FALSE(refused.holds_pixels);
        EXPECT_NE(refused.err.find("its PICT header"), std::string::npos) << refused.err;
    }
}

// A TIFF cut short in its pixel data: the decoder hands back what it read and blank pixels for
// the rest, which would develop to a white picture. It says so, and the load is refused. A JPEG
// that lacks only its end marker (as some cameras write them) still loads.
TEST_F(hostile_files, a_tiff_cut_short_in_its_pixels_is_refused)
{
    std::vector<quint16> ramp(64 * 48);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<quint16>(i * 20);
    const QByteArray tiff = zo_test::tiff_grey16(64, 48, false, ramp); // the directory before the pixels
    const QString whole = write("whole.tif", tiff);
    // Half its last row: the file still holds as many bytes as its rows (its directory counts
    // too), so the decoder meets the cut. A quarter off is short of the rows themselves.
    const QString cut = write("cut.tif", tiff.left(tiff.size() - 64));
    const QString quarter_off = write("quarter_off.tif", tiff.left(tiff.size() * 3 / 4));
    const QByteArray jpeg = zo_test::read_bytes(zo_test::write_block_jpeg(dir.path(), QStringLiteral("whole.jpg"), 8, 6));
    ASSERT_TRUE(jpeg.endsWith("\xFF\xD9"));
    const QString without_end = write("without_end.jpg", jpeg.left(jpeg.size() - 2));
    zo_test::stdout_capture out;
    zo_test::image_stderr_capture errors;
    for (const QString& fine : {whole, without_end}) {
        SCOPED_TRACE(fine.toStdString());
        zo_test::load_warning_capture warnings;
        EXPECT_TRUE(zo::image_freeimage(fine, exif_tag_map()).is_valid());
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
    }
    zo_test::load_warning_capture warnings;
    EXPECT_FALSE(zo::image_freeimage(cut, exif_tag_map()).is_valid());
    ASSERT_EQ(warnings.warnings().size(), 1) << warnings.text();
    EXPECT_TRUE(warnings.warnings()[0].contains("refuses " + cut + ": the decoder could not read all of its pixels"))
        << warnings.text();
    zo_test::load_warning_capture short_rows;
    EXPECT_FALSE(zo::image_freeimage(quarter_off, exif_tag_map()).is_valid());
    ASSERT_EQ(short_rows.warnings().size(), 1) << short_rows.text();
    EXPECT_TRUE(short_rows.warnings()[0].contains("refuses to load " + quarter_off)) << short_rows.text();
}

// libtiff's error on an EXIF directory past the end comes from TIFFReadCustomDirectory; the
// pixels are whole, and the image loads as other programs decode it.
TEST_F(hostile_files, a_tiff_whose_exif_directory_is_past_the_end_loads)
{
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 640, 480);
    const QByteArray tiff = zo_test::read_bytes(zo_test::magick(pattern, {"-depth", "8", "-compress", "none"}, path("plain.tif")));
    ASSERT_TRUE(tiff.startsWith("II*"));
    // The same IFD with an ExifIFD entry, moved to the end; the old one is left unused.
    const quint32 old_ifd = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + old_ifd);
    QByteArray ifd = tiff.mid(static_cast<int>(old_ifd) + 2, 12 * entries);
    char exif_entry[12];
    qToLittleEndian<quint16>(34665, exif_entry);
    qToLittleEndian<quint16>(4, exif_entry + 2);
    qToLittleEndian<quint32>(1, exif_entry + 4);
    qToLittleEndian<quint32>(static_cast<quint32>(tiff.size()) + 100000, exif_entry + 8); // past the end
    ifd.append(exif_entry, 12); // 34665 sorts after every baseline tag
    QByteArray broken = tiff;
    qToLittleEndian<quint32>(static_cast<quint32>(broken.size()), broken.data() + 4);
    char count[2];
    qToLittleEndian<quint16>(static_cast<quint16>(entries + 1), count);
    broken.append(count, 2).append(ifd).append(QByteArray(4, '\0'));
    const QString file = write("exif_past_the_end.tif", broken);

    zo_test::stdout_capture out;
    zo_test::image_stderr_capture errors;
    zo_test::load_warning_capture warnings;
    const zo::image_freeimage image(file, exif_tag_map());
    ASSERT_EQ(image.width(), 640) << warnings.text();
    EXPECT_NE(errors.text().find("TIFFReadCustomDirectory"), std::string::npos) << errors.text();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
    const zo::image_freeimage plain(path("plain.tif"), exif_tag_map());
    ASSERT_EQ(plain.width(), 640);
    for (int y : {0, 239, 479})
        EXPECT_EQ(std::memcmp(image.scanline(y), plain.scanline(y), 640 * 4), 0) << y;
}

// FreeImage's CUT reader moves down a row at each row end (a count of 0) without looking where it
// is: a file of more row ends than rows wrote before the bitmap. The rows are walked first; a
// file whose rows fit loads.
TEST_F(hostile_files, cut_rows_past_the_last_are_refused)
{
    const QByteArray header = bytes_of({3, 0, 2, 0, 0, 0, 0, 0}); // 3 x 2
    const QByteArray fits = header + bytes_of({0x83, 0x40, 0, 0, 0, 0x03, 0x10, 0x20, 0x30, 0, 0, 0});
    const QByteArray past = header + bytes_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x83, 0x40, 0x83, 0x40});
    {
        zo_test::stdout_capture out;
        const zo::image_freeimage image(write(QStringLiteral("fits.cut"), fits), exif_tag_map());
        ASSERT_EQ(image.width(), 3);
        ASSERT_EQ(image.height(), 2);
        EXPECT_EQ(image.get(2, 0).argb(), qRgb(0x40, 0x40, 0x40));
        EXPECT_EQ(image.get(2, 1).argb(), qRgb(0x30, 0x30, 0x30));
    }
    const probe_result refused = probe("freeimage", write(QStringLiteral("past.cut"), past));
    ASSERT_TRUE(refused.finished) << refused.err;
    EXPECT_FALSE(refused.holds_pixels);
    EXPECT_NE(refused.err.find("its CUT header"), std::string::npos) << refused.err;
}

TEST_F(hostile_files, a_signed_16_bit_tiff_loads_as_grey)
{
    const QString tiff = write(QStringLiteral("signed.tif"), signed_16_bit_tiff());
    const probe_result in_child = probe("freeimage", tiff);
    ASSERT_TRUE(in_child.finished) << in_child.err;
    EXPECT_TRUE(in_child.holds_pixels);

    zo_test::stdout_capture out;
    zo::image_unified<zo::image_freeimage> image;
    ASSERT_TRUE(image.load(tiff, true, false, false));
    ASSERT_EQ(image.bytes_per_pixel(), 4);
    ASSERT_EQ(image.width(), 3);
    // Scaled linearly from the lowest to the highest sample: black, middle grey, white.
    const unsigned char* p = image.scanline(0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[4 + 0], p[4 + 2]);
    EXPECT_NEAR(p[4 + 0], 127, 1);
    EXPECT_EQ(p[8 + 1], 255);
    EXPECT_EQ(p[8 + 3], 255);
    // The next steps of a loaded image take it.
    zo::image_freeimage grey = image;
    grey.convert_to_8_bits();
    EXPECT_EQ(grey.bytes_per_pixel(), 1);
}

// FreeImage's OpenEXR reader places the data window in its bitmap by the window's top row times
// the row length, a product it takes in 32 unsigned bits: a window that began above row 0 (or so
// far below it that the product wrapped) was written outside the bitmap and ended the program.
// Those files are refused before FreeImage reads them; windows that begin at any column, and
// lower rows, load with their pixels. Scan line and tiled files alike.
TEST_F(hostile_files, openexr_files_of_every_data_window_load_or_are_refused)
{
    struct row { const char* name; int min_x, min_y; bool loads; };
    const row rows[] = {
        {"at the origin", 0, 0, true},
        {"left of column 0", -3, 0, true},
        {"right of and below the origin", 7, 5, true},
        {"a million rows down", -2, 1000000, true},
        {"one row above row 0", 0, -1, false},
        {"left and above", -3, -2, false},
        {"far above", 4, -100000, false},
        {"so far down that the row offset wraps", 0, 100000000, false},
    };
    for (const row& r : rows) {
        for (bool tiled : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (tiled ? ", tiled" : ", scan lines"));
            const QByteArray bytes = tiled ? with_exr_window(tiled_exr_file(5, 3, 0, false).bytes, r.min_x, r.min_y)
                                           : exr_scan_line_file(r.min_x, r.min_y, 5, 3);
            const QString file = write(QStringLiteral("window.exr"), bytes);
            if (!r.loads) {
                const probe_result refused = probe("freeimage", file);
                ASSERT_TRUE(refused.finished) << refused.err;
                EXPECT_FALSE(refused.holds_pixels);
                EXPECT_NE(refused.err.find("its data window"), std::string::npos) << refused.err;
                continue;
            }
            zo_test::stdout_capture out;
            zo_test::load_warning_capture warnings;
            const zo::image_freeimage image(file, exif_tag_map());
            ASSERT_EQ(image.width(), 5) << warnings.text();
            ASSERT_EQ(image.height(), 3);
            ASSERT_EQ(image.bytes_per_pixel(), 8);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const auto* p = reinterpret_cast<const quint16*>(image.scanline(y)) + 4 * x;
                    EXPECT_NEAR(p[0], x / 8.0 * 65535, 300) << x << ", " << y;
                    EXPECT_NEAR(p[1], y / 8.0 * 65535, 300) << x << ", " << y;
                    EXPECT_NEAR(p[2], 0.5 * 65535, 300) << x << ", " << y;
                }
            }
        }
    }
}

// The neighbours of the refusals of files too short for their pixels: files that hold their
// rows load however well they are compressed. An all-black PNG deflated at the highest level
// (close to deflate's largest ratio), alone and as an icon's image; run-length coded bitmaps,
// whose one code may end the image; and uncompressed bitmaps that lack only their last row's
// padding. One byte fewer of an uncompressed bitmap's rows is refused.
TEST_F(hostile_files, files_that_hold_their_pixels_load_however_compressed)
{
    const QByteArray black_png = grey_png_of_zeros(2048, 2048, 2048 * 2049);
    ASSERT_LT(black_png.size(), 2048 * 2049 / 1000);
    const QString png = write(QStringLiteral("black.png"), black_png);
    const QString ico = write(QStringLiteral("black.ico"), icon_file(black_png, 0, 0));
    const QString rle8 = write(QStringLiteral("rle8.bmp"), rle8_bmp(1000, 1000, 2));
    QImage pattern(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pattern.setPixel(x, y, zo_test::pattern_pixel(x, y));
    ASSERT_TRUE(pattern.save(path(QStringLiteral("whole.bmp")), "BMP"));
    const QByteArray bmp = zo_test::read_bytes(path(QStringLiteral("whole.bmp")));
    ASSERT_EQ(qFromLittleEndian<quint16>(bmp.constData() + 28), 24);
    const int rows_end = static_cast<int>(qFromLittleEndian<quint32>(bmp.constData() + 10)) + 2 * 16 + 15;
    const QString unpadded = write(QStringLiteral("unpadded.bmp"), bmp.left(rows_end));
    const QString short_bmp = write(QStringLiteral("short.bmp"), bmp.left(rows_end - 1));

    struct row { const char* name; QString file; std::vector<const char*> stores; };
    const row rows[] = {
        {"an all-black PNG", png, {"freeimage", "freeimage-memory", "crossbreed", "decode-png"}},
        {"an icon of an all-black PNG", ico, {"freeimage", "freeimage-memory"}},
        {"a run-length coded BMP of two of its 1000 rows", rle8, {"freeimage", "freeimage-memory", "crossbreed"}},
        {"a BMP without its last row's padding", unpadded, {"freeimage", "freeimage-memory", "crossbreed"}},
    };
    for (const row& r : rows) {
        ASSERT_FALSE(r.file.isEmpty());
        for (const char* store : r.stores) {
            SCOPED_TRACE(std::string(r.name) + " through " + store);
            const probe_result loaded = probe(store, r.file);
            ASSERT_TRUE(loaded.finished) << loaded.err;
            EXPECT_TRUE(loaded.holds_pixels) << loaded.err;
        }
    }
    zo_test::stdout_capture out;
    {
        zo_test::load_warning_capture warnings;
        const zo::image_freeimage image(unpadded, exif_tag_map());
        ASSERT_EQ(image.width(), 5) << warnings.text();
        EXPECT_EQ(image.get(4, 2).argb() & 0xFFFFFF, zo_test::pattern_pixel(4, 2) & 0xFFFFFF);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
    }
    zo_test::load_warning_capture warnings;
    EXPECT_FALSE(zo::image_freeimage(short_bmp, exif_tag_map()).is_valid());
    ASSERT_EQ(warnings.warnings().size(), 1) << warnings.text();
    EXPECT_TRUE(warnings.warnings()[0].contains("its BMP header claims 5 x 3 pixels of 24 bits")) << warnings.text();
}

// Files of the formats whose rows, plain or run-length coded, must all be in the file, claiming
// 6000 x 6000 pixels (within the size rule) from a few bytes: FreeImage's readers allocated the
// image and then read zeros (or, for Netpbm and SGI files, ran on past the time-out). Each is
// refused before anything is decoded, at once and with little memory, through both readers.
TEST_F(hostile_files, files_too_short_for_their_rows_are_refused_before_decoding)
{
    const QString small_jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2);
    constexpr long allowance_kib = 24 * 1024;
    for (const char* suffix : {"bmp", "ico", "tga", "pbm", "pgm", "ppm", "pfm", "wbmp", "ras", "pcx", "sgi", "png"}) {
        const QByteArray bytes = zo_test::file_claiming(QString::fromLatin1(suffix), 6000, 6000);
        ASSERT_LT(bytes.size(), 1000) << suffix;
        const QString file = write(QStringLiteral("short.") + suffix, bytes);
        for (const char* store : {"freeimage", "crossbreed"}) {
            SCOPED_TRACE(std::string(suffix) + " through " + store);
            const probe_result baseline = probe(store, small_jpeg);
            ASSERT_TRUE(baseline.finished) << baseline.err;
            const probe_result hostile = probe(store, file);
            ASSERT_TRUE(hostile.finished) << "no end within 20 s\n" << hostile.err;
            EXPECT_FALSE(hostile.holds_pixels);
            EXPECT_LT(hostile.peak_kib, baseline.peak_kib + allowance_kib) << hostile.err;
            if (std::string(store) == "freeimage") {
                EXPECT_NE(hostile.err.find("refuses to load " + file.toStdString()), std::string::npos) << hostile.err;
            }
        }
    }
}

// FreeImage's Netpbm reader takes any bytes between the numbers of the header, not only blanks
// and comments: a header padded so claims as many rows as a tidy one, and is held to them. Its
// neighbour, padded the same way with all its rows, loads.
TEST_F(hostile_files, netpbm_headers_padded_with_other_bytes_are_held_to_their_rows)
{
    const QByteArray padded_claim = QByteArray("P6TIFFReadTile,17<BGL-1111111 max 135\n") + QByteArray(700, '\xCE');
    const probe_result refused = probe("freeimage", write(QStringLiteral("padded-claim.ppm"), padded_claim));
    ASSERT_TRUE(refused.finished) << refused.err;
    EXPECT_FALSE(refused.holds_pixels);
    EXPECT_NE(refused.err.find("claims 17 x 1111111 pixels"), std::string::npos) << refused.err;

    const QByteArray padded_whole = QByteArray("P6 w4 h3 max255\n") + QByteArray(4 * 3 * 3, '\x80');
    const probe_result loaded = probe("freeimage", write(QStringLiteral("padded-whole.ppm"), padded_whole));
    ASSERT_TRUE(loaded.finished) << loaded.err;
    EXPECT_TRUE(loaded.holds_pixels) << loaded.err;
}

// A DirectDraw surface's first image has a fixed size: blocks of 8 or 16 bytes per 4 x 4 pixels,
// or plain rows. A header claiming more than the file holds is refused; ImageMagick's files of
// each kind load.
TEST_F(hostile_files, dds_files_are_held_to_the_size_of_their_first_image)
{
    for (const auto& [code, bits] : {std::pair {QByteArray("DXT1"), 0}, std::pair {QByteArray("DXT5"), 0},
                                     std::pair {QByteArray(), 32}, std::pair {QByteArray(), -1}}) {
        SCOPED_TRACE(code.isEmpty() ? std::string("plain rows of ") + std::to_string(bits) + " bits" : code.toStdString());
        QByteArray header(128, '\0');
        const auto put = [&header](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
        header.replace(0, 4, "DDS ");
        put(4, 124);
        put(8, 0x1007);      // caps, height, width, pixel format
        put(12, 4096);       // height
        put(16, 4096);       // width
        put(76, 32);         // pixel format's size
        if (bits == 0) {
            put(80, 0x4);    // a four-character code
            header.replace(84, 4, code);
        } else {
            put(80, 0x41);   // plain rows with alpha; -1: of no bits, beside an unknown code
            put(88, static_cast<quint32>(std::max(bits, 0)));
            if (bits < 0)
                put(80, 0x45), header.replace(84, 4, "GICK");
            put(92, 0x00FF0000u), put(96, 0x0000FF00u), put(100, 0x000000FFu), put(104, 0xFF000000u);
        }
        const probe_result refused = probe("freeimage", write(QStringLiteral("claim.dds"), header + QByteArray(64, '\x11')));
        ASSERT_TRUE(refused.finished) << refused.err;
        EXPECT_FALSE(refused.holds_pixels);
        EXPECT_NE(refused.err.find("its DDS header claims 4096 x 4096 pixels"), std::string::npos) << refused.err;
        // Cut inside its header, whatever the header says, it holds no pixel.
        const probe_result cut = probe("freeimage", write(QStringLiteral("cut.dds"), header.left(100)));
        ASSERT_TRUE(cut.finished) << cut.err;
        EXPECT_FALSE(cut.holds_pixels);
        EXPECT_NE(cut.err.find("refuses to load"), std::string::npos) << cut.err;
    }
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 8, 4);
    for (const char* compression : {"dxt1", "dxt5", "none"}) {
        SCOPED_TRACE(compression);
        const QString file = zo_test::magick(pattern, {"-define", QStringLiteral("dds:compression=") + compression},
                                             path(QStringLiteral("pattern-%1.dds").arg(compression)));
        ASSERT_FALSE(file.isEmpty());
        const probe_result loaded = probe("freeimage", file);
        ASSERT_TRUE(loaded.finished) << loaded.err;
        EXPECT_TRUE(loaded.holds_pixels) << loaded.err;
    }
}

// Their neighbours: ImageMagick's files of those formats load, plain, run-length coded and as
// text, small and of a size whose one colour packs into few bytes.
TEST_F(hostile_files, files_of_the_formats_whose_rows_are_counted_load)
{
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 8, 4);
    QImage black_image(2000, 1500, QImage::Format_RGB32);
    black_image.fill(Qt::black);
    const QString black = path(QStringLiteral("black.png"));
    ASSERT_TRUE(black_image.save(black));
    // Large black files only where they are packed: text is read a character at a time.
    struct row { const char* name; const char* to; QStringList options; bool large_too; };
    const row rows[] = {
        {"BMP", "bmp", {}, true},
        {"ICO", "ico", {}, false}, // icons are at most 256 x 256
        {"TGA", "tga", {"-compress", "none"}, false},
        {"TGA, run-length coded", "tga", {"-compress", "RLE"}, true},
        {"PBM", "pbm", {}, true},
        {"PBM as text", "pbm", {"-compress", "none"}, false},
        {"PGM of 16 bits", "pgm", {"-depth", "16"}, false},
        {"PGM as text", "pgm", {"-compress", "none"}, false},
        {"PPM", "ppm", {}, false},
        {"PPM as text", "ppm", {"-compress", "none"}, false},
        {"PFM", "pfm", {}, false},
        {"WBMP", "wbmp", {}, false},
        {"Sun raster", "ras", {"-compress", "none"}, false},
        {"Sun raster, run-length coded", "ras", {"-compress", "RLE"}, true},
        {"PCX", "pcx", {}, true},
        {"SGI", "sgi", {"-compress", "none"}, false},
        {"SGI, run-length coded", "sgi", {"-compress", "RLE"}, true},
    };
    zo_test::stdout_capture out;
    zo_test::image_stderr_capture errors;
    for (const row& r : rows) {
        for (const QString& from : {pattern, black}) {
            const bool small = from == pattern;
            if (!small && !r.large_too)
                continue;
            SCOPED_TRACE(std::string(r.name) + (small ? ", 8 x 4" : ", 2000 x 1500 black"));
            // FreeImage reads no BMP headers of version 4 or 5, which ImageMagick writes by default.
            const QString file = path(QStringLiteral("neighbour.") + r.to);
            const QString target = std::strcmp(r.to, "bmp") == 0 ? QStringLiteral("BMP3:") + file : file;
            ASSERT_FALSE(zo_test::magick(from, r.options, target).isEmpty());
            zo_test::load_warning_capture warnings;
            const zo::image_freeimage image(file, exif_tag_map());
            EXPECT_EQ(image.width(), small ? 8 : 2000) << warnings.text();
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
        }
    }
}

// --- depths, profiles, names ---------------------------------------------------------------

// The PNG's bit depth and colour type from its header.
std::pair<int, int> png_depth_and_type(const QString& file)
{
    const QByteArray bytes = zo_test::read_bytes(file);
    if (bytes.size() < 26)
        return {-1, -1};
    return {static_cast<unsigned char>(bytes[24]), static_cast<unsigned char>(bytes[25])};
}

TEST_F(hostile_files, one_and_four_bit_files_load_as_imagemagick_decodes_them)
{
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 7, 5);
    struct row { const char* name; QStringList options; int depth; int colour_type; };
    const row rows[] = {
        {"4-bit palette", {"-colors", "12"}, 4, 3},
        {"1-bit bilevel", {"-monochrome"}, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = zo_test::magick(pattern, r.options, path(QString::fromLatin1(r.name).replace(' ', '_') + ".png"));
        ASSERT_EQ(png_depth_and_type(file), std::make_pair(r.depth, r.colour_type));
        QByteArray want;
        ASSERT_TRUE(zo_test::run_image_tool(QStringLiteral("convert"), {file, "-depth", "8", "rgba:-"}, &want));
        ASSERT_EQ(want.size(), 7 * 5 * 4);

        zo_test::stdout_capture out;
        zo_test::image_stderr_capture errors;
        const zo::image_freeimage image(file, exif_tag_map());
        EXPECT_EQ(errors.text(), "");
        ASSERT_EQ(image.bytes_per_pixel(), 4);
        int wrong = 0;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const unsigned char* got = image.scanline(y) + 4 * x;
                const char* rgba = want.constData() + 4 * (y * 7 + x);
                wrong += got[2] != static_cast<unsigned char>(rgba[0]) || got[1] != static_cast<unsigned char>(rgba[1])
                    || got[0] != static_cast<unsigned char>(rgba[2]) || got[3] != static_cast<unsigned char>(rgba[3]);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(image.forward_transform(), nullptr);
    }
}

QByteArray attached_profile(const zo::image_freeimage& image)
{
    const FIICCPROFILE* record = image.get_icc_profile();
    if (!record || !record->data || record->size == 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size));
}

// The profile bytes FreeImage finds in a saved file.
QByteArray profile_in_file(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    FIBITMAP* bitmap = FreeImage_Load(FreeImage_GetFileType(name.constData(), 0), name.constData(), 0);
    if (!bitmap)
        return QByteArray("no image");
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    QByteArray bytes;
    if (record && record->data && record->size)
        bytes = QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size));
    FreeImage_Unload(bitmap);
    return bytes;
}

// Bytes that Little CMS can't open are passed over like a grey profile on RGB pixels: the tags
// decide (here: none, so sRGB), and no saved file carries the bad bytes.
TEST_F(hostile_files, an_embedded_profile_little_cms_cannot_read_is_dropped)
{
    const QString png = zo_test::write_pattern_png(dir.path(), QStringLiteral("p.png"), 4, 3);
    const QByteArray junk(300, 'x');
    {
        const QByteArray name = QFile::encodeName(png);
        FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, name.constData(), 0);
        ASSERT_NE(bitmap, nullptr);
        FreeImage_CreateICCProfile(bitmap, const_cast<char*>(junk.constData()), junk.size());
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, bitmap, QFile::encodeName(path("junk.tif")).constData(), 0));
        FreeImage_Unload(bitmap);
    }
    ASSERT_EQ(profile_in_file(path("junk.tif")), junk);

    zo_test::load_warning_capture warnings;
    zo_test::stdout_capture out;
    zo_test::image_stderr_capture errors;
    const zo::image_freeimage image(path("junk.tif"), exif_tag_map());
    ASSERT_EQ(image.bytes_per_pixel(), 4);
    EXPECT_EQ(zo::icc_profile_description(image.icc_profile), QStringLiteral("sRGB built-in"));
    EXPECT_NE(out.text().find(" has no usable embedded ICC profile. Trying EXIF... EXIF profile detection failed"),
              std::string::npos) << out.text();
    ASSERT_EQ(warnings.warnings().size(), 1) << warnings.text();
    EXPECT_TRUE(warnings.warnings()[0].contains(QStringLiteral("300 bytes are not a profile"))) << warnings.text();
    const QByteArray srgb = attached_profile(image);
    EXPECT_NE(srgb, junk);
    EXPECT_NE(image.forward_transform(), nullptr);

    for (const char* name : {"saved.jpg", "saved.tif", "saved.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(image.save(path(name), -1, 1, QString()));
        const QByteArray saved = profile_in_file(path(name));
        EXPECT_TRUE(saved.isEmpty() || saved == srgb);
    }
}

// Linux names may begin or end with blanks or a line feed: each name loads its own file, in
// every store, and a name whose file does not exist fails although a trimmed one would exist.
TEST_F(hostile_files, names_with_blanks_load_their_own_file)
{
    const QRgb plain = qRgb(200, 30, 40);
    const QRgb blank = qRgb(10, 220, 90);
    const auto write_colour = [this](const QString& name, QRgb colour) {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path(name), "PNG"));
    };
    // The store's first pixel, or 0 when it holds none.
    const auto first_pixel = [](const QString& file, int store) -> QRgb {
        switch (store) {
        case 0: {
            zo_test::stdout_capture out;
            const zo::image_freeimage image(file, exif_tag_map());
            return image.bytes_per_pixel() == 4 ? image.get(0, 0).argb() : 0;
        }
        case 1: {
            const zo::image_simple<3, unsigned char> image(file, false, exif_tag_map());
            const auto* p = static_cast<const unsigned char*>(image.data);
            return image.count ? qRgb(p[0], p[1], p[2]) : 0;
        }
        case 2: {
            const zo::image_simple<4, unsigned char> image(file, false, exif_tag_map());
            const auto* p = static_cast<const unsigned char*>(image.data);
            return image.count ? qRgb(p[2], p[1], p[0]) : 0;
        }
        default: {
            zo::image_unified<zo::image_crossbreed> image;
            return image.load(file, true, false, false) ? image.pixel(0, 0) : 0;
        }
        }
    };
    const char* store_names[] = {"FreeImage", "three-byte", "four-byte", "crossbreed"};
    for (const QString& trimmed : {QStringLiteral("trail.png"), QStringLiteral("lead.png"), QStringLiteral("line.png")}) {
        const QString odd = trimmed == QLatin1String("trail.png") ? trimmed + " "
            : trimmed == QLatin1String("lead.png")                ? " " + trimmed
                                                                   : trimmed + "\n";
        write_colour(trimmed, plain);
        write_colour(odd, blank);
        for (int store = 0; store < 4; ++store) {
            SCOPED_TRACE(trimmed.toStdString() + " in the " + store_names[store] + " store");
            EXPECT_EQ(first_pixel(path(trimmed), store), plain);
            EXPECT_EQ(first_pixel(path(odd), store), blank);
            EXPECT_EQ(first_pixel(path(trimmed + "  "), store), 0u);
        }
    }
}

// --- libtiff's lines -------------------------------------------------------------------------

// Collects what the process writes to file descriptor 2 while it lives, beside std::cerr: libtiff
// wrote there directly before its messages were routed.
class descriptor_2_capture {
public:
    descriptor_2_capture()
        : file_(std::tmpfile())
        , saved_(dup(2))
    {
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    ~descriptor_2_capture()
    {
        restore();
        std::fclose(file_);
    }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            out.append(buffer, n);
        return out;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_;
    int saved_;
};

TEST_F(hostile_files, tiff_loads_print_no_libtiff_lines)
{
    const QString pattern = zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern.png"), 6, 4);
    // ImageMagick's TIFF with EXIF data, and one the program saved itself.
    const QString magick_tiff = zo_test::magick(pattern, {"-set", "exif:DateTimeOriginal", "2024:01:02 03:04:05"}, path("magick.tif"));
    {
        zo_test::stdout_capture out;
        const zo::image_freeimage image(pattern, exif_tag_map());
        ASSERT_TRUE(image.save(path("own.tif"), -1, 1, QString()));
    }
    for (const QString& file : {magick_tiff, path("own.tif")}) {
        SCOPED_TRACE(file.toStdString());
        descriptor_2_capture descriptor;
        zo_test::image_stderr_capture errors;
        zo_test::stdout_capture out;
        const zo::image_freeimage image(file, exif_tag_map());
        EXPECT_EQ(image.width(), 6);
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(descriptor.text(), "");
    }
}

} // namespace
