#include "support/raw_dng_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace zo_test {

namespace {

enum tiff_type : std::uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, UNDEFINED = 7, SRATIONAL = 10 };

void put16(QByteArray& out, std::uint32_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF));
}

void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

QByteArray shorts(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        put16(out, static_cast<std::uint32_t>(v));
    return out;
}

QByteArray longs(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        put32(out, static_cast<std::uint32_t>(v));
    return out;
}

// Numerator, denominator pairs (signed for SRATIONAL: two's complement).
QByteArray rationals(std::initializer_list<std::pair<int, int>> values)
{
    QByteArray out;
    for (const auto& v : values) {
        put32(out, static_cast<std::uint32_t>(v.first));
        put32(out, static_cast<std::uint32_t>(v.second));
    }
    return out;
}

QByteArray ascii(const char* text)
{
    return QByteArray(text, static_cast<int>(qstrlen(text)) + 1);
}

// One image file directory. Values longer than four bytes follow the entries; an entry may
// instead point at a blob placed after all directories.
class tiff_ifd {
public:
    void add(std::uint16_t tag, tiff_type type, const QByteArray& value)
    {
        static const int unit[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8};
        entries_.push_back({tag, type, static_cast<std::uint32_t>(value.size() / unit[type]), value, -1, false, {}});
    }
    // The entry holds the file offset of blob `index` (placed after all directories) or, for
    // add_ifd_offset, of directory `index`.
    void add_blob_offset(std::uint16_t tag, int index) { add_blob_offsets(tag, index, {0}); }
    void add_ifd_offset(std::uint16_t tag, int index)
    {
        entries_.push_back({tag, LONG, 1, QByteArray(4, '\0'), index, true, {0}});
    }
    // The file offsets of places within blob `index`, `within` bytes from its start.
    void add_blob_offsets(std::uint16_t tag, int index, const std::vector<std::uint32_t>& within)
    {
        entries_.push_back({tag, LONG, static_cast<std::uint32_t>(within.size()), QByteArray(4 * int(within.size()), '\0'),
                            index, false, within});
    }

    int size() const
    {
        int bytes = 2 + 12 * static_cast<int>(entries_.size()) + 4;
        for (const entry& e : entries_)
            bytes += e.value.size() > 4 ? (e.value.size() + 1) / 2 * 2 : 0;
        return bytes;
    }

    QByteArray bytes(std::uint32_t at, std::uint32_t next, const std::vector<std::uint32_t>& ifd_offsets,
                     const std::vector<std::uint32_t>& blob_offsets) const
    {
        std::vector<entry> sorted = entries_;
        std::sort(sorted.begin(), sorted.end(), [](const entry& a, const entry& b) { return a.tag < b.tag; });
        QByteArray out;
        QByteArray extra;
        const std::uint32_t extra_at = at + 2 + 12 * static_cast<std::uint32_t>(sorted.size()) + 4;
        put16(out, static_cast<std::uint32_t>(sorted.size()));
        for (const entry& e : sorted) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            if (e.reference >= 0) {
                const std::uint32_t base = (e.is_ifd ? ifd_offsets : blob_offsets)[static_cast<std::size_t>(e.reference)];
                QByteArray offsets;
                for (std::uint32_t within : e.within)
                    put32(offsets, base + within);
                if (offsets.size() <= 4) {
                    out.append(offsets);
                } else {
                    put32(out, extra_at + static_cast<std::uint32_t>(extra.size()));
                    extra.append(offsets);
                }
            } else if (e.value.size() <= 4) {
                out.append(e.value).append(QByteArray(4 - e.value.size(), '\0'));
            } else {
                put32(out, extra_at + static_cast<std::uint32_t>(extra.size()));
                extra.append(e.value);
                if (extra.size() % 2)
                    extra.append('\0');
            }
        }
        put32(out, next);
        return out + extra;
    }

private:
    struct entry {
        std::uint16_t tag;
        tiff_type type;
        std::uint32_t count;
        QByteArray value;
        int reference; // -1: the value itself
        bool is_ifd;
        std::vector<std::uint32_t> within; // with a reference: offsets within the blob
    };
    std::vector<entry> entries_;
};

