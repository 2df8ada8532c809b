#include "zo/admission/pixel_data_bound.h"
#include "zo/admission/refusal.h"

#include "zo/admission/pixel_data_bound_p.h"
#include "zo/admission/png_chunks.h"
#include "zo/admission/saturating.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zo {

namespace pixel_bound {

void warn_short(const char* function, const QString& name, const char* what, std::uint64_t width, std::uint64_t height,
                std::uint64_t bits, std::uint64_t needed, qint64 held)
{
    refuse(function, name,
           QString("its %1 claims %2 x %3 pixels of %4 bits, %5 bytes of rows, and the file holds %6 bytes after its header")
               .arg(QString::fromLatin1(what))
               .arg(width)
               .arg(height)
               .arg(bits)
               .arg(needed)
               .arg(std::max<qint64>(0, held)));
}

bool holds(fields& in, const QString& name, const char* function, const char* what, std::uint64_t width,
           std::uint64_t height, std::uint64_t bits, std::uint64_t needed, qint64 start)
{
    if (needed <= in.after(start))
        return true;
    warn_short(function, name, what, width, height, bits, needed, in.size - start);
    return false;
}

} // namespace pixel_bound

namespace {

using pixel_bound::fields;
using pixel_bound::holds;
using pixel_bound::warn_short;

// The bytes of `rows` rows of `width` pixels of `bits` each, padded to 4 bytes as bitmaps are,
// but the last row's padding, which a writer may leave out.
std::uint64_t bitmap_row_bytes(std::uint64_t width, std::uint64_t rows, std::uint64_t bits)
{
    if (width == 0 || rows == 0)
        return 0;
    const std::uint64_t pitch = (width * bits + 31) / 32 * 4;
    return (rows - 1) * pitch + (width * bits + 7) / 8;
}

bool is_bitmap_depth(std::uint64_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A Windows or OS/2 bitmap: the rows of an uncompressed one (or one of colour masks) start at
// the offset the file header gives, or right after the headers where a reader ignores it.
bool bmp_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t magic, pixels_at, header_size, width, height, bits, compression = 0;
    if (!in.le(0, 2, magic) || magic != 0x4D42 || !in.le(10, 4, pixels_at) || !in.le(14, 4, header_size))
        return true;
    if (header_size == 12) {
        if (!in.le(18, 2, width) || !in.le(20, 2, height) || !in.le(24, 2, bits))
            return true;
    } else if (header_size >= 40) {
        if (!in.le(18, 4, width) || !in.le(22, 4, height) || !in.le(28, 2, bits) || !in.le(30, 4, compression))
            return true;
        width = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(width))));
        height = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(height))));
        // Plain rows, or rows of colour masks (which OS/2's 64-byte header gives to Huffman codes).
        if (!(compression == 0 || (compression == 3 && header_size != 64)))
            return true;
    } else {
        return true;
    }
    if (!is_bitmap_depth(bits))
        return true;
    const std::uint64_t needed = bitmap_row_bytes(width, height, bits);
    const qint64 start = static_cast<qint64>(std::min<std::uint64_t>(pixels_at, 14 + header_size));
    if (needed <= static_cast<std::uint64_t>(std::max<qint64>(0, in.size - start)))
        return true;
    warn_short(function, name, "BMP header", width, height, bits, needed, in.size - start);
    return false;
}

