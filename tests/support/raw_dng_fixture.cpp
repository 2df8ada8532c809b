#include "support/raw_dng_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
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
        entries_.push_back({tag, type, static_cast<std::uint32_t>(value.size() / unit[type]), value, -1, false});
    }
    // The entry holds the file offset of blob `index` (placed after all directories) or, for
    // add_ifd_offset, of directory `index`.
    void add_blob_offset(std::uint16_t tag, int index) { entries_.push_back({tag, LONG, 1, QByteArray(4, '\0'), index, false}); }
    void add_ifd_offset(std::uint16_t tag, int index) { entries_.push_back({tag, LONG, 1, QByteArray(4, '\0'), index, true}); }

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
                put32(out, (e.is_ifd ? ifd_offsets : blob_offsets)[static_cast<std::size_t>(e.reference)]);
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

QByteArray raw_dng_bytes(const raw_dng_options& o)
{
    // Real DNG files keep an RGB preview in IFD0 and the sensor data in a sub-IFD; without such a
    // preview the sensor data stand in IFD0, with a JPEG preview in IFD1 when there is one.
    const bool bitmap_preview = o.jpeg_preview.isEmpty() && !o.bitmap_preview.isEmpty();
    std::vector<QByteArray> blobs {sensor_data(o.width, o.height)};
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
    sensor.add(259, SHORT, shorts({1}));                     // no compression
    sensor.add(262, SHORT, shorts({32803}));                 // colour filter array
    sensor.add_blob_offset(273, 0);
    sensor.add(277, SHORT, shorts({1}));
    sensor.add(278, LONG, longs({o.height}));
    sensor.add(279, LONG, longs({static_cast<int>(blobs[0].size())}));
    sensor.add(284, SHORT, shorts({1}));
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
