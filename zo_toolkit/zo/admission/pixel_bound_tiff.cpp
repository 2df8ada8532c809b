// The TIFF row of the byte bounds: the first image's strips or tiles against the pixels its
// directory claims, at the best ratio of its compression.

#include "zo/admission/pixel_data_bound_p.h"
#include "zo/admission/refusal.h"
#include "zo/admission/saturating.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zo::pixel_bound {

namespace {

// Real directories hold some dozens of entries, sorted by tag: the ones read here come first.
constexpr std::uint64_t most_entries = 4096;
// Strips or tiles whose sizes are summed; an image of more is held to the file's size instead.
constexpr std::uint64_t most_strips = 65536;
// Segments of a JPEG strip's header read to find its frame header.
constexpr int most_jpeg_segments = 64;

using saturating::ceil_div;
using saturating::plus;
using saturating::times;

// One entry of the directory: where its values are.
struct tiff_field {
    bool present = false;
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    qint64 values_at = 0;
};

int type_bytes(std::uint64_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                  // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8; // RATIONAL, DOUBLE, LONG8, IFD8 ...
    default: return 0;
    }
}

struct tiff_directory {
    fields& in;
    bool big_endian = false;
    bool big_tiff = false;

    bool number(qint64 at, int bytes, std::uint64_t& value) const
    {
        return big_endian ? in.be(at, bytes, value) : in.le(at, bytes, value);
    }
    // The field's value `index` as an unsigned number; false for other types or past the end.
    bool value(const tiff_field& field, std::uint64_t index, std::uint64_t& out) const
    {
        const int bytes = type_bytes(field.type);
        const bool unsigned_type = field.type == 1 || field.type == 3 || field.type == 4 || field.type == 13
            || field.type == 16 || field.type == 18;
        if (!field.present || !unsigned_type || index >= field.count)
            return false;
        return number(field.values_at + static_cast<qint64>(index) * bytes, bytes, out);
    }
    bool first(const tiff_field& field, std::uint64_t& out) const { return value(field, 0, out); }
};

// Whether the first strip of a JPEG-compressed image is coded arithmetically (its frame header
// SOF9 to SOF15): such a coder spends far less than a bit on a plain block.
bool arithmetic_jpeg(fields& in, qint64 at)
{
    std::uint64_t marker;
    if (!in.be(at, 2, marker) || marker != 0xFFD8)
        return false;
    at += 2;
    for (int i = 0; i < most_jpeg_segments; ++i) {
        std::uint64_t ff, code, length;
        if (!in.byte(at, ff) || ff != 0xFF || !in.byte(at + 1, code))
            return false;
        if (code == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC)
            return code >= 0xC9;
        if (code == 0xDA || code == 0xD9 || !in.be(at + 2, 2, length) || length < 2)
            return false;
        at += 2 + static_cast<qint64>(length);
    }
    return false;
}

// The bytes the compressed rows come from: each strip's or tile's size, summed, where the sizes
// are sound; otherwise the file's size, since the decoder may read on to its end.
std::uint64_t data_bytes(const tiff_directory& dir, const tiff_field& offsets, const tiff_field& counts,
                         std::uint64_t strips, std::uint64_t compression)
{
    const auto whole_file = static_cast<std::uint64_t>(dir.in.size);
    // Plain and old-style JPEG data: libtiff sets aside sizes that look wrong for plain rows and
    // reads the rows the image needs, and old-style JPEG may be found through other fields.
    if (compression == COMPRESSION_NONE || compression == COMPRESSION_OJPEG || strips > most_strips
        || counts.count < strips || offsets.count < strips)
        return whole_file;
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < strips; ++i) {
        std::uint64_t at, count;
        if (!dir.value(offsets, i, at) || !dir.value(counts, i, count) || count == 0 || at > whole_file
            || count > whole_file - at)
            return whole_file;
        sum = plus(sum, count); // strips may share their bytes
    }
    return sum;
}

} // namespace