// The first icon of an icon or cursor file: a PNG, bounded as a PNG, or a bitmap header of twice
// the icon's height (its colour rows and its mask) whose colour rows follow the header.
bool icon_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t reserved, type, count, offset;
    if (!in.le(0, 2, reserved) || reserved != 0 || !in.le(2, 2, type) || (type != 1 && type != 2) || !in.le(4, 2, count)
        || count == 0 || !in.le(6 + 12, 4, offset) || static_cast<qint64>(offset) >= in.size)
        return true;
    const qint64 start = static_cast<qint64>(offset);
    char signature[8];
    if (!in.source.seek(start) || in.source.read(signature, 8) != 8)
        return true;
    if (QByteArray(signature, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
        QIODevice& source = in.source;
        return png_chunks_within_data(
            [&source, start](std::uint64_t at, unsigned char* out) {
                return source.seek(start + static_cast<qint64>(at)) && source.read(reinterpret_cast<char*>(out), 8) == 8;
            },
            static_cast<std::uint64_t>(in.size - start), name);
    }
    std::uint64_t header_size, width, height, bits, compression;
    if (!in.le(start, 4, header_size) || header_size < 40 || !in.le(start + 4, 4, width) || !in.le(start + 8, 4, height)
        || !in.le(start + 14, 2, bits) || !in.le(start + 16, 4, compression) || compression != 0 || !is_bitmap_depth(bits))
        return true;
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    if (w <= 0 || h <= 0)
        return true;
    const std::uint64_t rows = static_cast<std::uint64_t>(h / 2);
    const std::uint64_t needed = bitmap_row_bytes(static_cast<std::uint64_t>(w), rows, bits);
    const qint64 held = in.size - start - 40;
    if (needed <= static_cast<std::uint64_t>(std::max<qint64>(0, held)))
        return true;
    warn_short(function, name, "first icon", static_cast<std::uint64_t>(w), rows, bits, needed, held);
    return false;
}

// Truevision TGA: plain rows, or runs of at most 128 pixels, each of a count byte and a pixel.
bool tga_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t id_length, type, width, height, bits;
    if (!in.le(0, 1, id_length) || !in.le(2, 1, type) || !in.le(12, 2, width) || !in.le(14, 2, height) || !in.le(16, 1, bits)
        || bits == 0 || bits > 32)
        return true;
    const std::uint64_t pixel_bytes = (bits + 7) / 8, pixels = width * height;
    std::uint64_t needed;
    if (type == 1 || type == 2 || type == 3)
        needed = pixels * pixel_bytes;
    else if (type == 9 || type == 10 || type == 11)
        needed = (pixels + 127) / 128 * (1 + pixel_bytes);
    else
        return true;
    return holds(in, name, function, "TGA header", width, height, bits, needed, 18 + static_cast<qint64>(id_length));
}

// A Netpbm header as one reader reads it: the pixels it claims, how its rows store them, and
// where they begin.
struct netpbm_claim {
    bool read = false; // false where the reader refuses the header
    int kind = 0;      // the magic's digit 1 to 6, or 0 for a float map
    std::uint64_t width = 0, height = 0;
    std::uint64_t channels = 1;
    std::uint64_t sample_bytes = 1; // of binary rows
    qint64 rows_at = 0;
};