QByteArray sensor_data(int width, int height)
{
    QByteArray out;
    out.reserve(width * height * 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            put16(out, raw_dng_sample(x, y));
    }
    return out;
}

// Lossless JPEG (ITU T.81 process 14): one Huffman table for the difference categories 0..16,
// shorter codes for the categories of the sensor's noise.
class lossless_jpeg_writer {
public:
    // The JPEG header of a frame of width x height pixels of `components` samples each, 12 bits,
    // predictor 1.
    static QByteArray header(int width, int height, int components)
    {
        QByteArray out("\xFF\xD8", 2);
        out.append("\xFF\xC4", 2);                          // DHT: table 0
        put_be16(out, 2 + 1 + 16 + 17);
        out.append('\0');
        for (int length = 1; length <= 16; ++length)
            out.append(char(std::count(std::begin(code_lengths), std::end(code_lengths), length)));
        for (int length = 1; length <= 16; ++length)
            for (int category = 0; category <= 16; ++category)
                if (code_lengths[category] == length)
                    out.append(char(category));
        out.append("\xFF\xC3", 2);                          // SOF3
        put_be16(out, 8 + 3 * components);
        out.append(char(12));
        put_be16(out, static_cast<std::uint32_t>(height));
        put_be16(out, static_cast<std::uint32_t>(width));
        out.append(char(components));
        for (int c = 0; c < components; ++c)
            out.append(char(c + 1)).append(char(0x11)).append('\0');
        out.append("\xFF\xDA", 2);                          // SOS
        put_be16(out, 6 + 2 * components);
        out.append(char(components));
        for (int c = 0; c < components; ++c)
            out.append(char(c + 1)).append('\0');
        out.append(char(1)).append('\0').append('\0');      // predictor 1, no point transform
        return out;
    }

    // The coded rows of width x height values (row by row, the components interleaved).
    static QByteArray encode(const std::vector<std::uint16_t>& values, int width, int height, int components)
    {
        std::uint32_t codes[17] = {};
        for (int length = 1, code = 0; length <= 16; ++length, code <<= 1)
            for (int category = 0; category <= 16; ++category)
                if (code_lengths[category] == length)
                    codes[category] = static_cast<std::uint32_t>(code++);
        QByteArray out = header(width, height, components);
        bit_sink bits {out};
        std::vector<int> first(static_cast<std::size_t>(components), 1 << 11);
        for (int y = 0; y < height; ++y) {
            const std::uint16_t* row = values.data() + static_cast<std::size_t>(y) * width * components;
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < components; ++c) {
                    const int value = row[x * components + c];
                    // The first column is predicted from the row above, the rest from the left.
                    const int predicted = x == 0 ? first[static_cast<std::size_t>(c)] : row[(x - 1) * components + c];
                    if (x == 0)
                        first[static_cast<std::size_t>(c)] = value;
                    const int difference = value - predicted;
                    int category = 0;
                    while ((std::abs(difference) >> category) != 0)
                        ++category;
                    bits.put(codes[category], code_lengths[category]);
                    if (category > 0)
                        bits.put(static_cast<std::uint32_t>(difference < 0 ? difference - 1 : difference)
                                     & ((1u << category) - 1), category);
                }
            }
        }
        bits.finish();
        out.append("\xFF\xD9", 2);
        return out;
    }

private:
    static constexpr int code_lengths[17] = {6, 6, 6, 6, 6, 5, 4, 3, 3, 3, 4, 5, 6, 6, 6, 6, 6};

    static void put_be16(QByteArray& out, std::uint32_t v) { out.append(char(v >> 8 & 0xFF)).append(char(v & 0xFF)); }

    struct bit_sink {
        QByteArray& out;
        std::uint32_t buffer = 0;
        int count = 0;
        void put(std::uint32_t value, int length)
        {
            for (int i = length - 1; i >= 0; --i) {
                buffer = buffer << 1 | (value >> i & 1);
                if (++count == 8)
                    flush_byte();
            }
        }
        void flush_byte()
        {
            out.append(char(buffer));
            if ((buffer & 0xFF) == 0xFF)
                out.append('\0'); // a coded 0xFF byte is followed by a zero byte
            buffer = 0;
            count = 0;
        }
        void finish()
        {
            while (count != 0)
                put(1, 1);
        }
    };
};

