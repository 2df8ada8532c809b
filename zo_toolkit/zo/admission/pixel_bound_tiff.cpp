// The TIFF row of the byte bounds: the first image's strips or tiles against the pixels its
// directory claims, at the best ratio of its compression. The directory is read as libtiff reads
// it (FreeImage's and Qt's TIFF readers both decode through libtiff), so that the bound sees the
// image the decoder will allocate.

#include "zo/admission/pixel_data_bound_p.h"
#include "zo/admission/refusal.h"
#include "zo/admission/saturating.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zo::pixel_bound {

namespace {

// Real directories hold some dozens of entries, sorted by tag: the ones read here come first.
constexpr std::uint64_t most_entries = 4096;
// Strips or tiles whose ranges are read; an image of more is held to the file's size instead.
constexpr std::uint64_t most_strips = 65536;
// The offsets and sizes of the strips are read this many bytes at a time, not value by value.
constexpr qint64 array_block = 64 * 1024;
// Segments of a JPEG strip's header read to find its frame header.
constexpr int most_jpeg_segments = 64;

using saturating::ceil_div;
using saturating::plus;
using saturating::times;

// One entry of the directory: where its values are.
struct tiff_entry {
    bool present = false;
    int index = 0; // its place in the directory
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    qint64 values_at = 0;
};

int type_bytes(std::uint64_t type)
{
    switch (type) {
    case TIFF_BYTE: case TIFF_ASCII: case TIFF_SBYTE: case TIFF_UNDEFINED: return 1;
    case TIFF_SHORT: case TIFF_SSHORT: return 2;
    case TIFF_LONG: case TIFF_SLONG: case TIFF_FLOAT: case TIFF_IFD: return 4;
    case TIFF_RATIONAL: case TIFF_SRATIONAL: case TIFF_DOUBLE: case TIFF_LONG8: case TIFF_SLONG8: case TIFF_IFD8: return 8;
    default: return 0;
    }
}

bool is_signed(std::uint64_t type)
{
    return type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
}

bool is_integer(std::uint64_t type)
{
    return type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_LONG || type == TIFF_LONG8 || type == TIFF_IFD
        || type == TIFF_IFD8 || is_signed(type);
}

// The file's byte order and offset size, and its integer values as libtiff converts them: any
// integer type, signed or not, where the value fits (libtiff refuses a negative one).
struct tiff_file {
    fields& in;
    bool big_endian = false;
    bool big_tiff = false;

    int offset_bytes() const { return big_tiff ? 8 : 4; }
    bool number(qint64 at, int bytes, std::uint64_t& value) const
    {
        return big_endian ? in.be(at, bytes, value) : in.le(at, bytes, value);
    }
    // The integer of `type` in the bytes at `p`; false where it is negative.
    bool decode(const unsigned char* p, std::uint64_t type, std::uint64_t& out) const
    {
        const int bytes = type_bytes(type);
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = big_endian ? v << 8 | p[i] : v | std::uint64_t(p[i]) << (8 * i);
        if (is_signed(type) && bytes < 8 && (v >> (8 * bytes - 1)) != 0)
            return false;
        if (is_signed(type) && bytes == 8 && (v >> 63) != 0)
            return false;
        out = v;
        return true;
    }
    // The value `index` of an integer entry; false for other types, negative values or past the end.
    bool integer(const tiff_entry& entry, std::uint64_t index, std::uint64_t& out) const
    {
        if (!entry.present || !is_integer(entry.type) || index >= entry.count)
            return false;
        const int bytes = type_bytes(entry.type);
        unsigned char b[8];
        return in.read(entry.values_at + static_cast<qint64>(index) * bytes, b, bytes) && decode(b, entry.type, out);
    }
    // The first `count` values of an integer entry, read a block of the file at a time.
    bool integers(const tiff_entry& entry, std::uint64_t count, std::vector<std::uint64_t>& out) const
    {
        out.clear();
        if (!entry.present || !is_integer(entry.type) || count > entry.count)
            return false;
        const int bytes = type_bytes(entry.type);
        out.reserve(count);
        std::vector<unsigned char> block;
        for (std::uint64_t done = 0; done < count;) {
            const std::uint64_t n = std::min<std::uint64_t>(count - done, array_block / bytes);
            block.resize(n * bytes);
            if (!in.read(entry.values_at + static_cast<qint64>(done * bytes), block.data(), static_cast<qint64>(block.size())))
                return false;
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint64_t v;
                if (!decode(block.data() + i * bytes, entry.type, v))
                    return false;
                out.push_back(v);
            }
            done += n;
        }
        return true;
    }
};