bool is_blank(std::uint64_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// FreeImage's reader of a number: whatever is not a digit before it is skipped, a comment from "#"
// to the end of its line included; its digits are summed into an int, which wraps at 2^32 (P6
// 4294987296 4294987296 is 20000 x 20000), and the character after them is read too, so that a
// "#" right after a number starts no comment and the digits after it are read. False where the
// file ends first, which the reader refuses.
bool freeimage_netpbm_number(fields& in, qint64& at, std::int32_t& value)
{
    std::uint64_t c;
    for (;;) {
        if (!in.byte(at++, c))
            return false;
        if (c == '#') {
            do {
                if (!in.byte(at++, c))
                    return false;
            } while (c != '\n');
        } else if (c >= '0' && c <= '9') {
            break;
        }
    }
    std::uint32_t sum = 0;
    for (;;) {
        sum = sum * 10 + static_cast<std::uint32_t>(c - '0');
        if (!in.byte(at++, c))
            return false;
        if (c < '0' || c > '9')
            break;
    }
    value = static_cast<std::int32_t>(sum);
    return true;
}

// Netpbm as FreeImage reads it: the magic ("P1" to "P6"), width, height and (but for bitmaps) the
// largest value, from 1 to 65535, as numbers that must not be negative; the rows follow the
// character after the last. Float maps ("PF" colour, "Pf" grey) give a width and a height above 0,
// then a line of at most 256 characters that must begin with the scale, a decimal number; their
// rows follow that line.
netpbm_claim freeimage_netpbm_claim(fields& in)
{
    netpbm_claim claim;
    const QByteArray head = in.head(2);
    if (head.size() < 2 || head[0] != 'P')
        return claim;
    const bool float_map = head[1] == 'F' || head[1] == 'f';
    if (!float_map && (head[1] < '1' || head[1] > '6'))
        return claim;
    claim.kind = float_map ? 0 : head[1] - '0';
    qint64 at = 2;
    std::int32_t width, height, largest = 1;
    if (!freeimage_netpbm_number(in, at, width) || !freeimage_netpbm_number(in, at, height) || width < 0 || height < 0)
        return claim;
    if (float_map) {
        char line[257] = {};
        for (int i = 0;; ++i) {
            std::uint64_t c;
            if (i == 256 || !in.byte(at++, c))
                return claim;
            line[i] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        // Scanned as the reader scans it, in the locale of the same process.
        float scale;
        if (width == 0 || height == 0 || std::sscanf(line, "%f", &scale) != 1)
            return claim;
        claim.channels = head[1] == 'F' ? 3 : 1;
        claim.sample_bytes = 4;
    } else {
        if (claim.kind != 1 && claim.kind != 4
            && (!freeimage_netpbm_number(in, at, largest) || largest <= 0 || largest > 65535))
            return claim;
        claim.channels = claim.kind == 3 || claim.kind == 6 ? 3 : 1;
        claim.sample_bytes = largest > 255 ? 2 : 1;
    }
    claim.read = true;
    claim.width = static_cast<std::uint64_t>(width);
    claim.height = static_cast<std::uint64_t>(height);
    claim.rows_at = at;
    return claim;
}

// Qt's reader of a number: blanks, and comments through the end of their line, are skipped before
// it, and anything else fails it; the character after its digits is read too, and a comment that
// begins there is skipped. A number beyond an int fails.
bool qt_netpbm_number(fields& in, qint64& at, std::uint64_t& value)
{
    const auto skip_line = [&in, &at] {
        std::uint64_t c;
        while (in.byte(at++, c) && c != '\n') {
        }
    };
    bool digits = false;
    value = 0;
    for (std::uint64_t c; in.byte(at, c);) {
        ++at;
        const bool digit = c >= '0' && c <= '9';
        if (digits && !digit) {
            if (c == '#')
                skip_line();
            break;
        }
        if (digit) {
            value = value * 10 + (c - '0');
            if (value > 0x7FFFFFFF)
                return false;
            digits = true;
        } else if (c == '#') {
            skip_line();
        } else if (!is_blank(c)) {
            return false;
        }
    }
    return digits;
}

// Netpbm as Qt reads it (no float maps): the magic and a blank, then width and height from 1 to
// 32767 and (but for bitmaps) the largest value from 1 to 65535; the rows follow.
netpbm_claim qt_netpbm_claim(fields& in)
{
    netpbm_claim claim;
    const QByteArray head = in.head(3);
    if (head.size() < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '6'
        || !is_blank(static_cast<unsigned char>(head[2])))
        return claim;
    claim.kind = head[1] - '0';
    qint64 at = 3;
    std::uint64_t width, height, largest = 1;
    if (!qt_netpbm_number(in, at, width) || !qt_netpbm_number(in, at, height)
        || (claim.kind != 1 && claim.kind != 4 && !qt_netpbm_number(in, at, largest)))
        return claim;
    if (width == 0 || width > 32767 || height == 0 || height > 32767 || largest == 0 || largest > 65535)
        return claim;
    claim.read = true;
    claim.width = width;
    claim.height = height;
    claim.channels = claim.kind == 3 || claim.kind == 6 ? 3 : 1;
    claim.sample_bytes = largest > 255 ? 2 : 1;
    claim.rows_at = at;
    return claim;
}

// Netpbm: binary rows in full (bitmaps a bit a pixel, each row whole bytes), text rows at least a
// character a sample, float maps 4 bytes a sample. The two readers of these files read their
// headers apart (Qt's skips a comment right after a number, FreeImage's reads digits in it; Qt's
// refuses what FreeImage's wraps), and either may be handed a file named by the other's name, so
// the rows must hold the claim as each reads it.
bool pnm_rows_within_data(fields& in, const QString& name, const char* function)
{
    const std::pair<netpbm_claim, const char*> readings[] = {{freeimage_netpbm_claim(in), "Netpbm header"},
                                                            {qt_netpbm_claim(in), "Netpbm header as Qt reads it"}};
    for (const auto& [claim, what] : readings) {
        if (!claim.read)
            continue;
        const std::uint64_t samples = saturating::times(saturating::times(claim.width, claim.height), claim.channels);
        std::uint64_t needed;
        if (claim.kind == 4)
            needed = saturating::times(saturating::ceil_div(claim.width, 8), claim.height);
        else if (claim.kind >= 1 && claim.kind <= 3)
            needed = samples;
        else
            needed = saturating::times(samples, claim.sample_bytes);
        const std::uint64_t bits = claim.kind == 1 || claim.kind == 4 ? 1 : 8 * claim.channels * claim.sample_bytes;
        if (!holds(in, name, function, what, claim.width, claim.height, bits, needed, claim.rows_at))
            return false;
    }
    return true;
}

// DirectDraw surfaces: the first image follows the 128-byte header, in blocks of 4 x 4 pixels of
// 8 bytes (DXT1) or 16 bytes (DXT3, DXT5), or as plain rows of the pixel format's bits. Other
// kinds (further codes, the DX10 header) are left to the decoder, which reads none of them.
bool dds_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t magic, height = 0, width = 0, format_flags, four_cc, bits = 0;
    if (!in.be(0, 4, magic) || magic != 0x44445320u)
        return true;
    if (in.size < 128) {
        // Cut inside its header: no pixel of it is in the file, whatever the decoders make of
        // the rest of the header.
        in.le(12, 4, height), in.le(16, 4, width);
        warn_short(function, name, "DDS header", width, height, bits, 1, 0);
        return false;
    }
    if (!in.le(12, 4, height) || !in.le(16, 4, width) || !in.le(80, 4, format_flags) || !in.le(84, 4, four_cc)
        || !in.le(88, 4, bits))
        return true;
    // FreeImage reads plain rows where the flags say so, whatever else they say; rows of no bits
    // hold no pixel.
    std::uint64_t needed;
    if (format_flags & 0x40) {
        // A depth FreeImage does not know becomes rows of a byte a pixel.
        const std::uint64_t pixel_bytes = bits == 16 || bits == 24 || bits == 32 ? bits / 8 : 1;
        needed = bits == 0 ? 1 : width * height * pixel_bytes;
    } else if (format_flags & 0x4) {
        const std::uint64_t blocks = (width + 3) / 4 * ((height + 3) / 4);
        if (four_cc == 0x31545844u) // "DXT1"
            needed = blocks * 8;
        else if (four_cc == 0x33545844u || four_cc == 0x35545844u) // "DXT3", "DXT5"
            needed = blocks * 16;
        else
            return true;
        bits = 4;
    } else {
        return true;
    }
    if (bits == 0) {
        warn_short(function, name, "DDS header", width, height, bits, needed, 0);
        return false;
    }
    return holds(in, name, function, "DDS header", width, height, bits, needed, 128);
}

// Wireless bitmaps of type 0: a row of whole bytes per line of pixels.
bool wbmp_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t type, fixed;
    if (!in.le(0, 1, type) || type != 0 || !in.le(1, 1, fixed) || (fixed & 0x80))
        return true;
    qint64 at = 2;
    std::uint64_t size[2] = {};
    for (std::uint64_t& v : size) {
        for (int i = 0;; ++i) {
            std::uint64_t b;
            if (i == 5 || !in.le(at++, 1, b))
                return true;
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
    }
    return holds(in, name, function, "WBMP header", size[0], size[1], 1, (size[0] + 7) / 8 * size[1], at);
}

// The fewest bytes that unpack to `bytes` bytes at a run-length coding whose longest run is
// `longest` bytes in a code of `run_cost` bytes, where a literal byte costs one: the remainder
// short of a whole run is the cheaper of its bytes one by one and one run.
std::uint64_t least_run_length_bytes(std::uint64_t bytes, std::uint64_t longest, std::uint64_t run_cost)
{
    return bytes / longest * run_cost + std::min(bytes % longest, run_cost);
}

// Sun rasters: rows padded to 16 bits, plain, or as one stream of run-length codes across the
// rows: a byte but 0x80 stands for itself, and 0x80 n v for n + 1 bytes v (up to 256 in three).
// FreeImage's reader counts rows and columns in 16 bits: past 65535 its count never reaches the
// size, and it writes on past its image.
bool ras_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t magic, width, height, depth, type, map_length;
    if (!in.be(0, 4, magic) || magic != 0x59A66A95 || !in.be(4, 4, width) || !in.be(8, 4, height) || !in.be(12, 4, depth)
        || !in.be(20, 4, type) || !in.be(28, 4, map_length) || depth == 0 || depth > 32)
        return true;
    if (width > 0xFFFF || height > 0xFFFF) {
        return refuse(function, name,
                      QString("its Sun raster header claims %1 x %2 pixels, more than the 65535 columns and rows its "
                              "reader counts")
                          .arg(width)
                          .arg(height));
    }
    const std::uint64_t rows = (width * depth + 15) / 16 * 2 * height;
    std::uint64_t needed;
    if (type == 0 || type == 1 || type == 3)
        needed = rows;
    else if (type == 2)
        needed = least_run_length_bytes(rows, 256, 3);
    else
        return true;
    return holds(in, name, function, "Sun raster header", width, height, depth, needed, 32 + static_cast<qint64>(map_length));
}

