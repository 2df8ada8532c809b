/*
 * Walks the chunk headers of a PNG and refuses it when an ancillary chunk claims more bytes than
 * the data holds. The walk reads 8 bytes at a time through a callback, so it never loads chunk
 * contents; the QIODevice overload supplies one that seeks and reads, moving the device's
 * position. Data without the PNG signature, or a header that can't be read, counts as acceptable.
 */
#include "zo/image/png_chunks.h"

#include <QDebug>
#include <QIODevice>

#include <cstring>

namespace zo {

bool png_chunks_within_data(const std::function<bool(std::uint64_t, unsigned char*)>& read, std::uint64_t size,
                            const QString& name)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8];
    if (size < 8 || !read(0, head) || std::memcmp(head, signature, 8) != 0)
        return true;
    std::uint64_t offset = 8;
    while (offset + 8 <= size && read(offset, head)) {
        const std::uint64_t length = std::uint64_t(head[0]) << 24 | std::uint64_t(head[1]) << 16
            | std::uint64_t(head[2]) << 8 | head[3];
        const bool is_ancillary = (head[4] & 0x20) != 0;
        // The 64-bit sum can't wrap on a 32-bit length. With 100 bytes in all, a chunk at 33
        // declaring 55 ends exactly at 100 and passes; 56 is refused if ancillary, while a
        // critical chunk just ends the loop.
        const std::uint64_t after = offset + 8 + length + 4; // data and CRC
        if (is_ancillary && after > size) {
            qWarning().noquote() << QString("%1 refuses %2: its PNG chunk \"%3\" at byte %4 declares %5 bytes, "
                                            "more than the file holds")
                                        .arg(Q_FUNC_INFO, name)
                                        .arg(QString::fromLatin1(reinterpret_cast<const char*>(head + 4), 4))
                                        .arg(offset)
                                        .arg(length);
            return false;
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            break;
        offset = after;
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
