// The byte bound of Photoshop files (zo/admission/pixel_data_bound_p.h).

#include "zo/admission/pixel_data_bound_p.h"
#include "zo/admission/refusal.h"
#include "zo/admission/saturating.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace zo::pixel_bound {

namespace {

using saturating::plus;
using saturating::times;

// The refusal of a section or resource whose length runs past the end of the file.
bool refuse_length(const char* function, const QString& name, const char* what, std::uint64_t length, std::uint64_t held)
{
    return refuse(function, name,
                  QString("its PSD %1 claims %2 bytes, and the file holds %3 after it").arg(QString::fromLatin1(what)).arg(length).arg(held));
}

// A thumbnail resource (1033, 1036) whose data, `size` bytes by its size field, starts at `at`:
// 28 bytes of header, then a JPEG stream (format 1), decoded at the size its frame claims, or rows
// of `bits` per pixel, read into an image of the size the header claims; the decoder decodes it
// whenever it reads the file's header. It hands the JPEG decoder the file from the stream's start
// on, so that a stream without its end reads on past the resource into the layers; but every
// writer puts the whole stream inside the resource, so its scan data is counted only there (a
// 1 x 1 PSD whose thumbnail claimed 30000 x 30000 with its scan data in 1.8 MB of layers took
// 1.8 GB). Rows are read in full, on past the resource where they are missing.
bool psd_thumbnail_within_data(fields& in, qint64 at, std::int64_t size, const QString& name, const char* function)
{
    std::uint64_t format, width, height, bits;
    if (!in.be(at, 4, format) || !in.be(at + 4, 4, width) || !in.be(at + 8, 4, height) || !in.be(at + 24, 2, bits))
        return true;
    if (format == 1)
        return embedded_jpeg_within_data(in, at + 28, at + size, name, function, "PSD thumbnail's JPEG frame header");
    const std::uint64_t w = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(width))));
    const std::uint64_t h = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(height))));
    return holds(in, name, function, "PSD thumbnail", w, h, bits, times(h, (times(w, bits) + 7) / 8), at + 28);
}

// The image resources of `length` bytes from `start`, walked as the decoder walks them, each
// thumbnail bounded on the way. The decoder counts the bytes it has read against the section's
// length and stops at the first read that leaves the count odd. A block that isn't a resource
// ("8BIM") is 4 bytes skipped. A resource gives its size (a signed field, rounded up to even; none
// read when not above 0), and the decoder reads: some resources at a fixed size, whatever size they
// give; those it keeps (profile, metadata) into a buffer of the size they give, which is refused
// when the file can't fill it; a thumbnail, after which it goes on 28 bytes before the resource's
// end when the thumbnail is a JPEG stream (its reader measures the end before it reads its own
// header), else at the end; any other up to its size, within the section. So a JPEG thumbnail of a
// size below 28 takes the walk back, and one of 16 back to its own start, round and round for ever.
bool psd_resources_within_data(fields& in, qint64 start, std::uint64_t length, const QString& name,
                               const char* function)
{
    const auto total = static_cast<std::int64_t>(static_cast<std::int32_t>(length)); // a signed field to the decoder
    std::int64_t done = 0;
    bool went_back = false;
    std::unordered_set<std::int64_t> seen; // where resources began once the walk went back
    while (done < total) {
        if (went_back && !seen.insert(done).second) {
            return refuse(function, name,
                          QStringLiteral("a thumbnail among its PSD image resources sends the decoder back to the same "
                                         "resource, decoding it again for ever"));
        }
        std::uint64_t type, id, name_length, size_field;
        if (!in.be(start + done, 4, type))
            return true; // the decoder stops here, and refuses the file
        done += 4;
        if (done % 2 != 0)
            return true; // the decoder stops here too
        if (type != 0x3842494D) // "8BIM"
            continue;
        if (!in.be(start + done, 2, id) || !in.be(start + done + 2, 1, name_length))
            return true;
        done += 3 + static_cast<std::int64_t>(name_length) + (name_length % 2 == 0 ? 1 : 0);
        if (!in.be(start + done, 4, size_field))
            return true;
        done += 4;
        std::int64_t size = static_cast<std::int32_t>(size_field);
        size += size % 2 != 0 ? 1 : 0;
        if (size <= 0)
            continue;
        const qint64 at = start + done;
        switch (id) {
        case 1000: done += 10; break;
        case 1005: done += 16; break;
        case 1007: done += 14; break;
        case 1034:
        case 1046:
        case 1047: done += 2; break;
        case 1037: done += 4; break;
        case 1028:
        case 1039:
        case 1058:
        case 1059:
        case 1060:
            // Read into a buffer of the size given, zeros past the end of the file.
            if (static_cast<std::uint64_t>(size) > in.after(at))
                return refuse_length(function, name, "image resource", static_cast<std::uint64_t>(size), in.after(at));
            done += size;
            break;
        case 1033:
        case 1036: {
            std::uint64_t format;
            if (!in.be(at, 4, format))
                return true;
            if (!psd_thumbnail_within_data(in, at, size, name, function))
                return false;
            const bool jpeg = format == 1;
            done += jpeg ? size - 28 : size;
            went_back = went_back || (jpeg && size < 28);
            break;
        }
        default: done += std::min<std::int64_t>(size, total - done); break;
        }
    }
    return true;
}