// ZSoft PCX: each line holds every plane's bytes, and a plane at least the width's bits: FreeImage
// reads only bytes-per-line bytes a plane, so a smaller field would leave the claimed rows unread,
// not the image smaller. Run-length lines are coded each on its own: a byte below 0xC0 stands for
// itself, a count byte and a value for a run of up to 63 bytes, or 256 where FreeImage reads a
// count of 0.
bool pcx_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t maker, encoding, bits, x0, y0, x1, y1, planes, line;
    if (!in.le(0, 1, maker) || maker != 10 || !in.le(2, 1, encoding) || !in.le(3, 1, bits) || !in.le(4, 2, x0)
        || !in.le(6, 2, y0) || !in.le(8, 2, x1) || !in.le(10, 2, y1) || !in.le(65, 1, planes) || !in.le(66, 2, line)
        || x1 < x0 || y1 < y0 || encoding > 1)
        return true;
    const std::uint64_t width = x1 - x0 + 1, height = y1 - y0 + 1;
    const std::uint64_t line_bytes = std::max(line, (width * bits + 7) / 8) * planes;
    const std::uint64_t needed = height * (encoding == 1 ? least_run_length_bytes(line_bytes, 256, 2) : line_bytes);
    return holds(in, name, function, "PCX header", width, height, bits * planes, needed, 128);
}

