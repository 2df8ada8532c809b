// The byte bounds of JPEG files and of JNG files, whose colour image is a JPEG stream split over
// chunks (zo/admission/pixel_data_bound_p.h).
//
// A Huffman-coded scan gives every 8 x 8 block of its components at least one code of at least
// one bit (the DC difference; so does a progressive file's first DC scan of a component), and a
// whole file codes every component of its frame. So the bytes from the first scan to the end of
// the file hold at least a bit per block of every component, each counted at its own sampling,
// whichever component comes first and however the image is cut into scans; a file cut short still
// loads grey from what it holds as long as that much is there. Arithmetic coding has no such floor: its coder
// spends a small fraction of a bit on a likely decision, and cjpeg codes a flat 4000 x 4000 grey
// image in 3 bytes after its scan header (250,000 blocks), so a valid file of a hundred bytes may
// claim 30000 x 30000. Such frames are left to the size rule.

#include "zo/admission/pixel_data_bound.h"
#include "zo/admission/pixel_data_bound_p.h"
#include "zo/admission/refusal.h"
#include "zo/admission/saturating.h"

#include "zo/admission/decode_limit.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zo::pixel_bound {

namespace {

// The walk to the first scan stops this far into the file: the markers before it (tables,
// metadata of at most 64 KiB a segment) take far less in any real file, and a walk of 16 MiB a
// byte at a time takes some 80 ms.
constexpr qint64 marker_walk_end = qint64(16) << 20;

using saturating::ceil_div;
using saturating::plus;
using saturating::times;

// A JPEG file's frame as its decoder finds it on the way to the first scan.
struct jpeg_frame {
    bool found = false;
    std::uint64_t width = 0, height = 0, bits = 0;
    bool arithmetic = false;
    std::uint64_t blocks = 0; // the 8 x 8 blocks of all its components
    qint64 scan_start = 0;    // the first byte after the first scan's header
};

jpeg_frame read_jpeg_frame(fields& in)
{
    jpeg_frame frame;
    std::uint64_t b0, b1;
    if (!in.byte(0, b0) || !in.byte(1, b1) || b0 != 0xFF || b1 != 0xD8)
        return frame;
    qint64 at = 2;
    bool have_frame = false;
    for (;;) {
        if (at >= marker_walk_end) {
            // A file of nothing but markers this long: its scan, if any, is further on, so the
            // bytes from here on bound its data.
            if (have_frame) {
                frame.found = true;
                frame.scan_start = at;
            }
            return frame;
        }
        // The next marker as the decoder finds it: bytes other than 0xFF, and 0xFF 0x00, are
        // skipped; 0xFF may repeat as fill.
        std::uint64_t c;
        if (!in.byte(at, c))
            return frame;
        if (c != 0xFF) {
            ++at;
            continue;
        }
        do {
            if (!in.byte(++at, c))
                return frame;
        } while (c == 0xFF);
        ++at;
        if (c == 0x00)
            continue;
        const unsigned marker = static_cast<unsigned>(c);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD8 || marker == 0xD9)
            return frame; // a second image start, or an end before any scan: no image
        std::uint64_t length;
        if (!in.be(at, 2, length) || length < 2)
            return frame;
        const bool is_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (is_frame) {
            if (have_frame)
                return frame; // the decoder takes one frame only
            std::uint64_t precision, components;
            if (!in.be(at + 2, 1, precision) || !in.be(at + 3, 2, frame.height) || !in.be(at + 5, 2, frame.width)
                || !in.be(at + 7, 1, components) || components == 0 || length < 8 + 3 * components)
                return frame;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> sampling(components); // horizontal, vertical
            std::uint64_t max_h = 0, max_v = 0;
            for (std::uint64_t i = 0; i < components; ++i) {
                std::uint64_t factors;
                if (!in.be(at + 8 + 3 * static_cast<qint64>(i) + 1, 1, factors))
                    return frame;
                sampling[i] = {factors >> 4, factors & 0xF};
                if (sampling[i].first == 0 || sampling[i].second == 0)
                    return frame;
                max_h = std::max(max_h, sampling[i].first);
                max_v = std::max(max_v, sampling[i].second);
            }
            // Each component's blocks as libjpeg sizes it apart from the others (an interleaved scan
            // pads them to whole MCUs, which only adds blocks).
            for (const auto& [h, v] : sampling) {
                frame.blocks = plus(frame.blocks, times(ceil_div(frame.width * h, max_h * 8),
                                                        ceil_div(frame.height * v, max_v * 8)));
            }
            frame.bits = precision * components;
            frame.arithmetic = marker >= 0xC9;
            have_frame = true;
        } else if (marker == 0xDA) {
            if (!have_frame)
                return frame;
            frame.found = true;
            frame.scan_start = at + static_cast<qint64>(length);
            return frame;
        }
        at += static_cast<qint64>(length);
    }
}