// A field of one value, as libtiff reads it: absent (the default stays), one integer of at most
// `largest`, or anything else, with which libtiff refuses the directory (false).
bool single(const tiff_file& file, const tiff_entry& entry, std::uint64_t largest, std::uint64_t& out)
{
    if (!entry.present)
        return true;
    std::uint64_t v;
    if (entry.count != 1 || !file.integer(entry, 0, v) || v > largest)
        return false;
    out = v;
    return true;
}

// BitsPerSample and Compression: one value, or one per sample that are all the same (libtiff
// takes no image of samples of several depths).
bool per_sample(const tiff_file& file, const tiff_entry& entry, std::uint64_t samples, std::uint64_t& out)
{
    if (!entry.present || entry.count == 1)
        return single(file, entry, 0xFFFF, out);
    std::uint64_t first, v;
    if (entry.count < samples || !file.integer(entry, 0, first) || first > 0xFFFF)
        return false;
    for (std::uint64_t s = 1; s < samples; ++s) {
        if (!file.integer(entry, s, v) || v != first)
            return false;
    }
    out = first;
    return true;
}

// What the first image's directory claims.
struct tiff_image {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t samples = 1;
    std::uint64_t bits = 1; // of each sample
    std::uint64_t compression = COMPRESSION_NONE;
    std::uint64_t photometric = 0xFFFF; // none read: libtiff guesses, never YCbCr but for old-style JPEG
    std::uint64_t planar = PLANARCONFIG_CONTIG;
    std::uint64_t rows_per_strip = 0; // 0: the whole image in one strip
    bool tiled = false;
    std::uint64_t tile_width = 0;
    std::uint64_t tile_length = 0;
    tiff_entry offsets; // of the strips or tiles
    tiff_entry counts;
};

// Reads the header and the first directory; false where libtiff can't read them either.
bool read_first_directory(tiff_file& file, tiff_image& image)
{
    fields& in = file.in;
    const QByteArray head = in.head(4);
    if (head == QByteArray("II*\0", 4) || head == QByteArray("II+\0", 4))
        file.big_endian = false;
    else if (head == QByteArray("MM\0*", 4) || head == QByteArray("MM\0+", 4))
        file.big_endian = true;
    else
        return false;
    file.big_tiff = head[2] == '+' || head[3] == '+';
    const int offset_bytes = file.offset_bytes();
    std::uint64_t first_directory, entries;
    if (!file.number(file.big_tiff ? 8 : 4, offset_bytes, first_directory)
        || first_directory > static_cast<std::uint64_t>(in.size)
        || !file.number(static_cast<qint64>(first_directory), file.big_tiff ? 8 : 2, entries))
        return false;
    const int entry_bytes = file.big_tiff ? 20 : 12;
    const qint64 entries_at = static_cast<qint64>(first_directory) + (file.big_tiff ? 8 : 2);

    enum { width, height, bits, compression, photometric, strip_offsets, samples, rows_per_strip, strip_counts,
           planar, tile_width, tile_length, tile_offsets, tile_counts, field_count };
    const std::uint64_t tags[field_count] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 322, 323, 324, 325};
    tiff_entry found[field_count];
    for (std::uint64_t i = 0; i < std::min(entries, most_entries); ++i) {
        const qint64 at = entries_at + static_cast<qint64>(i) * entry_bytes;
        std::uint64_t tag, type, count;
        if (!file.number(at, 2, tag) || !file.number(at + 2, 2, type) || !file.number(at + 4, offset_bytes, count))
            return false; // a directory cut short
        const auto slot = std::find(std::begin(tags), std::end(tags), tag) - std::begin(tags);
        // libtiff reads the first of entries of one tag and ignores the others.
        if (slot == field_count || found[slot].present || type_bytes(type) == 0)
            continue;
        tiff_entry& entry = found[slot];
        entry.present = true;
        entry.index = static_cast<int>(i);
        entry.type = type;
        entry.count = count;
        entry.values_at = at + 4 + offset_bytes;
        if (times(count, static_cast<std::uint64_t>(type_bytes(type))) > static_cast<std::uint64_t>(offset_bytes)) {
            std::uint64_t values_at = 0;
            if (!file.number(entry.values_at, offset_bytes, values_at) || values_at > static_cast<std::uint64_t>(in.size))
                entry.present = false;
            entry.values_at = static_cast<qint64>(values_at);
        }
    }

    // Each of these read as libtiff does; one it can't read fails the directory. SamplesPerPixel
    // comes first: BitsPerSample and Compression may hold a value per sample.
    if (!single(file, found[samples], 0xFFFF, image.samples) || image.samples == 0
        || !per_sample(file, found[compression], image.samples, image.compression)
        || !per_sample(file, found[bits], image.samples, image.bits) || image.bits == 0
        || !found[width].present || !single(file, found[width], 0xFFFFFFFF, image.width)
        || !found[height].present || !single(file, found[height], 0xFFFFFFFF, image.height)
        || image.width == 0 || image.height == 0 || !single(file, found[planar], 0xFFFF, image.planar)
        || !single(file, found[rows_per_strip], 0xFFFFFFFF, image.rows_per_strip)
        || !single(file, found[tile_width], 0xFFFFFFFF, image.tile_width)
        || !single(file, found[tile_length], 0xFFFFFFFF, image.tile_length))
        return false;
    // A photometric interpretation libtiff can't read is ignored, and guessed.
    if (!single(file, found[photometric], 0xFFFF, image.photometric))
        image.photometric = 0xFFFF;
    // Either tile dimension makes the image tiled; a tile of no rows or columns is refused.
    image.tiled = found[tile_width].present || found[tile_length].present;
    if (image.tiled && (image.tile_width == 0 || image.tile_length == 0))
        return false;
    // Strip and tile offsets (and sizes) are one field to libtiff: the later entry counts.
    const auto later = [](const tiff_entry& a, const tiff_entry& b) {
        return !b.present || (a.present && a.index > b.index) ? a : b;
    };
    image.offsets = later(found[strip_offsets], found[tile_offsets]);
    image.counts = later(found[strip_counts], found[tile_counts]);
    return true;
}

