#include "zo/admission/image_header_size.h"

#include "zo/admission/saturating.h"
#include "zo/core/bytes_at_p.h"

#include <QIODevice>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace zo {

namespace {

using claim = header_claim;

claim found(std::uint64_t width, std::uint64_t height, unsigned bits)
{
    claim c;
    c.result = claim::state::read;
    c.width = width;
    c.height = height;
    c.decoded_bits = bits;
    return c;
}

claim unreadable()
{
    claim c;
    c.result = claim::state::unreadable;
    return c;
}

// Screen and first image descriptor; extensions before the image are skipped block by block.
claim gif(bytes_at& in)
{
    char signature[6];
    std::uint64_t screen_w, screen_h, flags;
    if (!in.read(0, signature, 6) || std::memcmp(signature, "GIF", 3) != 0 || !in.le(6, 2, screen_w)
        || !in.le(8, 2, screen_h) || !in.le(10, 1, flags))
        return unreadable();
    qint64 at = 13 + ((flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0);
    for (;;) {
        std::uint64_t block;
        if (!in.le(at, 1, block))
            return unreadable();
        if (block == 0x2C) {
            std::uint64_t w, h;
            if (!in.le(at + 5, 2, w) || !in.le(at + 7, 2, h))
                return unreadable();
            return found(std::max(w, screen_w), std::max(h, screen_h), 8);
        }
        if (block != 0x21)
            return unreadable(); // the trailer, or no GIF block: no image
        at += 2;
        for (std::uint64_t length; in.le(at, 1, length) && length != 0;)
            at += 1 + static_cast<qint64>(length);
        if (at >= in.size())
            return unreadable();
        ++at;
    }
}

// Multi-byte integers of 7 bits each, the high bit saying more follow.
bool wbmp_integer(bytes_at& in, qint64& at, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 9; ++i) {
        std::uint64_t b;
        if (!in.le(at++, 1, b))
            return false;
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

claim wbmp(bytes_at& in)
{
    qint64 at = 0;
    std::uint64_t type, fixed, width, height;
    if (!wbmp_integer(in, at, type) || !in.le(at++, 1, fixed))
        return unreadable();
    if (fixed & 0x80) {
        // Extension headers: type 00 a multi-byte field, type 11 parameter/value pairs.
        for (std::uint64_t ext = 0x80; ext & 0x80;) {
            if (!in.le(at++, 1, ext))
                return unreadable();
            if ((ext & 0x60) == 0x00) {
                std::uint64_t ignored;
                if (!wbmp_integer(in, at, ignored))
                    return unreadable();
            } else if ((ext & 0x60) == 0x60) {
                at += ((ext & 0x70) >> 4) + (ext & 0x0F);
            }
        }
    }
    if (!wbmp_integer(in, at, width) || !wbmp_integer(in, at, height))
        return unreadable();
    return found(width, height, 1);
}

// FreeImage's XBM reader as it reads: the "#define <name> <decimal>" lines before the array
// declaration (the last "width" and "height" count), then the array's values one character at a
// time. It never checks for the end of the bytes, where it sees zeros and loops for ever, so the
// values are read here as it reads them and the file must hold every one the size needs.
claim xbm(bytes_at& in)
{
    constexpr int max_line = 512; // the reader's line buffer; a line that fills it is refused
    qint64 at = 0;
    std::uint64_t c = 0;
    const auto next = [&in, &at, &c] { return in.byte(at++, c); };
    int width = -1, height = -1, version = 0;
    while (version == 0) {
        char line[max_line];
        int length = 0;
        while (length < max_line - 1 && next()) {
            line[length++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        if (length == 0)
            return unreadable(); // the end, and no declaration
        line[length] = '\0';
        if (std::strlen(line) == max_line - 1)
            return unreadable();
        // The reader's own scans, so that odd lines mean the same here.
        char name[max_line];
        int value = 0;
        if (std::sscanf(line, "#define %s %d", name, &value) == 2) {
            const char* suffix = std::strrchr(name, '_');
            suffix = suffix ? suffix + 1 : name;
            if (std::strcmp(suffix, "width") == 0)
                width = value;
            else if (std::strcmp(suffix, "height") == 0)
                height = value;
            continue;
        }
        if (std::sscanf(line, "static short %s = {", name) == 1)
            version = 10;
        else if (std::sscanf(line, "static char %s = {", name) == 1 || std::sscanf(line, "static unsigned char %s = {", name) == 1)
            version = 11;
    }
    // The reader's raster: whole bytes per row, version 10 (16-bit words) padding some rows.
    if (width <= 0 || height <= 0 || width > 0x7FFFFFF0)
        return unreadable();
    const int padding = version == 10 && width % 16 >= 1 && width % 16 <= 8 ? 1 : 0;
    const std::uint64_t raster_length = std::uint64_t((width + 7) / 8 + padding) * std::uint64_t(height);
    // Each value takes at least one character: a raster larger than the rest of the bytes can't
    // be there, and is refused before it is walked.
    if (raster_length > 0x7FFFFFFF || static_cast<qint64>(raster_length) > in.size() - at)
        return unreadable();
    const auto hex = [](std::uint64_t ch) -> int {
        if (ch >= '0' && ch <= '9')
            return int(ch - '0');
        if (ch >= 'a' && ch <= 'f')
            return int(ch - 'a' + 10);
        if (ch >= 'A' && ch <= 'F')
            return int(ch - 'A' + 10);
        return 256;
    };
    if (version == 10) {
        // "0x" and four hex digits per word.
        for (std::uint64_t bytes = 0; bytes < raster_length; bytes += 2) {
            do {
                if (!next())
                    return unreadable();
            } while (c != 'x');
            for (int digit_pair = 0; digit_pair < 2; ++digit_pair) {
                std::uint64_t high, low;
                if (!in.byte(at++, high) || !in.byte(at++, low) || (hex(high) << 4) + hex(low) >= 256)
                    return unreadable();
            }
        }
    } else {
        // A run of hex digits, in which "x" is skipped while the value is still 0 ("0x0x54" is
        // one value), ended by any other character, the zeros past the end included. The search
        // for a value's first digit is what never ends.
        for (std::uint64_t bytes = 0; bytes < raster_length; ++bytes) {
            int value;
            do {
                if (!next())
                    return unreadable();
                value = hex(c);
            } while (value == 256);
            for (;;) {
                if (!next())
                    break;
                const int digit = hex(c);
                if (digit != 256) {
                    value = value << 4 | digit;
                    if (value >= 256)
                        return unreadable();
                } else if (c == 'x' || c == 'X') {
                    if (value != 0)
                        return unreadable();
                } else {
                    break;
                }
            }
        }
    }
    return found(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1);
}

// A Dr. Halo CUT file: an 8-byte header of width, height and 4 bytes not used, then runs of one row after another
// from the top, each row ended by a count of 0 and two bytes. FreeImage's reader moves down a row
// at each 0 without looking where it is: more rows than the height write before its bitmap. The
// runs are walked as it walks them; a run past the last row, or past a row's width (which the
// reader refuses), is unreadable.
claim cut(bytes_at& in)
{
    std::uint64_t width, height;
    if (in.size() < 8 || !in.le(0, 2, width) || !in.le(2, 2, height) || width == 0 || height == 0)
        return unreadable();
    std::uint64_t row = 0, x = 0, count = 0;
    qint64 at = 8;
    for (std::uint64_t done = 0; done < width * height;) {
        if (!in.byte(at++, count))
            return unreadable();
        if (count == 0) {
            ++row;
            x = 0;
            at += 2;
            continue;
        }
        const std::uint64_t n = count & 0x7F;
        at += (count & 0x80) ? 1 : static_cast<qint64>(n);
        if (row >= height || x + n > width || at > in.size())
            return unreadable();
        x += n;
        done += n;
    }
    return found(width, height, 8);
}

claim sgi(bytes_at& in)
{
    std::uint64_t magic, bpc, width, height, channels;
    // More than four channels make no picture, but the decoder would allocate a run-length
    // table for each row of each of them first.
    if (!in.be(0, 2, magic) || magic != 474 || !in.be(3, 1, bpc) || !in.be(6, 2, width) || !in.be(8, 2, height)
        || !in.be(10, 2, channels) || channels > 4)
        return unreadable();
    return found(width, height, static_cast<unsigned>(8 * std::max<std::uint64_t>(bpc, 1) * std::max<std::uint64_t>(channels, 1)));
}

claim dds(bytes_at& in)
{
    char magic[4];
    std::uint64_t height, width;
    if (!in.read(0, magic, 4) || std::memcmp(magic, "DDS ", 4) != 0 || !in.le(12, 4, height) || !in.le(16, 4, width))
        return unreadable();
    return found(width, height, 32);
}

// The BMHD chunks of an IFF "FORM" before its BODY: FreeImage allocates the image of each.
claim iff(bytes_at& in)
{
    char form[4];
    if (!in.read(0, form, 4) || std::memcmp(form, "FORM", 4) != 0)
        return unreadable();
    claim largest = unreadable();
    for (qint64 at = 12; at + 8 <= in.size();) {
        char id[4];
        std::uint64_t length;
        if (!in.read(at, id, 4) || !in.be(at + 4, 4, length) || std::memcmp(id, "BODY", 4) == 0)
            break;
        if (std::memcmp(id, "BMHD", 4) == 0) {
            std::uint64_t width, height, planes;
            if (!in.be(at + 8, 2, width) || !in.be(at + 10, 2, height) || !in.be(at + 16, 1, planes))
                break;
            const unsigned bits = planes <= 8 ? 8 : 32;
            if (largest.result != claim::state::read || width * height * bits > largest.width * largest.height * largest.decoded_bits)
                largest = found(width, height, bits);
        }
        at += 8 + static_cast<qint64>(length + (length & 1));
    }
    return largest;
}

// The frame of MHDR and the first embedded PNG (IHDR) or JNG (JHDR) image.
claim mng(bytes_at& in)
{
    static const unsigned char signature[8] = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8];
    if (!in.read(0, head, 8) || std::memcmp(head, signature, 8) != 0)
        return unreadable();
    std::uint64_t frame_w = 0, frame_h = 0;
    for (qint64 at = 8; at + 8 <= in.size();) {
        char id[4];
        std::uint64_t length, w, h;
        if (!in.be(at, 4, length) || !in.read(at + 4, id, 4))
            break;
        const bool is_frame = std::memcmp(id, "MHDR", 4) == 0;
        const bool is_image = std::memcmp(id, "IHDR", 4) == 0 || std::memcmp(id, "JHDR", 4) == 0;
        if ((is_frame || is_image) && (!in.be(at + 8, 4, w) || !in.be(at + 12, 4, h)))
            break;
        if (is_frame) {
            frame_w = w;
            frame_h = h;
        } else if (is_image) {
            return found(std::max(w, frame_w), std::max(h, frame_h), 64);
        } else if (std::memcmp(id, "MEND", 4) == 0) {
            break;
        }
        at += 12 + static_cast<qint64>(length);
    }
    return unreadable();
}

// OpenJPEG's structures for each tile of the grid, and for each component of a tile, in pixels
// of 4 bytes: measured with OpenJPEG 2.5 as FreeImage decodes through it, 4.4 KB a tile and 1.05
// KB a tile component, rounded up.
constexpr std::uint64_t j2k_tile_overhead_pixels = 1152;
constexpr std::uint64_t j2k_tile_component_overhead_pixels = 288;

// The SIZ segment after SOC: the image area and the number of components, each of which the
// decoder keeps as 32-bit samples, and the tile grid, for each tile and tile component of which
// the decoder allocates its structures up front: 255 x 255 tiles of one pixel take 0.5 GB.
claim j2k_codestream(bytes_at& in, qint64 at)
{
    std::uint64_t soc, siz, x, y, x0, y0, tile_w, tile_h, tile_x0, tile_y0, components;
    if (!in.be(at, 2, soc) || soc != 0xFF4F || !in.be(at + 2, 2, siz) || siz != 0xFF51 || !in.be(at + 8, 4, x)
        || !in.be(at + 12, 4, y) || !in.be(at + 16, 4, x0) || !in.be(at + 20, 4, y0) || !in.be(at + 24, 4, tile_w)
        || !in.be(at + 28, 4, tile_h) || !in.be(at + 32, 4, tile_x0) || !in.be(at + 36, 4, tile_y0)
        || !in.be(at + 40, 2, components) || x0 >= x || y0 >= y || components == 0 || tile_w == 0 || tile_h == 0
        || tile_x0 > x0 || tile_y0 > y0)
        return unreadable();
    claim c = found(x - x0, y - y0, static_cast<unsigned>(std::min<std::uint64_t>(components, 16384) * 32));
    const std::uint64_t tiles = saturating::times(saturating::ceil_div(x - tile_x0, tile_w),
                                                  saturating::ceil_div(y - tile_y0, tile_h));
    // One tile's are a few KB beside an image of any size: the file rule counts the others, so
    // that a one-tile image of 8192 x 8192 is held as any other format's.
    c.overhead_pixels = saturating::times(
        tiles - 1, saturating::plus(j2k_tile_overhead_pixels, saturating::times(j2k_tile_component_overhead_pixels, components)));
    return c;
}

// The boxes of a JP2 file: the image header in "jp2h" and the codestream in "jp2c".
claim jp2(bytes_at& in, qint64 start = 0, qint64 end = -1)
{
    if (end < 0)
        end = in.size();
    std::uint64_t header_w = 0, header_h = 0;
    for (qint64 at = start; at + 8 <= end;) {
        std::uint64_t length;
        char type[4];
        if (!in.be(at, 4, length) || !in.read(at + 4, type, 4))
            break;
        qint64 body = at + 8;
        if (length == 1) {
            if (!in.be(at + 8, 8, length))
                break;
            body += 8;
        }
        if (std::memcmp(type, "jp2h", 4) == 0) {
            at = body; // a super-box: its boxes follow
            continue;
        }
        if (std::memcmp(type, "ihdr", 4) == 0) {
            if (!in.be(body, 4, header_h) || !in.be(body + 4, 4, header_w))
                break;
        } else if (std::memcmp(type, "jp2c", 4) == 0) {
            claim c = j2k_codestream(in, body);
            if (c.result == claim::state::read) {
                c.width = std::max(c.width, header_w);
                c.height = std::max(c.height, header_h);
            }
            return c;
        }
        if (length == 0 || length < static_cast<std::uint64_t>(body - at))
            break; // the last box, or a broken one
        at += static_cast<qint64>(length);
    }
    return unreadable();
}

// The frame header of a JPEG stream starting at soi.
claim jpeg_frame(bytes_at& in, qint64 soi)
{
    for (qint64 at = soi + 2; at + 4 <= in.size();) {
        std::uint64_t marker, length;
        if (!in.be(at, 2, marker) || (marker & 0xFF00) != 0xFF00 || !in.be(at + 2, 2, length))
            break;
        const bool is_frame = marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC;
        if (is_frame) {
            std::uint64_t height, width, components;
            if (!in.be(at + 5, 2, height) || !in.be(at + 7, 2, width) || !in.be(at + 9, 1, components))
                break;
            return found(width, height, static_cast<unsigned>(8 * std::max<std::uint64_t>(components, 3)));
        }
        at += 2 + static_cast<qint64>(length);
    }
    return unreadable();
}

// Data lengths of the QuickDraw opcodes below 0xA2 that a walk to the first bitmap skips;
// -1: a 16-bit length follows; -2: a region or polygon (its own 16-bit size comes first);
// -3: not followed here (colour patterns) or a bitmap, which ends the walk. Text and region
// opcodes are passed over without their data, as the decoder does.
constexpr int pict_lengths[0xA2] = {
    0, -2, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,          // 0x00
    8, 1, -3, -3, -3, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,         // 0x10
    8, 4, 6, 2, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1,     // 0x20
    8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,           // 0x30
    8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,           // 0x40
    8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,           // 0x50
    12, 12, 12, 12, 12, 12, 12, 12, 4, 4, 4, 4, 4, 4, 4, 4,   // 0x60
    -2, -2, -2, -2, -2, -2, -2, -2, 0, 0, 0, 0, 0, 0, 0, 0,   // 0x70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // 0x80
    -3, -3, -1, -1, -1, -1, -1, -1, -3, -3, -3, -1, -1, -1, -1, -1, // 0x90
    2, -3,                                                     // 0xA0
};

// The rows of a PICT bitmap walked over the file's bytes as the decoder unpacks them, from `at`,
// the first row. The decoder trusts each row's packed data to fit the buffer it holds for the
// row (its own line buffer for 32-bit pixels, else the bitmap's row); false where a row would
// run past that buffer, where the rows run past the end of the bytes, or for a pixel size the
// decoder has no routine for. row_bytes as the file has it, 0 where the decoder works it out.
// With byte_counts, each row's count is read as one byte, whatever the row bytes; row_ends, where
// given, receives the offset after each packed row.
bool pict_rows_fit(bytes_at& in, qint64 at, std::uint64_t width, std::uint64_t height, std::uint64_t pixel_size,
                   std::uint64_t row_bytes, std::uint64_t planes, bool byte_counts = false,
                   std::vector<qint64>* row_ends = nullptr)
{
    const bool line_buffer = pixel_size == 8 || pixel_size == 32; // bytes copied as unpacked
    std::uint64_t unit = 1;     // source bytes of a packed unit
    std::uint64_t step = 1;     // bitmap bytes the decoder advances per unit
    std::uint64_t capacity = 0; // bytes held for one row
    if (pixel_size == 32) {
        if (row_bytes == 0)
            row_bytes = (width * 4) & 0xFFFF;
        capacity = row_bytes;
        if (row_bytes < width * planes) // each plane's row is read from the line buffer
            return false;
    } else if (pixel_size == 1 || pixel_size == 2 || pixel_size == 4 || pixel_size == 8 || pixel_size == 16) {
        if (pixel_size <= 8)
            row_bytes &= 0x7FFF; // the high bit flags a pixel map
        if (pixel_size == 16)
            unit = 2;
        step = pixel_size == 16 ? 4 : 8 / pixel_size;
        if (row_bytes == 0)
            row_bytes = (width * unit) & 0xFFFF;
        capacity = pixel_size == 16 ? width * 4 : (width + 3) & ~std::uint64_t(3); // 32-bit or 8-bit rows
    } else {
        return false;
    }
    // Bytes written and read when the decoder expands n source units of fewer than 8 bits or
    // 16-bit pixels; units of 1, 2 and 4 bits read (and write) one byte more per leftover pixel.
    const auto expand = [pixel_size](std::uint64_t n, std::uint64_t& written, std::uint64_t& read) {
        std::uint64_t extra = 0;
        if (pixel_size == 4)
            extra = n & 1;
        else if (pixel_size == 2)
            extra = (n & 3) > 1 ? (n & 3) - 1 : 0;
        else if (pixel_size == 1)
            extra = (n & 7) > 1 ? (n & 7) - 1 : 0;
        written = (pixel_size == 16 ? 4 : 8 / pixel_size) * n + extra;
        read = (pixel_size == 16 ? 2 : 1) * n + extra;
    };
    for (std::uint64_t y = 0; y < height; ++y) {
        std::uint64_t written = 0, read = 0, length = 0;
        if (row_bytes < 8) { // not packed
            if (line_buffer) {
                at += 1; // the row's length, read and not used
                written = read = row_bytes;
            } else {
                expand(width, written, read);
            }
            if (written > capacity)
                return false;
            at += static_cast<qint64>(read);
            if (at > in.size())
                return false;
            continue;
        }
        const int length_bytes = row_bytes > 250 && !byte_counts ? 2 : 1;
        if (!in.be(at, length_bytes, length))
            return false;
        at += length_bytes;
        std::uint64_t position = 0, extent = 0;
        for (std::uint64_t j = 0; j < length;) {
            std::uint64_t flag;
            if (!in.byte(at++, flag))
                return false;
            if (flag == 0x80) {
                ++j;
                continue;
            }
            const bool run = flag > 0x80;
            const std::uint64_t count = run ? 257 - flag : flag + 1;
            if (line_buffer) {
                read = run ? 1 : count;
                written = count;
                position += count;
                extent = position;
                j += run ? 2 : count + 1;
            } else {
                expand(run ? 1 : count, written, read);
                extent = std::max(extent, position + std::max(written, count * step));
                position += count * step;
                j += (run ? unit : count * unit) + 1;
            }
            at += static_cast<qint64>(read);
            if (extent > capacity || at > in.size())
                return false;
        }
        if (row_ends)
            row_ends->push_back(at);
    }
    return true;
}

// The rows of a PICT of 32-bit pixels from `rows`, checked as pict_rows_fit does. The decoder
// reads each row's count as two bytes where the row bytes exceed 250, as Apple specifies;
// ImageMagick decides by the packed planes instead (more than 200 bytes), so its rows of 63 to 66
// pixels in three planes carry one-byte counts that the decoder misreads, unpacking past its line
// buffer. Such rows are rewritten with two-byte counts: `rewritten` then holds the whole file to
// decode. Each row keeps every byte its runs take, which may reach past its count (the decoder
// reads a run whole), so the decoder reads the rewrite as the check read the file.
bool pict_32_bit_rows_fit(bytes_at& in, qint64 rows, const claim& c, std::uint64_t row_bytes, std::uint64_t planes,
                          QByteArray& rewritten)
{
    if (pict_rows_fit(in, rows, c.width, c.height, 32, row_bytes, planes))
        return true;
    const std::uint64_t decoder_row_bytes = row_bytes != 0 ? row_bytes : (c.width * 4) & 0xFFFF;
    std::vector<qint64> row_ends;
    if (decoder_row_bytes <= 250 || in.size() > (qint64(1) << 30)
        || !pict_rows_fit(in, rows, c.width, c.height, 32, row_bytes, planes, true, &row_ends))
        return false;
    rewritten = in.head(rows);
    qint64 at = rows;
    for (const qint64 end : row_ends) {
        QByteArray row(static_cast<int>(end - at), '\0'); // the one-byte count and the runs
        in.read(at, row.data(), row.size());
        rewritten.append('\0').append(row);
        at = end;
    }
    QByteArray rest(static_cast<int>(in.size() - at), '\0');
    in.read(at, rest.data(), rest.size());
    rewritten.append(rest);
    return true;
}

// The opcodes are walked as the decoder walks them, to the first bitmap, whose bounds it
// allocates. Anything the walk can't follow is unreadable.
claim pict(bytes_at& in)
{
    qint64 at = 512 + 2 + 8; // empty header, picture size, frame
    std::uint64_t byte;
    while (in.be(at, 1, byte) && byte == 0)
        ++at;
    std::uint64_t version;
    if (byte != 0x11 || !in.be(at + 1, 1, version) || (version != 1 && version != 2))
        return unreadable();
    at += 2;
    if (version == 2 && (!in.be(at++, 1, byte) || byte != 0xFF))
        return unreadable();
    const auto bounds = [&in](qint64 rect) {
        std::uint64_t top, left, bottom, right;
        if (!in.be(rect, 2, top) || !in.be(rect + 2, 2, left) || !in.be(rect + 4, 2, bottom) || !in.be(rect + 6, 2, right))
            return unreadable();
        // The decoder sizes the bitmap and its rows by the corners' differences, which must agree.
        if (right <= left || bottom <= top)
            return unreadable();
        return found(right - left, bottom - top, 32);
    };
    for (int steps = 0; steps < 100000; ++steps) {
        std::uint64_t opcode;
        if (version == 1) {
            if (!in.be(at++, 1, opcode))
                return unreadable();
        } else {
            at += at & 1;
            if (!in.be(at, 2, opcode))
                return unreadable();
            at += 2;
        }
        std::uint64_t length = 0;
        if (opcode == 0xFF || opcode == 0xFFFF) {
            return unreadable(); // vector data only
        } else if (opcode == 0x9A) {
            // A fake length, the row bytes (not used), bounds, pixel map, two rectangles, mode.
            std::uint64_t pixel_size, planes;
            if (!in.be(at + 32, 2, pixel_size) || !in.be(at + 34, 2, planes))
                return unreadable();
            claim c = bounds(at + 6);
            if (c.result != claim::state::read)
                return unreadable();
            const bool fit = pixel_size == 32 ? pict_32_bit_rows_fit(in, at + 68, c, 0, planes == 3 ? 3 : 4, c.rewritten)
                                              : pict_rows_fit(in, at + 68, c.width, c.height, pixel_size, 0, planes == 3 ? 3 : 4);
            if (!fit)
                return unreadable();
            return c;
        } else if (opcode < 0xA2 && pict_lengths[opcode] == -3 && opcode >= 0x90) {
            const bool region = opcode == 0x91 || opcode == 0x99;
            std::uint64_t row_bytes, pixel_size = 1, planes = 4;
            if (!in.be(at, 2, row_bytes))
                return unreadable();
            claim c = bounds(at + 2);
            if (c.result != claim::state::read)
                return c;
            qint64 rows = at + 26; // a bitmap: bounds, two rectangles
            if (row_bytes & 0x8000) {
                // A pixel map: bounds, its fields, a colour table, two rectangles.
                std::uint64_t colours;
                if (!in.be(at + 28, 2, pixel_size) || !in.be(at + 30, 2, planes) || !in.be(at + 52, 2, colours))
                    return unreadable();
                colours = (colours + 1) & 0xFFFF;
                if (colours > 256) // read into a table of 256, whatever the pixel size
                    return unreadable();
                rows = at + 54 + 8 * static_cast<qint64>(colours) + 16;
                planes = planes == 3 ? 3 : 4;
            }
            rows += 2; // the mode
            if (region) {
                std::uint64_t length;
                if (!in.be(rows, 2, length))
                    return unreadable();
                rows += 2 + static_cast<qint64>((length - 2) & 0xFFFF); // the decoder skips its size less 2
            }
            const bool fit = pixel_size == 32 ? pict_32_bit_rows_fit(in, rows, c, row_bytes, planes, c.rewritten)
                                              : pict_rows_fit(in, rows, c.width, c.height, pixel_size, row_bytes, planes);
            if (!fit)
                return unreadable();
            return c;
        } else if (opcode == 0xA1) {
            if (!in.be(at + 2, 2, length))
                return unreadable();
            at += 4 + static_cast<qint64>(length);
        } else if (opcode < 0xA2) {
            const int fixed = pict_lengths[opcode];
            if (fixed == -3 || (fixed < 0 && !in.be(at, 2, length)))
                return unreadable();
            at += fixed >= 0 ? fixed : fixed == -1 ? 2 + static_cast<qint64>(length) : static_cast<qint64>(length);
        } else if (opcode == 0x0C00) {
            at += 24;
        } else if (opcode == 0x8200) {
            // QuickTime data holding a JPEG, which the decoder hands to its JPEG reader as found.
            if (!in.be(at, 4, length))
                return unreadable();
            const qint64 end = std::min<qint64>(in.size(), at + 4 + static_cast<qint64>(length));
            for (qint64 soi = at + 4; soi + 1 < end; ++soi) {
                std::uint64_t marker;
                if (in.be(soi, 2, marker) && marker == 0xFFD8)
                    return jpeg_frame(in, soi);
            }
            return unreadable();
        } else if (opcode <= 0xAF) {
            if (!in.be(at, 2, length))
                return unreadable();
            at += 2 + static_cast<qint64>(length);
        } else if (opcode <= 0xCF || (opcode >= 0x8000 && opcode <= 0x80FF)) {
            // no data
        } else if (opcode <= 0xFE || opcode >= 8100) { // decimal, as the decoder has it
            if (!in.be(at, 4, length))
                return unreadable();
            at += 4 + static_cast<qint64>(length);
        } else {
            at += static_cast<qint64>((opcode >> 7) & 255);
        }
        if (at > in.size())
            return unreadable();
    }
    return unreadable();
}

// OpenEXR reads a value of a known type by the type's own size, whatever size the attribute
// declares, and reads the next attribute after it: where the two differ, OpenEXR reads the rest
// of the header as attributes other than the ones walked here (one of which declared 1.8 GB).
// So a value of a known type must fill its declared size: the fixed-size types exactly, a float
// vector in whole floats, a channel list by its entries. Strings, string vectors, previews and
// unknown types are read by their declared size.
bool exr_value_fills(bytes_at& in, qint64 at, const QByteArray& type, std::uint64_t size)
{
    static const struct { const char* type; std::uint64_t size; } fixed[] = {
        {"box2i", 16}, {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
        {"double", 8}, {"envmap", 1}, {"float", 4}, {"int", 4}, {"keycode", 28}, {"lineOrder", 1},
        {"m33d", 72}, {"m33f", 36}, {"m44d", 128}, {"m44f", 64}, {"rational", 8}, {"tiledesc", 9},
        {"timecode", 8}, {"v2d", 16}, {"v2f", 8}, {"v2i", 8}, {"v3d", 24}, {"v3f", 12}, {"v3i", 12},
    };
    for (const auto& f : fixed) {
        if (type == f.type)
            return size == f.size;
    }
    if (type == "floatvector")
        return size % 4 == 0;
    if (type != "chlist")
        return true;
    // Entries of a name (at most 255 characters and its NUL) and 16 bytes, ended by an empty name.
    const qint64 end = at + static_cast<qint64>(size);
    for (;;) {
        int length = 0;
        std::uint64_t c = 1;
        while (length <= 255 && at < end && in.le(at++, 1, c) && c != 0)
            ++length;
        if (c != 0)
            return false;
        if (length == 0)
            return at == end;
        at += 16;
        if (at > end)
            return false;
    }
}

// What OpenEXR keeps of one part's header to size its offset table.
struct exr_part {
    std::int64_t min_x = 0, min_y = 0, max_x = -1, max_y = -1; // the data window
    int compression = 0;
    bool has_tiles = false;
    std::uint64_t tile_x = 0, tile_y = 0;
    int level_mode = 0;    // one level, mipmap or ripmap
    bool round_up = false; // the rounding of level sizes
    bool is_tiled = false;
    bool is_deep = false;
    std::uint64_t chunk_count = 0; // a multi-part file's own count
    std::uint64_t pixel_bytes = 0; // of the channels sampled at every pixel (1, 1)
};

// floor or ceil of log2(x), x >= 1.
int exr_log2(std::uint64_t x, bool round_up)
{
    int y = 0;
    while ((std::uint64_t(1) << (y + 1)) <= x)
        ++y;
    return round_up && (std::uint64_t(1) << y) < x ? y + 1 : y;
}

// The tile count of each level along one axis of `size` pixels, as OpenEXR reckons it.
std::vector<std::uint64_t> exr_tiles_per_level(std::uint64_t size, int levels, std::uint64_t tile, bool round_up)
{
    std::vector<std::uint64_t> tiles;
    for (int l = 0; l < levels; ++l) {
        std::uint64_t level = size >> l;
        if (round_up && (level << l) < size)
            ++level;
        tiles.push_back((std::max<std::uint64_t>(level, 1) + tile - 1) / tile);
    }
    return tiles;
}

// Scan lines per chunk of each compression; an unknown one is refused by OpenEXR.
std::uint64_t exr_lines_per_chunk(const exr_part& p)
{
    static const int lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return p.compression >= 0 && p.compression < 10 ? lines[p.compression] : 256;
}

// The fewest bytes a scan-line chunk of `raw` bytes of pixels is coded in, at its compression's
// best: none, plain; RLE, 2 bytes per run of 128; ZIP (one line or 16) and PXR24, deflate's 1032
// to 1 (PXR24 first cuts 32-bit floats to 24 bits); PIZ, a Huffman code of at least a bit and a
// run code of 9 bits per 256 equal 16-bit values after its wavelets, under 512 to 1; B44 and
// B44A, 3 bytes per block of 4 x 4 half floats (a flat block of B44A); DWAA and DWAB, an 88-byte
// header and, of a flat image, a deflated DC value and a Huffman-coded end of block per 8 x 8
// block, well under a byte per 33024. A writer keeps a chunk plain where its code would be no
// smaller, so no chunk need hold more than its pixels. OpenEXR decodes a chunk that holds less
// than its pixels through its compression, and a plain one as if it were whole.
std::uint64_t exr_least_chunk_bytes(int compression, std::uint64_t raw)
{
    const auto ceil_div = [](std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); };
    std::uint64_t coded = 0;
    switch (compression) {
    case 0: coded = raw; break;
    case 1: coded = ceil_div(raw, 64); break;
    case 2: case 3: coded = ceil_div(raw, 1032); break;
    case 4: coded = ceil_div(raw, 512); break;
    case 5: coded = ceil_div(raw * 3, 4 * 1032); break;
    case 6: case 7: coded = ceil_div(raw * 3, 32); break;
    case 8: case 9: coded = 88 + raw / 33024; break;
    default: break;
    }
    return std::min(raw, coded);
}

// The entries of the part's offset table: one per chunk (a block of scan lines, or a tile of
// each level). OpenEXR allocates the table, with a vector per row of tiles, and reads it before
// any pixel.
std::uint64_t exr_chunks(const exr_part& p)
{
    const std::uint64_t width = static_cast<std::uint64_t>(p.max_x - p.min_x + 1);
    const std::uint64_t height = static_cast<std::uint64_t>(p.max_y - p.min_y + 1);
    if (!p.is_tiled || !p.has_tiles) {
        const std::uint64_t per_chunk = exr_lines_per_chunk(p);
        return std::max(p.chunk_count, (height + per_chunk - 1) / per_chunk);
    }
    int x_levels = 1, y_levels = 1;
    if (p.level_mode == 1) {
        x_levels = y_levels = exr_log2(std::max(width, height), p.round_up) + 1;
    } else if (p.level_mode == 2) {
        x_levels = exr_log2(width, p.round_up) + 1;
        y_levels = exr_log2(height, p.round_up) + 1;
    }
    const std::vector<std::uint64_t> x_tiles = exr_tiles_per_level(width, x_levels, p.tile_x, p.round_up);
    const std::vector<std::uint64_t> y_tiles = exr_tiles_per_level(height, y_levels, p.tile_y, p.round_up);
    // Counts beyond any file saturate: each axis holds fewer than 2^34 tiles over all levels.
    constexpr std::uint64_t beyond = std::uint64_t(1) << 60;
    const auto times = [](std::uint64_t a, std::uint64_t b) { return a != 0 && b > beyond / a ? beyond : a * b; };
    std::uint64_t chunks = 0;
    if (p.level_mode == 2) {
        std::uint64_t x_sum = 0, y_sum = 0;
        for (std::uint64_t n : x_tiles)
            x_sum += n;
        for (std::uint64_t n : y_tiles)
            y_sum += n;
        chunks = times(x_sum, y_sum);
    } else {
        for (int l = 0; l < x_levels; ++l)
            chunks = std::min(beyond, chunks + times(x_tiles[static_cast<std::size_t>(l)], y_tiles[static_cast<std::size_t>(l)]));
    }
    return std::max(p.chunk_count, chunks);
}

// Each chunk the offset tables point at lies within the bytes. OpenEXR reads a chunk's declared
// size (up to the size of a block of scan lines or a tile of all channels, however many the
// header lists) into a buffer, and FreeImage's stream reads zeros past the end: a chunk that runs
// past the end, or begins there, would take memory the file does not hold and load as blank
// pixels. Each chunk must carry the coordinates of its entry (its part in a multi-part file, its
// first row, or its tile and level), which OpenEXR checks before it decodes it: entries that
// point at one chunk, each decoded from the same bytes, are refused at once, not after the image
// is allocated. A scan-line chunk must hold its rows at its compression's best. Where a
// single-part table holds an offset of 0, OpenEXR rebuilds the table by walking the chunks one
// after the other from its end, and so does this check. Deep parts, which FreeImage does not
// read, are passed over.
bool exr_chunks_within_data(bytes_at& in, const std::vector<exr_part>& parts, qint64 tables, bool multi_part)
{
    qint64 chunks_start = tables;
    for (const exr_part& part : parts)
        chunks_start += 8 * static_cast<qint64>(exr_chunks(part));
    // A chunk begins with a part number (in a multi-part file), then y or four tile numbers.
    const auto chunk_fits = [&in](qint64 chunk, qint64 size_at, qint64& end) {
        std::uint64_t size = 0;
        if (!in.le(chunk + size_at, 4, size) || size > 0x7FFFFFFF || static_cast<qint64>(size) > in.size() - chunk - size_at - 4)
            return false;
        end = chunk + size_at + 4 + static_cast<qint64>(size);
        return true;
    };
    // The 4-byte numbers at the start of a chunk.
    const auto numbers_are = [&in](qint64 at, std::initializer_list<std::int64_t> expected) {
        for (std::int64_t v : expected) {
            std::uint64_t got = 0;
            if (!in.le(at, 4, got) || static_cast<std::int64_t>(static_cast<std::int32_t>(got)) != v)
                return false;
            at += 4;
        }
        return true;
    };
    qint64 table = tables;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const exr_part& part = parts[p];
        const qint64 entries = static_cast<qint64>(exr_chunks(part));
        const qint64 head = multi_part ? 4 : 0;
        const qint64 size_at = head + (part.is_tiled ? 16 : 4);
        bool rebuilt = false;
        // The entry's chunk: within the file, of its coordinates; false where it isn't.
        const auto entry_holds = [&](qint64 i, std::initializer_list<std::int64_t> coordinates) {
            std::uint64_t offset = 0;
            qint64 end;
            in.le(table + 8 * i, 8, offset);
            if (offset == 0) {
                rebuilt = true;
                return true;
            }
            const auto chunk = static_cast<qint64>(std::min<std::uint64_t>(offset, static_cast<std::uint64_t>(in.size())));
            return chunk_fits(chunk, size_at, end) && (!multi_part || numbers_are(chunk, {static_cast<std::int64_t>(p)}))
                && numbers_are(chunk + head, coordinates);
        };
        if (part.is_deep) {
            // passed over
        } else if (!part.is_tiled || !part.has_tiles) {
            const std::uint64_t lines = exr_lines_per_chunk(part);
            const std::uint64_t width = static_cast<std::uint64_t>(part.max_x - part.min_x + 1);
            for (qint64 i = 0; i < entries; ++i) {
                const std::int64_t y = part.min_y + i * static_cast<std::int64_t>(lines);
                if (y > part.max_y)
                    break; // entries of a multi-part count beyond the part's rows
                if (!entry_holds(i, {y}))
                    return false;
                std::uint64_t offset = 0, size = 0;
                in.le(table + 8 * i, 8, offset);
                const std::uint64_t rows = std::min<std::uint64_t>(lines, static_cast<std::uint64_t>(part.max_y - y + 1));
                if (offset != 0 && in.le(static_cast<qint64>(offset) + size_at, 4, size)
                    && size < exr_least_chunk_bytes(part.compression, rows * width * part.pixel_bytes))
                    return false;
            }
        } else {
            // Tiles level by level (a ripmap's by y level, then x level), row by row.
            const std::uint64_t width = static_cast<std::uint64_t>(part.max_x - part.min_x + 1);
            const std::uint64_t height = static_cast<std::uint64_t>(part.max_y - part.min_y + 1);
            int x_levels = 1, y_levels = 1;
            if (part.level_mode == 1) {
                x_levels = y_levels = exr_log2(std::max(width, height), part.round_up) + 1;
            } else if (part.level_mode == 2) {
                x_levels = exr_log2(width, part.round_up) + 1;
                y_levels = exr_log2(height, part.round_up) + 1;
            }
            const std::vector<std::uint64_t> x_tiles = exr_tiles_per_level(width, x_levels, part.tile_x, part.round_up);
            const std::vector<std::uint64_t> y_tiles = exr_tiles_per_level(height, y_levels, part.tile_y, part.round_up);
            qint64 i = 0;
            const auto level = [&](int lx, int ly) {
                for (std::uint64_t dy = 0; dy < y_tiles[static_cast<std::size_t>(ly)] && i < entries; ++dy) {
                    for (std::uint64_t dx = 0; dx < x_tiles[static_cast<std::size_t>(lx)] && i < entries; ++dx, ++i) {
                        if (!entry_holds(i, {static_cast<std::int64_t>(dx), static_cast<std::int64_t>(dy), lx, ly}))
                            return false;
                    }
                }
                return true;
            };
            for (int ly = 0; ly < y_levels; ++ly) {
                for (int lx = 0; lx < x_levels; ++lx) {
                    if ((part.level_mode == 2 || lx == ly) && !level(lx, ly))
                        return false;
                }
            }
        }
        if (rebuilt && !multi_part) {
            qint64 chunk = chunks_start;
            for (qint64 i = 0; i < entries && chunk < in.size(); ++i) {
                if (!chunk_fits(chunk, size_at, chunk))
                    return false;
            }
        }
        table += 8 * entries;
    }
    return true;
}

// The headers of an OpenEXR file (several in a multi-part file, ended by an empty one): OpenEXR
// allocates each attribute's declared size and then reads it, so a size that is negative or runs
// past the end of the bytes is refused. Then come the offset tables, 8 bytes per chunk, which
// OpenEXR allocates (a tile table of a tall image at several times the pixel count) and reads
// before any pixel: a table that runs past the end of the bytes is refused too, which bounds it
// by the file. The claim is the largest data window.
claim exr(bytes_at& in)
{
    char magic[4];
    std::uint64_t flags;
    if (!in.read(0, magic, 4) || std::memcmp(magic, "\x76\x2F\x31\x01", 4) != 0 || !in.le(4, 4, flags))
        return unreadable();
    const bool multi_part = (flags & 0x1000) != 0;
    // A NUL-terminated name of at most 255 characters; false past the end.
    const auto text = [&in](qint64& at, QByteArray& out) {
        out.clear();
        for (std::uint64_t c; out.size() < 256 && in.le(at++, 1, c);) {
            if (c == 0)
                return true;
            out.append(static_cast<char>(c));
        }
        return false;
    };
    const auto signed_of = [](std::uint64_t v) { return static_cast<std::int64_t>(static_cast<std::int32_t>(v)); };
    std::uint64_t width = 0, height = 0;
    std::vector<exr_part> parts;
    qint64 at = 8;
    for (;;) {
        exr_part part;
        part.is_tiled = !multi_part && (flags & 0x200) != 0;
        part.is_deep = !multi_part && (flags & 0x800) != 0;
        bool has_window = false;
        int attributes = 0;
        for (QByteArray name, type;; ++attributes) {
            if (!text(at, name))
                return unreadable();
            if (name.isEmpty())
                break;
            std::uint64_t size;
            if (!text(at, type) || !in.le(at, 4, size) || size > 0x7FFFFFFF || static_cast<qint64>(size) > in.size() - at - 4)
                return unreadable();
            at += 4;
            if (!exr_value_fills(in, at, type, size))
                return unreadable();
            if (name == "dataWindow" && type == "box2i" && size == 16) {
                std::uint64_t corner[4];
                for (int i = 0; i < 4; ++i)
                    in.le(at + 4 * i, 4, corner[i]);
                part.min_x = signed_of(corner[0]);
                part.min_y = signed_of(corner[1]);
                part.max_x = signed_of(corner[2]);
                part.max_y = signed_of(corner[3]);
                if (part.max_x < part.min_x || part.max_y < part.min_y)
                    return unreadable();
                width = std::max<std::uint64_t>(width, static_cast<std::uint64_t>(part.max_x - part.min_x + 1));
                height = std::max<std::uint64_t>(height, static_cast<std::uint64_t>(part.max_y - part.min_y + 1));
                has_window = true;
            } else if (name == "channels" && type == "chlist") {
                // Entries of a name, a pixel type (0 uint, 1 half, 2 float), 4 bytes and the x and
                // y sampling, ended by an empty name (exr_value_fills has walked them).
                for (qint64 entry = at;;) {
                    QByteArray channel;
                    std::uint64_t pixel_type = 0, x_sampling = 0, y_sampling = 0;
                    if (!text(entry, channel) || channel.isEmpty() || !in.le(entry, 4, pixel_type)
                        || !in.le(entry + 8, 4, x_sampling) || !in.le(entry + 12, 4, y_sampling))
                        break;
                    if (x_sampling == 1 && y_sampling == 1)
                        part.pixel_bytes += pixel_type == 1 ? 2 : 4;
                    entry += 16;
                }
            } else if (name == "compression" && type == "compression" && size == 1) {
                std::uint64_t value = 0;
                in.le(at, 1, value);
                part.compression = static_cast<int>(value);
            } else if (name == "tiles" && type == "tiledesc" && size == 9) {
                std::uint64_t mode = 0;
                in.le(at, 4, part.tile_x);
                in.le(at + 4, 4, part.tile_y);
                in.le(at + 8, 1, mode);
                if (part.tile_x == 0 || part.tile_y == 0 || part.tile_x > 0x7FFFFFFF || part.tile_y > 0x7FFFFFFF)
                    return unreadable(); // OpenEXR refuses these
                part.has_tiles = true;
                part.level_mode = static_cast<int>(mode & 0x0F);
                part.round_up = ((mode >> 4) & 0x0F) == 1;
            } else if (name == "type" && type == "string" && multi_part) {
                char kind[16] = {};
                in.read(at, kind, static_cast<qint64>(std::min<std::uint64_t>(size, sizeof kind - 1)));
                part.is_tiled = std::strcmp(kind, "tiledimage") == 0 || std::strcmp(kind, "deeptile") == 0;
                part.is_deep = std::strncmp(kind, "deep", 4) == 0;
            } else if (name == "chunkCount" && type == "int" && size == 4) {
                std::uint64_t count = 0;
                in.le(at, 4, count);
                part.chunk_count = count & 0x7FFFFFFF;
            }
            at += static_cast<qint64>(size);
        }
        if (attributes == 0 && !parts.empty())
            break; // the empty header after the last part
        if (attributes == 0 || !has_window)
            return unreadable();
        parts.push_back(part);
        if (!multi_part)
            break;
    }
    // The offset tables follow the headers, one after the other.
    std::uint64_t table_bytes = 0;
    for (const exr_part& part : parts) {
        table_bytes += 8 * exr_chunks(part);
        if (table_bytes > static_cast<std::uint64_t>(in.size() - at))
            return unreadable();
    }
    if (!exr_chunks_within_data(in, parts, at, multi_part))
        return unreadable();
    claim c = found(width, height, 128); // RGBA in single-precision floats, the widest FreeImage makes
    // FreeImage's reader (of the first part) points OpenEXR at its bitmap moved back by the
    // window's top row times the row length, a product it takes in 32 unsigned bits: a window
    // that begins above row 0, or so far below it that the product wraps, sends the rows outside
    // the bitmap. Rows are at most 16 bytes per pixel (RGBA floats).
    const exr_part& first = parts.front();
    const std::uint64_t row_bytes = 16 * static_cast<std::uint64_t>(first.max_x - first.min_x + 1);
    const std::uint64_t lowest_top = 0xFFFFFFFFu / row_bytes;
    if (first.min_y < 0 || static_cast<std::uint64_t>(first.min_y) > lowest_top) {
        c.refusal = QString("its data window (%1, %2) - (%3, %4) begins at a row that FreeImage's OpenEXR reader can't "
                            "place in its image; it reads windows whose top row is 0 to %5")
                        .arg(first.min_x)
                        .arg(first.min_y)
                        .arg(first.max_x)
                        .arg(first.max_y)
                        .arg(lowest_top);
    }
    return c;
}

// Apple icon files: a list of icons, of which the PNG and JPEG 2000 ones may claim any size;
// the others are at most 1024 x 1024.
claim icns(bytes_at& in)
{
    char magic[4];
    std::uint64_t total;
    if (!in.read(0, magic, 4) || std::memcmp(magic, "icns", 4) != 0 || !in.be(4, 4, total))
        return unreadable();
    const qint64 end = std::min<qint64>(in.size(), static_cast<qint64>(total));
    claim largest = found(1024, 1024, 32);
    for (qint64 at = 8; at + 8 <= end;) {
        std::uint64_t length;
        unsigned char head[12];
        if (!in.be(at + 4, 4, length) || length < 8)
            return unreadable();
        const qint64 data = at + 8;
        if (in.read(data, head, 12)) {
            claim c;
            if (std::memcmp(head, "\x89PNG", 4) == 0) {
                std::uint64_t w, h;
                if (!in.be(data + 16, 4, w) || !in.be(data + 20, 4, h))
                    return unreadable();
                c = found(w, h, 64);
            } else if (std::memcmp(head + 4, "jP  ", 4) == 0) {
                c = jp2(in, data, std::min<qint64>(end, at + static_cast<qint64>(length)));
            } else if (head[0] == 0xFF && head[1] == 0x4F) {
                c = j2k_codestream(in, data);
            }
            if (c.result == claim::state::unreadable)
                return c;
            if (c.result == claim::state::read && c.width * c.height * c.decoded_bits
                                                      > largest.width * largest.height * largest.decoded_bits)
                largest = c;
        }
        at += static_cast<qint64>(length);
    }
    return largest;
}

} // namespace

header_claim read_header_claim(QIODevice& source, const QByteArray& format)
{
    bytes_at in(source);
    header_claim c;
    if (format == "gif")
        c = gif(in);
    else if (format == "wbmp")
        c = wbmp(in);
    else if (format == "xbm")
        c = xbm(in);
    else if (format == "sgi")
        c = sgi(in);
    else if (format == "dds")
        c = dds(in);
    else if (format == "iff")
        c = iff(in);
    else if (format == "mng")
        c = mng(in);
    else if (format == "j2k")
        c = j2k_codestream(in, 0);
    else if (format == "jp2")
        c = jp2(in);
    else if (format == "pict")
        c = pict(in);
    else if (format == "icns")
        c = icns(in);
    else if (format == "exr")
        c = exr(in);
    else if (format == "cut")
        c = cut(in);
    source.seek(0);
    return c;
}

} // namespace zo