// Tiles of 256 pixels a side, or of the image's own (even) width and height when it is smaller.
QSize lossless_jpeg_tile(int width, int height)
{
    return QSize(std::min(256, (width + 1) / 2 * 2), std::min(256, height));
}

// The sensor data in tiles, left to right, top to bottom, each a JPEG of half the tile's width
// in two components; `offsets` receives where each begins. Tiles past the image's right or
// bottom edge repeat its last column or row.
QByteArray lossless_jpeg_tiles(int width, int height, std::vector<std::uint32_t>& offsets)
{
    const int tw = lossless_jpeg_tile(width, height).width();
    const int th = lossless_jpeg_tile(width, height).height();
    QByteArray out;
    std::vector<std::uint16_t> tile(static_cast<std::size_t>(tw) * th);
    for (int top = 0; top < height; top += th) {
        for (int left = 0; left < width; left += tw) {
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x)
                    tile[static_cast<std::size_t>(y) * tw + x]
                        = raw_dng_sample(std::min(left + x, width - 1), std::min(top + y, height - 1));
            offsets.push_back(static_cast<std::uint32_t>(out.size()));
            out += lossless_jpeg_writer::encode(tile, tw / 2, th, 2);
            if (out.size() % 2)
                out.append('\0');
        }
    }
    return out;
}

QByteArray preview_data(const QSize& size)
{
    QByteArray out;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            unsigned char rgb[3];
            raw_dng_preview_rgb(x, y, rgb);
            out.append(reinterpret_cast<const char*>(rgb), 3);
        }
    }
    return out;
}

} // namespace

std::uint16_t raw_dng_sample(int x, int y)
{
    // Ramps that repeat, so that files of any size stay below the white level.
    int base = 0;
    switch ((y % 2) * 2 + x % 2) {
    case 0: base = 300 + 13 * (x % 200); break;          // red
    case 3: base = 200 + 7 * ((x + y) % 300); break;     // blue
    default: base = 500 + 9 * (y % 250); break;          // green
    }
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<std::uint16_t>(raw_dng_black + base + static_cast<int>(h % 400));
}

void raw_dng_preview_rgb(int x, int y, unsigned char rgb[3])
{
    rgb[0] = static_cast<unsigned char>(40 * x);
    rgb[1] = static_cast<unsigned char>(60 * y);
    rgb[2] = 128;
}