// The bytes of scan data a frame's blocks need at a bit each.
std::uint64_t scan_bytes_needed(const jpeg_frame& frame)
{
    return frame.found && !frame.arithmetic ? ceil_div(frame.blocks, 8) : 0;
}

// Whether the bytes from the first scan to the end of the file hold a bit per block.
bool jpeg_scan_holds_blocks(fields& in, const jpeg_frame& frame, const QString& name, const char* function,
                            const char* what)
{
    return holds(in, name, function, what, frame.width, frame.height, frame.bits, scan_bytes_needed(frame),
                 frame.scan_start);
}

} // namespace

bool jpeg_rows_within_data(fields& in, const QString& name, const char* function)
{
    return jpeg_scan_holds_blocks(in, read_jpeg_frame(in), name, function, "JPEG frame header");
}

namespace {

// The pieces of a file read one after the other as one stream: a JNG's JPEG stream, which its
// JDAT chunks carry.
class spliced_device : public QIODevice {
public:
    spliced_device(QIODevice& source, std::vector<std::pair<qint64, qint64>> pieces)
        : source_(source)
        , pieces_(std::move(pieces))
    {
        for (const auto& piece : pieces_)
            size_ += piece.second;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        qint64 done = 0, at = pos(), piece_start = 0;
        for (const auto& piece : pieces_) {
            if (done == most)
                break;
            const qint64 piece_end = piece_start + piece.second;
            if (at < piece_end) {
                const qint64 count = std::min(most - done, piece_end - at);
                if (!source_.seek(piece.first + (at - piece_start)) || source_.read(data + done, count) != count)
                    return done > 0 ? done : -1;
                done += count;
                at += count;
            }
            piece_start = piece_end;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& source_;
    std::vector<std::pair<qint64, qint64>> pieces_;
    qint64 size_ = 0;
};

} // namespace

bool embedded_jpeg_within_data(fields& in, qint64 start, qint64 end, const QString& name, const char* function,
                               const char* what)
{
    if (start < 0 || start >= in.size)
        return true;
    // The decoder reads its markers on from `start` wherever they are, but counts for the scan
    // data only up to `end`.
    spliced_device jpeg(in.source, {{start, in.size - start}});
    fields jpeg_fields(jpeg);
    const jpeg_frame frame = read_jpeg_frame(jpeg_fields);
    if (frame.found && frame.arithmetic) {
        decode_cost cost;
        cost.width = frame.width;
        cost.height = frame.height;
        cost.decoded_bits = 24;
        cost.file_bytes = static_cast<std::uint64_t>(std::max<qint64>(0, std::min(end, in.size) - start));
        return decode_cost_fits(function, name, cost);
    }
    const qint64 held = std::max<qint64>(0, std::min(end, in.size) - (start + frame.scan_start));
    const std::uint64_t needed = scan_bytes_needed(frame);
    if (needed <= static_cast<std::uint64_t>(held))
        return true;
    return refuse(function, name,
                  QString("its %1 claims %2 x %3 pixels of %4 bits, %5 bytes of scan data, and the part of the file "
                          "that carries it holds %6 of them")
                      .arg(QString::fromLatin1(what))
                      .arg(frame.width)
                      .arg(frame.height)
                      .arg(frame.bits)
                      .arg(needed)
                      .arg(held));
}

// FreeImage's JNG reader joins the JDAT chunks and decodes them as an image file of any format
// (a JNG's is a JPEG stream), which allocates the image its header claims; an alpha channel in
// IDAT chunks is decoded as a PNG of the size the JHDR chunk claims. The walk stops at IEND, where
// the reader decodes.
bool jng_rows_within_data(fields& in, const QString& name, const char* function)
{
    const QByteArray signature = in.head(8);
    if (signature != QByteArray("\x8BJNG\r\n\x1A\n", 8))
        return true;
    std::uint64_t width = 0, height = 0, colour_type = 0, alpha_depth = 0, alpha_compression = 0;
    std::uint64_t alpha_bytes = 0;
    std::vector<std::pair<qint64, qint64>> jpeg_pieces;
    for (qint64 at = 8;;) {
        std::uint64_t length, type;
        if (!in.be(at, 4, length) || !in.be(at + 4, 4, type))
            break;
        const qint64 data = at + 8;
        if (static_cast<std::uint64_t>(in.size - data) < length) {
            // The reader refuses such a chunk too, but only once it has allocated its length.
            return refuse(function, name, QString("its JNG chunk at %1 claims %2 bytes, more than the file holds after it").arg(at).arg(length));
        }
        if (type == 0x4A484452 && length == 16) { // JHDR
            if (!in.be(data, 4, width) || !in.be(data + 4, 4, height) || !in.be(data + 8, 1, colour_type)
                || !in.be(data + 12, 1, alpha_depth) || !in.be(data + 13, 1, alpha_compression))
                return true;
        } else if (type == 0x4A444154) { // JDAT
            if (length > 0)
                jpeg_pieces.emplace_back(data, static_cast<qint64>(length));
        } else if (type == 0x49444154) { // IDAT
            alpha_bytes += length;
        } else if (type == 0x49454E44) { // IEND
            break;
        }
        at = data + static_cast<qint64>(length) + 4;
    }
    if (jpeg_pieces.empty())
        return true; // no colour image: the reader makes none
    spliced_device jpeg(in.source, std::move(jpeg_pieces));
    fields jpeg_fields(jpeg);
    std::uint64_t b0, b1;
    if (!jpeg_fields.byte(0, b0) || !jpeg_fields.byte(1, b1) || b0 != 0xFF || b1 != 0xD8) {
        // The reader decodes the stream as whatever format it finds there, of any size: a
        // bitmap's header claiming 20000 x 20000 in 122 bytes took 2.7 GB.
        return refuse(function, name, QStringLiteral("its JDAT chunks hold no JPEG stream"));
    }
    if (!jpeg_scan_holds_blocks(jpeg_fields, read_jpeg_frame(jpeg_fields), name, function, "JNG's JPEG frame header"))
        return false;
    // The alpha channel's PNG rows, a filter byte each, at deflate's best (1032 bytes from one).
    // (libpng refuses a width or height of 2^31 or more itself.)
    if (alpha_bytes > 0 && alpha_compression == 0 && (colour_type == 12 || colour_type == 14) && alpha_depth > 0
        && alpha_depth <= 16 && width < 0x80000000u && height < 0x80000000u) {
        const std::uint64_t rows = height * (1 + ceil_div(width * alpha_depth, 8));
        const std::uint64_t needed = ceil_div(rows, 1032);
        if (needed > alpha_bytes) {
            warn_short(function, name, "JNG header's alpha channel", width, height, alpha_depth, needed,
                       static_cast<qint64>(alpha_bytes));
            return false;
        }
    }
    return true;
}

} // namespace zo::pixel_bound

namespace zo {

jpeg_frame_size read_jpeg_frame_size(QIODevice& source)
{
    jpeg_frame_size size;
    {
        pixel_bound::fields in(source);
        const pixel_bound::jpeg_frame frame = pixel_bound::read_jpeg_frame(in);
        if (frame.bits != 0) {
            size.width = frame.width;
            size.height = frame.height;
            size.bits = frame.bits;
        }
    }
    source.seek(0);
    return size;
}

} // namespace zo
