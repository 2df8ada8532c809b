#include "zo/image/pixel_data_bound.h"

#include "zo/image/png_chunks.h"

#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zo {

namespace {

// Little-endian fields of the source; false past its end.
struct fields {
    QIODevice& source;
    qint64 size;
    bool le(qint64 offset, int bytes, std::uint64_t& value)
    {
        unsigned char b[4];
        if (offset < 0 || offset > size - bytes || !source.seek(offset)
            || source.read(reinterpret_cast<char*>(b), bytes) != bytes)
            return false;
        value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | b[i];
        return true;
    }
};

// The bytes of `rows` rows of `width` pixels of `bits` each, padded to 4 bytes as bitmaps are,
// but the last row's padding, which a writer may leave out.
std::uint64_t bitmap_row_bytes(std::uint64_t width, std::uint64_t rows, std::uint64_t bits)
{
    if (width == 0 || rows == 0)
        return 0;
    const std::uint64_t pitch = (width * bits + 31) / 32 * 4;
    return (rows - 1) * pitch + (width * bits + 7) / 8;
}

void warn_short(const char* function, const QString& name, const char* what, std::uint64_t width, std::uint64_t height,
                std::uint64_t bits, std::uint64_t needed, qint64 held)
{
    qWarning().noquote() << QString("%1 refuses to load %2: its %3 claims %4 x %5 pixels of %6 bits, %7 bytes of rows, "
                                    "and the file holds %8 bytes after its header")
                                .arg(QString::fromLatin1(function), name, QString::fromLatin1(what))
                                .arg(width)
                                .arg(height)
                                .arg(bits)
                                .arg(needed)
                                .arg(std::max<qint64>(0, held));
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

} // namespace

bool pixel_rows_within_data(QIODevice& source, const QByteArray& format, const QString& name, const char* function)
{
    fields in {source, std::max<qint64>(0, source.size())};
    bool fits = true;
    if (format == "bmp")
        fits = bmp_rows_within_data(in, name, function);
    else if (format == "ico" || format == "cur")
        fits = icon_rows_within_data(in, name, function);
    source.seek(0);
    return fits;
}

} // namespace zo