namespace {

enum class sensor_layout { uncompressed_strip, lossless_jpeg_tiles, lossless_jpeg_strip };

// The DNG of options `o` whose sensor data are `sensor_bytes`, laid out as `layout` says (tiles begin at
// `tile_offsets` within it).
QByteArray dng_file(const raw_dng_options& o, const QByteArray& sensor_bytes, sensor_layout layout,
                    const std::vector<std::uint32_t>& tile_offsets)
{
    // Real DNG files keep an RGB preview in IFD0 and the sensor data in a sub-IFD; without such a
    // preview the sensor data stand in IFD0, with a JPEG preview in IFD1 when there is one.
    const bool bitmap_preview = o.jpeg_preview.isEmpty() && !o.bitmap_preview.isEmpty();
    std::vector<QByteArray> blobs {sensor_bytes};
    std::vector<tiff_ifd> ifds(bitmap_preview || !o.jpeg_preview.isEmpty() ? 2 : 1);
    tiff_ifd& first = ifds[0];
    tiff_ifd& sensor = bitmap_preview ? ifds[1] : ifds[0];

    first.add(271, ASCII, ascii("Zoze"));
    first.add(272, ASCII, ascii("Test"));
    first.add(274, SHORT, shorts({o.orientation}));
    if (!o.icc_profile.isEmpty())
        first.add(34675, UNDEFINED, o.icc_profile);            // InterColorProfile
    first.add(50706, BYTE, QByteArray("\x01\x04\x00\x00", 4)); // DNGVersion 1.4
    first.add(50707, BYTE, QByteArray("\x01\x01\x00\x00", 4)); // DNGBackwardVersion
    first.add(50708, ASCII, ascii("Zoze Test"));             // UniqueCameraModel
    first.add(50721, SRATIONAL, rationals({{8, 10}, {-2, 10}, {-1, 10}, {-3, 10}, {11, 10}, {2, 10}, {0, 10}, {1, 10}, {7, 10}}));
    first.add(50728, RATIONAL, rationals({{1, 2}, {1, 1}, {2, 3}})); // AsShotNeutral
    first.add(50778, SHORT, shorts({21}));                   // CalibrationIlluminant1 D65

    sensor.add(254, LONG, longs({0}));
    sensor.add(256, LONG, longs({o.width}));
    sensor.add(257, LONG, longs({o.height}));
    sensor.add(258, SHORT, shorts({16}));
    sensor.add(262, SHORT, shorts({32803}));                 // colour filter array
    sensor.add(277, SHORT, shorts({1}));
    sensor.add(284, SHORT, shorts({1}));
    if (layout == sensor_layout::lossless_jpeg_tiles) {
        sensor.add(259, SHORT, shorts({7}));                 // lossless JPEG
        sensor.add(322, LONG, longs({lossless_jpeg_tile(o.width, o.height).width()}));
        sensor.add(323, LONG, longs({lossless_jpeg_tile(o.width, o.height).height()}));
        sensor.add_blob_offsets(324, 0, tile_offsets);
        QByteArray counts;
        for (std::size_t i = 0; i < tile_offsets.size(); ++i)
            put32(counts, (i + 1 < tile_offsets.size() ? tile_offsets[i + 1] : static_cast<std::uint32_t>(blobs[0].size()))
                              - tile_offsets[i]);
        sensor.add(325, LONG, counts);
    } else {
        sensor.add(259, SHORT, shorts({layout == sensor_layout::lossless_jpeg_strip ? 7 : 1}));
        sensor.add_blob_offset(273, 0);
        sensor.add(278, LONG, longs({o.height}));
        sensor.add(279, LONG, longs({static_cast<int>(blobs[0].size())}));
    }
    sensor.add(33421, SHORT, shorts({2, 2}));                // CFARepeatPatternDim
    sensor.add(33422, BYTE, QByteArray("\x00\x01\x01\x02", 4)); // CFAPattern RGGB
    sensor.add(50714, SHORT, shorts({raw_dng_black}));
    sensor.add(50717, SHORT, shorts({raw_dng_white}));
    sensor.add(50829, LONG, longs({o.top, o.left, o.height - o.bottom, o.width - o.right})); // ActiveArea

    if (bitmap_preview) {
        blobs.push_back(preview_data(o.bitmap_preview));
        first.add(254, LONG, longs({1}));                    // reduced resolution
        first.add(256, LONG, longs({o.bitmap_preview.width()}));
        first.add(257, LONG, longs({o.bitmap_preview.height()}));
        first.add(258, SHORT, shorts({8, 8, 8}));
        first.add(259, SHORT, shorts({1}));
        first.add(262, SHORT, shorts({2}));                  // RGB
        first.add_blob_offset(273, 1);
        first.add(277, SHORT, shorts({3}));
        first.add(278, LONG, longs({o.bitmap_preview.height()}));
        first.add(279, LONG, longs({static_cast<int>(blobs[1].size())}));
        first.add(284, SHORT, shorts({1}));
        first.add_ifd_offset(330, 1);                        // SubIFDs: the sensor data
    } else if (!o.jpeg_preview.isEmpty()) {
        blobs.push_back(o.jpeg_preview);
        ifds[1].add(254, LONG, longs({1}));
        ifds[1].add(259, SHORT, shorts({6}));                // JPEG
        ifds[1].add_blob_offset(513, 1);
        ifds[1].add(514, LONG, longs({static_cast<int>(o.jpeg_preview.size())}));
    }

    std::vector<std::uint32_t> ifd_offsets;
    std::uint32_t at = 8;
    for (const tiff_ifd& ifd : ifds) {
        ifd_offsets.push_back(at);
        at += static_cast<std::uint32_t>(ifd.size());
    }
    std::vector<std::uint32_t> blob_offsets;
    for (const QByteArray& blob : blobs) {
        blob_offsets.push_back(at);
        at += static_cast<std::uint32_t>((blob.size() + 1) / 2 * 2);
    }

    QByteArray file("II*\0", 4);
    put32(file, ifd_offsets[0]);
    // A sub-IFD is reached from its parent only; IFD1 of a JPEG preview follows IFD0.
    const std::uint32_t next = ifds.size() > 1 && !bitmap_preview ? ifd_offsets[1] : 0;
    file += ifds[0].bytes(ifd_offsets[0], next, ifd_offsets, blob_offsets);
    if (ifds.size() > 1)
        file += ifds[1].bytes(ifd_offsets[1], 0, ifd_offsets, blob_offsets);
    for (const QByteArray& blob : blobs) {
        file += blob;
        if (blob.size() % 2)
            file.append('\0');
    }
    return file;
}

} // namespace