// The refusal of run-length rows the decoder can't unpack within its buffers.
bool refuse_rows(const char* function, const QString& name, const char* why, std::uint64_t row)
{
    return refuse(function, name, QString("its PSD run-length row %1 %2").arg(row).arg(QString::fromLatin1(why)));
}

// The decoder reads the run-length rows of the channels it keeps (one for grey, indexed, bitmap
// and duotone images, up to four for colour ones) one after the other, each of the length its
// table gives, and unpacks each into a buffer of one row's bytes. It moves on by each packet's
// whole count, even past the row's end: a packet after that copies a negative count (a crash). A
// literal packet longer than what is left of the row's bytes, or a run packet without its byte,
// reads past them and goes on counting down from below zero. Rows the file doesn't hold are
// unpacked from whatever the buffer held before. Each kept row is walked as the decoder unpacks
// it.
bool psd_run_length_rows_unpack(fields& in, qint64 table_at, std::uint64_t version, std::uint64_t channels,
                                std::uint64_t height, std::uint64_t mode, std::uint64_t width, std::uint64_t depth,
                                const QString& name, const char* function)
{
    std::uint64_t kept;
    if (mode == 0 || mode == 1 || mode == 2 || mode == 8 || (mode == 7 && channels < 3))
        kept = 1;
    else if (mode == 3 || mode == 4 || mode == 7 || mode == 9)
        kept = std::min<std::uint64_t>(channels, 4);
    else
        return true; // the decoder reads no rows of other modes
    if (channels > 56 || depth > 16)
        return true; // nor of these
    kept = std::min(kept, channels);
    const std::uint64_t line = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
    const int entry = version == 1 ? 2 : 4;
    qint64 at = table_at + static_cast<qint64>(channels * height) * entry;
    // The table is read a block at a time apart from the rows, which the field window follows.
    constexpr std::uint64_t block_rows = 16384;
    std::vector<unsigned char> block;
    for (std::uint64_t row = 0; row < kept * height; ++row) {
        const std::uint64_t in_block = row % block_rows;
        if (in_block == 0) {
            const std::uint64_t count = std::min(block_rows, kept * height - row);
            block.resize(static_cast<std::size_t>(count) * entry);
            if (!in.read(table_at + static_cast<qint64>(row) * entry, block.data(), static_cast<qint64>(block.size())))
                return true;
        }
        const unsigned char* field = block.data() + in_block * entry;
        const std::uint64_t length =
            entry == 2 ? std::uint64_t(field[0]) << 8 | field[1]
                       : std::uint64_t(field[0]) << 24 | std::uint64_t(field[1]) << 16 | std::uint64_t(field[2]) << 8 | field[3];
        if (length > in.after(at))
            return refuse_rows(function, name, "runs past the end of the file", row);
        const qint64 end = at + static_cast<qint64>(length);
        std::uint64_t unpacked = 0;
        for (qint64 p = at; p < end;) {
            std::uint64_t code;
            if (!in.byte(p++, code))
                return true;
            if (code == 128)
                continue;
            if (unpacked > line)
                return refuse_rows(function, name, "unpacks past its end and goes on", row);
            const std::uint64_t count = code < 128 ? code + 1 : 257 - code;
            const qint64 bytes = code < 128 ? static_cast<qint64>(count) : 1;
            if (bytes > end - p)
                return refuse_rows(function, name, "ends inside a packet", row);
            unpacked += count;
            p += bytes;
        }
        at = end;
    }
    return true;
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
    std::uint64_t signature, version, channels, height, width, depth, mode;
    if (!in.be(0, 4, signature) || signature != 0x38425053 || !in.be(4, 2, version) || (version != 1 && version != 2)
        || !in.be(12, 2, channels) || !in.be(14, 4, height) || !in.be(18, 4, width) || !in.be(22, 2, depth)
        || !in.be(24, 2, mode))
        return true;
    qint64 at = 26;
    for (int section = 0; section < 3; ++section) {
        const int length_bytes = section == 2 && version == 2 ? 8 : 4;
        std::uint64_t length;
        if (!in.be(at, length_bytes, length))
            return true;
        if (section == 1 && !psd_resources_within_data(in, at + 4, length, name, function))
            return false;
        // The merged image follows the sections: one that runs past the end leaves none. The
        // decoder allocates the colour-mode data at its length, though, and reads it, zeros past
        // the end of the file, before it finds that out.
        static const char* const sections[] = {"colour-mode data", "image resource section", "layer section"};
        if (length > in.after(at + length_bytes))
            return refuse_length(function, name, sections[section], length, in.after(at + length_bytes));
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
    if (!holds(in, name, function, "PSD header", width, height, times(depth, channels), needed, at))
        return false;
    return compression == 0
        || psd_run_length_rows_unpack(in, at, version, channels, height, mode, width, depth, name, function);
}

} // namespace zo::pixel_bound
