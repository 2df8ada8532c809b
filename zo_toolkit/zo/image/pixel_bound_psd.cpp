// The byte bound of Photoshop files (zo/image/pixel_data_bound_p.h).

#include "zo/image/pixel_data_bound_p.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zo::pixel_bound {

namespace {

// Products and sums of header fields, held at the largest value rather than wrapped.
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

std::uint64_t times(std::uint64_t a, std::uint64_t b)
{
    return a != 0 && b > most / a ? most : a * b;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b)
{
    return b > most - a ? most : a + b;
}

} // namespace

// Photoshop files (PSD, and PSB of version 2): the merged image follows the 26-byte header and
// three sections of a length each (the last one's 8 bytes long in PSB). Its compression (2 bytes)
// comes first, then the rows of every channel, plain, or coded in PackBits behind a table of each
// row's length (2 bytes a row, 4 in PSB); a PackBits run unpacks at most 128 bytes from 2. The
// decoder allocates the image and then reads each row, zeros where the file has ended. A file that
// names no channel still gets a grey image, so one channel's rows count at least.
bool psd_rows_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t signature, version, channels, height, width, depth;
    if (!in.be(0, 4, signature) || signature != 0x38425053 || !in.be(4, 2, version) || (version != 1 && version != 2)
        || !in.be(12, 2, channels) || !in.be(14, 4, height) || !in.be(18, 4, width) || !in.be(22, 2, depth))
        return true;
    qint64 at = 26;
    for (int section = 0; section < 3; ++section) {
        const int length_bytes = section == 2 && version == 2 ? 8 : 4;
        std::uint64_t length;
        if (!in.be(at, length_bytes, length) || length > in.after(at + length_bytes))
            return true; // the decoder finds no image data
        at += length_bytes + static_cast<qint64>(length);
    }
    std::uint64_t compression;
    if (!in.be(at, 2, compression))
        return true;
    at += 2;
    const std::uint64_t rows = times(std::max<std::uint64_t>(channels, 1), height);
    const std::uint64_t row_bytes = (times(width, depth) + 7) / 8;
    std::uint64_t needed;
    if (compression == 0)
        needed = times(rows, row_bytes);
    else if (compression == 1)
        needed = plus(times(rows, version == 1 ? 2 : 4), times(rows, (row_bytes + 127) / 128 * 2));
    else
        return true; // the decoder reads no other compression of the merged image
    return holds(in, name, function, "PSD header", width, height, times(depth, channels), needed, at);
}

} // namespace zo::pixel_bound