// The strips or tiles of the image, one set per plane where the planes lie apart.
std::uint64_t piece_count(const tiff_image& image)
{
    std::uint64_t pieces;
    if (image.tiled) {
        pieces = times(ceil_div(image.width, image.tile_width), ceil_div(image.height, image.tile_length));
    } else {
        const std::uint64_t rows = image.rows_per_strip == 0 || image.rows_per_strip > image.height
            ? image.height : image.rows_per_strip;
        pieces = ceil_div(image.height, rows);
    }
    return image.planar == PLANARCONFIG_SEPARATE && image.samples > 1 ? times(pieces, image.samples) : pieces;
}

// The bytes the compressed rows come from: the union of the ranges of the strips or tiles within
// the file, so that pieces that point at the same bytes count them once (the decoder decodes each
// from the same bytes again). Where the sizes mean nothing the file's size stands in: libtiff reads
// plain rows regardless of their sizes, finds old-style JPEG data through other fields, and
// estimates sizes that are missing, or a single strip's size of 0, up to the end of the file.
std::uint64_t bytes_held(const tiff_file& file, const tiff_image& image, std::uint64_t pieces)
{
    const auto whole_file = static_cast<std::uint64_t>(file.in.size);
    if (image.compression == COMPRESSION_NONE || image.compression == COMPRESSION_OJPEG || pieces > most_strips)
        return whole_file;
    std::vector<std::uint64_t> offsets, counts;
    if (!file.integers(image.offsets, pieces, offsets) || !file.integers(image.counts, pieces, counts)
        || (pieces == 1 && counts[0] == 0))
        return whole_file;
    // Each range clipped to the file (the decoder finds nothing beyond it), then merged.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(pieces);
    for (std::uint64_t i = 0; i < pieces; ++i) {
        const std::uint64_t end = std::min(plus(offsets[i], counts[i]), whole_file);
        if (offsets[i] < end)
            ranges.emplace_back(offsets[i], end);
    }
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t held = 0, covered = 0; // bytes held, and the end of the ranges merged so far
    for (const auto& [start, end] : ranges) {
        if (end > covered) {
            held += end - std::max(start, covered);
            covered = end;
        }
    }
    return held;
}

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

// The fewest bytes a compression codes the image's rows in.
struct coding_bound {
    enum class kind {
        bounded,   // at least `least` bytes, in `coding`
        unbounded, // a coder that spends next to nothing on a plain image: the size rule holds it
        unknown,   // no decoder here reads this compression
    };
    kind result = kind::unknown;
    std::uint64_t least = 0;
    const char* coding = "";
};