QByteArray raw_dng_bytes(const raw_dng_options& o)
{
    if (!o.lossless_jpeg)
        return dng_file(o, sensor_data(o.width, o.height), sensor_layout::uncompressed_strip, {});
    std::vector<std::uint32_t> tile_offsets;
    QByteArray tiles = lossless_jpeg_tiles(o.width, o.height, tile_offsets);
    if (o.lossless_jpeg_cut > 0) {
        const int end_marker = tiles.lastIndexOf(QByteArray("\xFF\xD9", 2));
        tiles = tiles.left(std::max<int>(int(tile_offsets.back()), end_marker - o.lossless_jpeg_cut))
            + QByteArray("\xFF\xD9", 2);
    }
    return dng_file(o, tiles, sensor_layout::lossless_jpeg_tiles, tile_offsets);
}

QByteArray raw_dng_lossless_jpeg_claim(int width, int height)
{
    raw_dng_options o;
    o.width = width;
    o.height = height;
    const QByteArray jpeg
        = lossless_jpeg_writer::header(width / 2, height, 2) + QByteArray(8, '\x5A') + QByteArray("\xFF\xD9", 2);
    return dng_file(o, jpeg, sensor_layout::lossless_jpeg_strip, {});
}

QByteArray raw_dng_uncompressed_claim(int width, int height, int rows)
{
    raw_dng_options o;
    o.width = width;
    o.height = height;
    return dng_file(o, sensor_data(width, rows), sensor_layout::uncompressed_strip, {});
}

QByteArray raw_tiff_header(int width, int height, const QByteArray& make, const QByteArray& model,
                           const QByteArray& unique_model)
{
    tiff_ifd ifd;
    ifd.add(256, LONG, longs({width}));
    ifd.add(257, LONG, longs({height}));
    ifd.add(258, SHORT, shorts({16}));
    ifd.add(259, SHORT, shorts({1}));
    ifd.add(262, SHORT, shorts({32803}));
    ifd.add(271, ASCII, make + '\0');
    ifd.add(272, ASCII, model + '\0');
    ifd.add(273, LONG, longs({400})); // past the end: there are no pixels
    ifd.add(277, SHORT, shorts({1}));
    ifd.add(278, LONG, longs({height}));
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 2;
    ifd.add(279, LONG, longs({static_cast<int>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu))}));
    if (!unique_model.isEmpty())
        ifd.add(50708, ASCII, unique_model + '\0');
    QByteArray file("II*\0", 4);
    put32(file, 8);
    return file + ifd.bytes(8, 0, {}, {});
}

QByteArray hasselblad_model_overflow()
{
    // With an empty model LibRaw takes the unique model for it, then appends the sensor's name
    // ("-20c" for a 5568 x 3648 sensor) to its 63 characters.
    return raw_tiff_header(5568, 3648, "Hasselblad", "Q", "Q" + QByteArray(62, 'x'));
}

QString write_raw_dng(const QString& dir, const QString& name, const raw_dng_options& options)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    const QByteArray bytes = raw_dng_bytes(options);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "could not write " << path.toStdString();
        return QString();
    }
    return path;
}

} // namespace zo_test
