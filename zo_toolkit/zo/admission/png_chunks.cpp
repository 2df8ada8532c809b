#include "zo/admission/png_chunks.h"

#include "zo/admission/refusal.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace zo {

namespace {

// The bytes a zlib stream of image data must unpack to for a width x height image of
// bits_per_pixel: every row of a plain image starts with its filter byte; an interlaced image is
// counted by its pixels alone. 0 for a header libpng refuses itself.
unsigned __int128 png_inflated_bytes(const unsigned char* ihdr)
{
    const auto be32 = [](const unsigned char* b) {
        return std::uint64_t(b[0]) << 24 | std::uint64_t(b[1]) << 16 | std::uint64_t(b[2]) << 8 | b[3];
    };
    const std::uint64_t width = be32(ihdr), height = be32(ihdr + 4);
    const unsigned depth = ihdr[8], colour_type = ihdr[9], interlace = ihdr[12];
    unsigned channels = 0;
    switch (colour_type) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
    }
    const unsigned __int128 bits = static_cast<unsigned __int128>(width) * depth * channels;
    if (interlace != 0)
        return bits * height / 8;
    return static_cast<unsigned __int128>(height) * (1 + (bits + 7) / 8);
}

} // namespace

bool png_chunks_within_data(const std::function<bool(std::uint64_t, unsigned char*)>& read, std::uint64_t size,
                            const QString& name)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8];
    if (size < 8 || !read(0, head) || std::memcmp(head, signature, 8) != 0)
        return true;
    unsigned char ihdr[16] = {};
    bool has_ihdr = false;
    std::uint64_t image_data = 0; // the bytes of the IDAT chunks that the file holds
    std::uint64_t offset = 8;
    while (offset + 8 <= size && read(offset, head)) {
        const std::uint64_t length = std::uint64_t(head[0]) << 24 | std::uint64_t(head[1]) << 16
            | std::uint64_t(head[2]) << 8 | head[3];
        const bool is_ancillary = (head[4] & 0x20) != 0;
        const std::uint64_t after = offset + 8 + length + 4; // data and CRC
        if (is_ancillary && after > size) {
            return refuse(Q_FUNC_INFO, name,
                          QString("its PNG chunk \"%1\" at byte %2 declares %3 bytes, more than the file holds")
                              .arg(QString::fromLatin1(reinterpret_cast<const char*>(head + 4), 4))
                              .arg(offset)
                              .arg(length));
        }
        if (offset == 8 && length == 13 && std::memcmp(head + 4, "IHDR", 4) == 0)
            has_ihdr = read(offset + 8, ihdr) && read(offset + 16, ihdr + 8);
        if (std::memcmp(head + 4, "IDAT", 4) == 0)
            image_data += std::min(length, size - (offset + 8));
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            break;
        offset = after;
    }
    // libpng allocates the rows before it inflates them, and refuses the file only when the
    // stream ends short. Deflate unpacks at most 1032 bytes from one (a match of 258 bytes in
    // two bits), whatever the zlib header and the block headers add.
    constexpr unsigned largest_ratio = 1032;
    const unsigned __int128 needed = has_ihdr ? png_inflated_bytes(ihdr) : 0;
    if (needed > static_cast<unsigned __int128>(image_data + 1) * largest_ratio) {
        return refuse(Q_FUNC_INFO, name,
                      QString("its PNG image data of %1 bytes can't hold the %2 x %3 pixels its header claims")
                          .arg(image_data)
                          .arg(qFromBigEndian<quint32>(ihdr))
                          .arg(qFromBigEndian<quint32>(ihdr + 4)));
    }
    return true;
}

bool png_chunks_within_data(QIODevice& source, const QString& name)
{
    const qint64 size = source.size();
    return png_chunks_within_data(
        [&source](std::uint64_t offset, unsigned char* out) {
            return source.seek(static_cast<qint64>(offset)) && source.read(reinterpret_cast<char*>(out), 8) == 8;
        },
        size > 0 ? static_cast<std::uint64_t>(size) : 0, name);
}

} // namespace zo