// libtiff codes every tile whole, past the image's right and bottom edges too, and FreeImage
// reads each into a buffer of a whole tile: a tiled image's coded area is that of its tiles (a
// tile of 16711664 columns over an image of 16 took 800 MB).
std::uint64_t coded_width(const tiff_image& image)
{
    return image.tiled ? times(ceil_div(image.width, image.tile_width), image.tile_width) : image.width;
}

std::uint64_t coded_height(const tiff_image& image)
{
    return image.tiled ? times(ceil_div(image.height, image.tile_length), image.tile_length) : image.height;
}

coding_bound least_coded_bytes(const tiff_file& file, const tiff_image& image, std::uint64_t rows)
{
    const auto bounded = [](std::uint64_t least, const char* coding) {
        return coding_bound {coding_bound::kind::bounded, least, coding};
    };
    const std::uint64_t w = coded_width(image), h = coded_height(image);
    switch (image.compression) {
    case COMPRESSION_NONE: return bounded(rows, "uncompressed");
    case COMPRESSION_PACKBITS: return bounded(times(ceil_div(rows, 128), 2), "PackBits");
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return bounded(ceil_div(rows, 1032), "Deflate");
    case COMPRESSION_LZW: return bounded(ceil_div(rows, 3641), "LZW");
    case COMPRESSION_JPEG: {
        std::uint64_t first_strip;
        if (file.integer(image.offsets, 0, first_strip) && arithmetic_jpeg(file.in, static_cast<qint64>(first_strip)))
            return {coding_bound::kind::unbounded, 0, "arithmetic JPEG"};
        [[fallthrough]];
    }
    case COMPRESSION_OJPEG: return bounded(ceil_div(times(ceil_div(w, 8), ceil_div(h, 8)), 8), "JPEG");
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW: return bounded(ceil_div(h, 8), "CCITT");
    case COMPRESSION_PIXARLOG: return bounded(ceil_div(rows, 2064), "Pixar log");
    case COMPRESSION_ZSTD: return bounded(ceil_div(rows, 32768), "Zstandard");
    case COMPRESSION_LZMA: return bounded(ceil_div(rows, 16384), "LZMA");
    case COMPRESSION_NEXT: return bounded(h, "NeXT");
    case COMPRESSION_THUNDERSCAN:
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return bounded(ceil_div(times(w, h), 128), "run-length");
    default:
        if (TIFFIsCODECConfigured(static_cast<std::uint16_t>(image.compression)))
            return {coding_bound::kind::unbounded, 0, "JBIG, WebP, LERC ..."};
        return {};
    }
}

} // namespace

bool tiff_rows_within_data(fields& in, const QString& name, const char* function)
{
    tiff_file file {in};
    tiff_image image;
    if (!read_first_directory(file, image))
        return true; // the decoder refuses it too
    const std::uint64_t held = bytes_held(file, image, piece_count(image));

    // The decoded rows, of the luma samples alone for YCbCr (its colour samples may be fewer).
    const bool separate = image.planar == PLANARCONFIG_SEPARATE && image.samples > 1;
    const std::uint64_t coded_samples = image.photometric == PHOTOMETRIC_YCBCR ? 1 : image.samples;
    const std::uint64_t w = coded_width(image), h = coded_height(image);
    const std::uint64_t rows = separate || coded_samples == 1
        ? times(times(coded_samples, h), ceil_div(times(w, image.bits), 8))
        : times(h, ceil_div(times(times(w, coded_samples), image.bits), 8));
    const coding_bound bound = least_coded_bytes(file, image, rows);
    if (bound.result == coding_bound::kind::unbounded)
        return true;
    if (bound.result == coding_bound::kind::unknown) {
        return refuse(function, name,
                      QString("its TIFF header claims %1 x %2 pixels in compression %3, which no decoder here reads")
                          .arg(image.width)
                          .arg(image.height)
                          .arg(image.compression));
    }
    if (bound.least <= held)
        return true;
    return refuse(function, name,
                  QString("its TIFF header claims %1 x %2 pixels of %3 bits, %4 bytes of rows, which need at least %5 "
                          "bytes in %6 coding, and its strips hold %7 bytes")
                      .arg(image.width)
                      .arg(image.height)
                      .arg(times(coded_samples, image.bits))
                      .arg(rows)
                      .arg(bound.least)
                      .arg(QString::fromLatin1(bound.coding))
                      .arg(held));
}

} // namespace zo::pixel_bound