// SGI images: every row of every channel plain, or run-length coded and found through two tables
// of a 4-byte offset and length per row. FreeImage's reader seeks to each row's offset, ignores
// the lengths and reads codes until the row is full, passing over counts of 0: a code of a count
// and a value (bytes, or 2-byte words for 16-bit samples) stands for at most 127 samples, so each
// row needs 2 (or 4) bytes per 127 pixels from its offset on, within the file. Rows may share
// their codes (a writer stores a row like another once): a row decoded again reads the same
// bytes, so each offset is held to one row's codes, not the rows to the sum of theirs.
bool sgi_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t magic, storage, sample_bytes, dimension, width, height, channels;
    if (!in.be(0, 2, magic) || magic != 474 || !in.be(2, 1, storage) || !in.be(3, 1, sample_bytes) || !in.be(4, 2, dimension)
        || !in.be(6, 2, width) || !in.be(8, 2, height) || !in.be(10, 2, channels) || storage > 1 || sample_bytes < 1
        || sample_bytes > 2 || dimension < 1 || dimension > 3)
        return true;
    if (dimension == 1)
        height = 1;
    if (dimension < 3)
        channels = 1;
    const std::uint64_t rows = height * channels, bits = 8 * sample_bytes * channels;
    if (storage == 0)
        return holds(in, name, function, "SGI header", width, height, bits, width * rows * sample_bytes, 512);
    const std::uint64_t row_codes = (width + 126) / 127 * 2 * sample_bytes;
    if (!holds(in, name, function, "SGI header", width, height, bits, rows * 8 + row_codes, 512))
        return false;
    // The offset table, a block at a time.
    constexpr std::uint64_t block_rows = 16384;
    unsigned char block[4 * block_rows];
    for (std::uint64_t first = 0; first < rows; first += block_rows) {
        const std::uint64_t n = std::min(block_rows, rows - first);
        if (!in.read(512 + static_cast<qint64>(4 * first), block, static_cast<qint64>(4 * n)))
            return true; // the file has shrunk
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t offset = std::uint64_t(block[4 * i]) << 24 | std::uint64_t(block[4 * i + 1]) << 16
                | std::uint64_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
            if (offset + row_codes > static_cast<std::uint64_t>(in.size)) {
                return refuse(function, name,
                              QString("its SGI header claims %1 x %2 pixels in run-length rows of at least %3 bytes, "
                                      "and row %4 begins at byte %5 of %6")
                                  .arg(width)
                                  .arg(height)
                                  .arg(row_codes)
                                  .arg(first + i)
                                  .arg(offset)
                                  .arg(in.size));
            }
        }
    }
    return true;
}