bool tiff_rows_within_data(fields& in, const QString& name, const char* function)
{
    const QByteArray head = in.head(4);
    tiff_directory dir {in};
    if (head == QByteArray("II*\0", 4) || head == QByteArray("II+\0", 4))
        dir.big_endian = false;
    else if (head == QByteArray("MM\0*", 4) || head == QByteArray("MM\0+", 4))
        dir.big_endian = true;
    else
        return true;
    dir.big_tiff = head[2] == '+' || head[3] == '+';
    const int offset_bytes = dir.big_tiff ? 8 : 4;
    std::uint64_t first_directory, entries;
    if (!dir.number(dir.big_tiff ? 8 : 4, offset_bytes, first_directory)
        || first_directory > static_cast<std::uint64_t>(in.size)
        || !dir.number(static_cast<qint64>(first_directory), dir.big_tiff ? 8 : 2, entries))
        return true;
    const int entry_bytes = dir.big_tiff ? 20 : 12;
    const qint64 entries_at = static_cast<qint64>(first_directory) + (dir.big_tiff ? 8 : 2);

    enum { width, height, bits, compression, photometric, strip_offsets, samples, rows_per_strip, strip_counts,
           planar, tile_width, tile_length, tile_offsets, tile_counts, field_count };
    const std::uint64_t tags[field_count] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 322, 323, 324, 325};
    tiff_field found[field_count];
    for (std::uint64_t i = 0; i < std::min(entries, most_entries); ++i) {
        const qint64 at = entries_at + static_cast<qint64>(i) * entry_bytes;
        std::uint64_t tag, type, count;
        if (!dir.number(at, 2, tag) || !dir.number(at + 2, 2, type) || !dir.number(at + 4, offset_bytes, count))
            return true; // a directory cut short: the decoder can't read it
        const auto slot = std::find(std::begin(tags), std::end(tags), tag) - std::begin(tags);
        if (slot == field_count || found[slot].present || type_bytes(type) == 0)
            continue;
        tiff_field& field = found[slot];
        field.present = true;
        field.type = type;
        field.count = count;
        field.values_at = at + 4 + offset_bytes;
        if (times(count, static_cast<std::uint64_t>(type_bytes(type))) > static_cast<std::uint64_t>(offset_bytes)) {
            std::uint64_t values_at;
            if (!dir.number(field.values_at, offset_bytes, values_at) || values_at > static_cast<std::uint64_t>(in.size))
                field.present = false;
            field.values_at = static_cast<qint64>(values_at);
        }
    }

    std::uint64_t w = 0, h = 0, spp = 1, bps = 1, scheme = COMPRESSION_NONE, colours = 0, planes = PLANARCONFIG_CONTIG;
    if (!dir.first(found[width], w) || !dir.first(found[height], h) || w == 0 || h == 0)
        return true;
    dir.first(found[samples], spp);
    dir.first(found[compression], scheme);
    dir.first(found[photometric], colours);
    dir.first(found[planar], planes);
    if (spp == 0)
        return true;
    // The fewest bits of any sample: the decoders take one depth for all.
    if (found[bits].present) {
        std::uint64_t least = std::numeric_limits<std::uint64_t>::max(), b;
        for (std::uint64_t s = 0; s < std::min<std::uint64_t>(spp, found[bits].count) && dir.value(found[bits], s, b); ++s)
            least = std::min(least, b);
        bps = least == std::numeric_limits<std::uint64_t>::max() ? 1 : least;
    }
    if (bps == 0)
        return true;

    // The strips or tiles of the image, one set per plane where the planes lie apart.
    const bool separate = planes == PLANARCONFIG_SEPARATE && spp > 1;
    const bool tiled = found[tile_width].present && found[tile_length].present;
    std::uint64_t strips;
    if (tiled) {
        std::uint64_t tw = 0, tl = 0;
        if (!dir.first(found[tile_width], tw) || !dir.first(found[tile_length], tl) || tw == 0 || tl == 0)
            return true;
        strips = times(ceil_div(w, tw), ceil_div(h, tl));
    } else {
        std::uint64_t rows = h;
        if (dir.first(found[rows_per_strip], rows) && (rows == 0 || rows > h))
            rows = h;
        strips = ceil_div(h, rows);
    }
    if (separate)
        strips = times(strips, spp);
    const std::uint64_t held = data_bytes(dir, found[tiled ? tile_offsets : strip_offsets],
                                          found[tiled ? tile_counts : strip_counts], strips, scheme);

    // The decoded rows, of the luma samples alone for YCbCr (its colour samples may be fewer).
    const std::uint64_t coded_samples = colours == PHOTOMETRIC_YCBCR ? 1 : spp;
    const std::uint64_t rows = separate || coded_samples == 1
        ? times(times(coded_samples, h), ceil_div(times(w, bps), 8))
        : times(h, ceil_div(times(times(w, coded_samples), bps), 8));
    const std::uint64_t pixels = times(w, h);
    std::uint64_t least;
    const char* coding;
    switch (scheme) {
    case COMPRESSION_NONE: least = rows, coding = "uncompressed"; break;
    case COMPRESSION_PACKBITS: least = times(ceil_div(rows, 128), 2), coding = "PackBits"; break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: least = ceil_div(rows, 1032), coding = "Deflate"; break;
    case COMPRESSION_LZW: least = ceil_div(rows, 3641), coding = "LZW"; break;
    case COMPRESSION_JPEG:
        if (found[strip_offsets].present || found[tile_offsets].present) {
            std::uint64_t first_strip;
            if (dir.first(found[tiled ? tile_offsets : strip_offsets], first_strip)
                && arithmetic_jpeg(in, static_cast<qint64>(first_strip)))
                return true;
        }
        [[fallthrough]];
    case COMPRESSION_OJPEG: least = ceil_div(times(ceil_div(w, 8), ceil_div(h, 8)), 8), coding = "JPEG"; break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW: least = ceil_div(h, 8), coding = "CCITT"; break;
    case COMPRESSION_PIXARLOG: least = ceil_div(rows, 2064), coding = "Pixar log"; break;
    case COMPRESSION_ZSTD: least = ceil_div(rows, 32768), coding = "Zstandard"; break;
    case COMPRESSION_LZMA: least = ceil_div(rows, 16384), coding = "LZMA"; break;
    case COMPRESSION_NEXT: least = h, coding = "NeXT"; break;
    case COMPRESSION_THUNDERSCAN:
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: least = ceil_div(pixels, 128), coding = "run-length"; break;
    default:
        if (TIFFIsCODECConfigured(static_cast<std::uint16_t>(std::min<std::uint64_t>(scheme, 0xFFFF))))
            return true; // JBIG, WebP, LERC ...: no bound
        return refuse(function, name,
                      QString("its TIFF header claims %1 x %2 pixels in compression %3, which no decoder here reads")
                          .arg(w)
                          .arg(h)
                          .arg(scheme));
    }
    if (least <= held)
        return true;
    return refuse(function, name,
                  QString("its TIFF header claims %1 x %2 pixels of %3 bits, %4 bytes of rows, which need at least %5 "
                          "bytes in %6 coding, and its strips hold %7 bytes")
                      .arg(w)
                      .arg(h)
                      .arg(times(coded_samples, bps))
                      .arg(rows)
                      .arg(least)
                      .arg(QString::fromLatin1(coding))
                      .arg(held));
}

} // namespace zo::pixel_bound