// A PNG, alone or as an icon's image, unpacks at most 1032 bytes from one at deflate's best.
bool png_rows_within_data(fields& in, const QString& name, const char*)
{
    return png_chunks_within_data(in.source, name);
}

// Every format a decoder is handed, as FreeImage (lower-cased) and Qt's readers name it, with the
// fewest bytes its claimed pixels can come from at the format's best coding, or why no bound is
// needed. The check refuses a file that holds fewer before the decoder allocates the claimed image.
struct format_bound {
    const char* names; // separated by blanks
    pixel_bound::check check;
    const char* least_bytes;
};

const format_bound format_bounds[] = {
    {"bmp", &bmp_rows_within_data,
     "uncompressed and bit-field rows in full (the last row's padding may be missing); run-length rows: none, "
     "one end-of-bitmap code (2 bytes) may end an image of any size, the rest left blank, so only the size rule "
     "bounds them"},
    {"ico cur", &icon_rows_within_data,
     "the first icon's colour rows in full, or its PNG at deflate's best (1032:1)"},
    {"png", &png_rows_within_data, "the image data at deflate's best (1032:1) with every row's filter byte"},
    {"tga targa", &tga_rows_within_data, "plain pixels in full; run-length: a count byte and a pixel per 128 pixels"},
    {"pbm pbmraw pgm pgmraw ppm ppmraw pnm pfm", &pnm_rows_within_data,
     "binary rows in full; text: a character a sample; float maps: 4 bytes a sample; the header read as FreeImage "
     "reads it (numbers wrap at 2^32, digits in a comment after a number count) and as Qt reads it"},
    {"wbmp", &wbmp_rows_within_data, "its rows of whole bytes in full"},
    {"ras", &ras_rows_within_data,
     "plain rows in full; run-length: 3 bytes per 256 bytes of rows, and a remainder of r bytes min(3, r); "
     "more than 65535 rows or columns refused (FreeImage's reader counts them in 16 bits)"},
    {"pcx", &pcx_rows_within_data,
     "every plane at least the width's bits a line, plain lines in full; run-length lines: 2 bytes per 256 bytes "
     "(63 by the format, 256 from FreeImage's count of 0), and a remainder of r bytes min(2, r)"},
    {"sgi rgb rgba bw", &sgi_rows_within_data,
     "plain rows in full; run-length: the two row tables, and from each row's offset 2 bytes (4 for 16-bit "
     "samples) per 127 pixels within the file (rows may share their codes, each decoded from the same bytes)"},
    {"dds", &dds_rows_within_data, "DXT1 8 and DXT3/DXT5 16 bytes per block of 4 x 4 pixels; plain rows in full"},
    {"exr", nullptr,
     "the header walk holds every chunk the offset tables point at within the file, each its entry's own (of the "
     "entry's part, row or tile, as OpenEXR checks before decoding it, so entries never share a chunk), and each "
     "scan-line chunk at its compression's best (zo/admission/image_header_size.h)"},
    {"cut", nullptr, "the header walk follows every run of every row (zo/admission/image_header_size.h)"},
    {"xbm", nullptr, "the header walk reads every value the size needs (zo/admission/image_header_size.h)"},
    {"pict", nullptr, "the header walk unpacks every row as the decoder does (zo/admission/image_header_size.h)"},
    {"iff lbm", &pixel_bound::iff_rows_within_data,
     "the BODY's bytes for every BMHD's rows: plain rows in full, ByteRun1 2 bytes per 128 bytes of each row; a "
     "chunk walk that leaves the file or leads back before its BODY is refused, as FreeImage's never ends"},
    {"xpm", &pixel_bound::xpm_rows_within_data,
     "after the values string, a quoted string of at least the characters of a pixel for each colour and of "
     "width x characters-per-pixel characters for each row"},
    {"hdr", &pixel_bound::hdr_rows_within_data,
     "a 4-byte mark and each of 4 channels at 2 bytes per 127 pixels a scan line (8 to 32767 pixels wide), "
     "else 4 bytes a pixel"},
    {"pcd", &pixel_bound::pcd_rows_within_data,
     "the base image, 768 x 512 pixels at 1.5 bytes a pixel, at its fixed offset 0x30000 (FreeImage reads no "
     "other size)"},
    {"koala", nullptr, "none: always 320 x 200 pixels"},
    {"g3", nullptr, "none: FreeImage reads no G3 fax here"},
    {"raw", nullptr,
     "camera raw files are identified and bounded in the raw decoder process (zo/io/raw_decoder.h), never here"},
    {"svg svgz", nullptr, "none: Qt's SVG reader draws its vector image into an image of the size rule's bound"},
    {"gif", &pixel_bound::gif_pixels_within_data,
     "the larger of the logical screen (which Qt's reader fills) and the first image at LZW's best: a 12-bit code "
     "stands for at most 4096 pixels, so 3 bytes per 8192 pixels after the first image's header"},
    {"mng", &pixel_bound::mng_pixels_within_data,
     "the first embedded PNG as any PNG (deflate's best, 1032:1); the frame of MHDR, which Qt's reader allocates and "
     "fills, at deflate's best of 1-bit rows; an embedded JNG: the size rule"},
    {"webp", &pixel_bound::webp_pixels_within_data,
     "lossy VP8: a bit per 16 x 16 macroblock (a key frame's prediction modes, of fixed probabilities, take 1.6 bits "
     "at their cheapest); lossless VP8L: none, a one-symbol code takes no bits and a one-colour image of any size "
     "fits in a few dozen bytes, so its size (at most 16384 x 16384) is the size rule's"},
    {"j2k jp2", nullptr,
     "none: empty packets code a one-colour image of any size in a tile-part of a few dozen bytes (a valid code-stream "
     "of 105 bytes decodes to 8000 x 8000); OpenJPEG refuses a code-stream without tile data before it allocates the "
     "image, and the size rule bounds the rest at 32 bits a sample (zo/admission/image_header_size.h)"},
    {"jpeg-xr", &pixel_bound::jxr_pixels_within_data,
     "refused before decoding, since this build's FreeImage decodes no JPEG XR image (zo/io/image_load.h); for "
     "one that does, a bit per 8 macroblocks of 16 x 16 pixels: jxrlib codes a one-colour image in 3 bits a "
     "macroblock at best, so the bound is generous by 24 times where the format's true least is not known"},
    {"icns", &pixel_bound::icns_pixels_within_data,
     "every PNG icon as any PNG (deflate's best, 1032:1); the other icons are at most 1024 x 1024 (the header walk's "
     "size rule); JPEG 2000 icons are not decoded (Qt has no JPEG 2000 reader here)"},
    // TIFF (pixel_bound_tiff.cpp): the first image, its directory read as libtiff reads it, its
    // rows (the luma alone for YCbCr) against the bytes of its strips or tiles.
    {"tiff tif", &pixel_bound::tiff_rows_within_data,
     "the bytes of the first image's strips or tiles, counted once where they share them and clipped to the file "
     "(the file's size for plain and old-style JPEG data, or where their sizes are missing or a single strip's is "
     "zero), hold its rows at the compression's best: uncompressed in full; "
     "PackBits 2 bytes per 128; Deflate 1032:1 (a 258-byte match in 2 bits); LZW 3641:1 (a code of at least 9 "
     "bits stands for at most 4096 bytes, a full table's longest string); JPEG one bit per 8 x 8 block "
     "(Huffman codes at least a DC and an end-of-block code per block), none when arithmetic-coded; CCITT one "
     "bit per row (the shortest code); NeXT a byte per row; ThunderScan and SGI log one byte per 128 pixels "
     "(a run byte codes at most 63, a run pair at most 129); Pixar log 2064:1 (Deflate over 2-byte codes of at "
     "most 4-byte samples); Zstandard 32768:1 (a 4-byte run block per 128 KiB); LZMA 16384:1 (about twice its "
     "best, a 273-byte match in 14 decisions of at least 0.022 bits); JBIG, WebP, LERC: none, their coders "
     "spend next to nothing on a plain image and the size rule holds them; a compression no decoder here reads: "
     "refused"},
    {"jpeg jpg", &pixel_bound::jpeg_rows_within_data,
     "Huffman-coded frames: a bit per 8 x 8 block of every component, each at its own sampling, from the first scan "
     "to the end of the file (a cut file loads grey while that much is there); arithmetic-coded frames: none, a "
     "valid flat image takes a few bytes for any size (4000 x 4000 grey in 3), so the size rule bounds them"},
    {"jng", &pixel_bound::jng_rows_within_data,
     "its JPEG stream's frame (JDAT chunks) as a JPEG file's, and JDAT chunks that hold no JPEG stream refused; an "
     "alpha channel in IDAT chunks at deflate's best (1032:1) for the JHDR size"},
    {"psd", &pixel_bound::psd_rows_within_data,
     "plain rows in full; PackBits: the table of row lengths (2 bytes a row of every channel, 4 in PSB) and "
     "2 bytes per 128 bytes of every row; thumbnails: a JPEG one as a JPEG file, its scan data within its resource "
     "(arithmetic-coded: the size rule), rows in full"},
};

const format_bound* bound_of(const QByteArray& format)
{
    for (const format_bound& row : format_bounds) {
        if (QByteArray(row.names).split(' ').contains(format))
            return &row;
    }
    return nullptr;
}

} // namespace

bool pixel_rows_within_data(QIODevice& source, const QByteArray& format, const QString& name, const char* function)
{
    const format_bound* row = bound_of(format);
    if (!row || !row->check)
        return true;
    fields in(source);
    const bool fits = row->check(in, name, function);
    source.seek(0);
    return fits;
}

const char* pixel_bound_rule(const QByteArray& format)
{
    const format_bound* row = bound_of(format);
    return row ? row->least_bytes : nullptr;
}

} // namespace zo
