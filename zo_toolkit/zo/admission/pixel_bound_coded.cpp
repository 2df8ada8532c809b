// The byte bounds of the formats whose pixels come through a dictionary, deflate or transform
// coder: GIF, MNG, WebP, JPEG XR and Apple icon files. Each bound is the fewest bytes the claimed
// pixels can come from at the coder's best; the table in pixel_data_bound.cpp says why.

#include "zo/admission/pixel_data_bound_p.h"
#include "zo/admission/png_chunks.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zo::pixel_bound {

namespace {

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The PNG check of zo/admission/png_chunks.h over a PNG stream inside the file: its chunks start at
// `chunks` and end at `end`. `chunks` is 8 bytes after the start of an embedded PNG file; an MNG
// holds its images' chunks without a signature, which the stream is given here.
bool embedded_png_within_data(fields& in, qint64 chunks, qint64 end, const QString& name)
{
    QIODevice& source = in.source;
    const qint64 base = chunks - 8;
    return png_chunks_within_data(
        [&source, base](std::uint64_t at, unsigned char* out) {
            if (at == 0) {
                std::memcpy(out, png_signature, 8);
                return true;
            }
            return at >= 8 && source.seek(base + static_cast<qint64>(at))
                && source.read(reinterpret_cast<char*>(out), 8) == 8;
        },
        static_cast<std::uint64_t>(std::max<qint64>(0, end - base)), name);
}

// Macroblocks of 16 x 16 pixels.
std::uint64_t macroblocks(std::uint64_t width, std::uint64_t height)
{
    return (width + 15) / 16 * ((height + 15) / 16);
}

} // namespace

// GIF: LZW codes of at most 12 bits, each standing for one string of the dictionary, which holds
// at most 4096 entries of at most 4096 pixels: a code of b bits stands for at most 2^b pixels,
// and 2^b / b is largest at 12 bits. So the image data holds at least 12 bits per 4096 pixels.
// FreeImage allocates the first image; Qt's reader allocates the logical screen and fills it, so
// the larger of the two counts, against every byte after the first image's header (later frames
// may fill the screen).
bool gif_pixels_within_data(fields& in, const QString& name, const char* function)
{
    char signature[3];
    std::uint64_t screen_w, screen_h, flags;
    if (!in.read(0, signature, 3) || std::memcmp(signature, "GIF", 3) != 0 || !in.le(6, 2, screen_w)
        || !in.le(8, 2, screen_h) || !in.le(10, 1, flags))
        return true;
    qint64 at = 13 + ((flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0);
    for (;;) {
        std::uint64_t block;
        if (!in.le(at, 1, block))
            return true;
        if (block == 0x2C)
            break;
        if (block != 0x21)
            return true; // the trailer, or no GIF block: the decoder finds no image
        at += 2;
        for (std::uint64_t length; in.le(at, 1, length) && length != 0;)
            at += 1 + static_cast<qint64>(length);
        if (at >= in.size)
            return true;
        ++at;
    }
    std::uint64_t width, height, local;
    if (!in.le(at + 5, 2, width) || !in.le(at + 7, 2, height) || !in.le(at + 9, 1, local))
        return true;
    const qint64 data = at + 10 + ((local & 0x80) ? 3 * (qint64(2) << (local & 7)) : 0);
    if (screen_w * screen_h > width * height) {
        width = screen_w;
        height = screen_h;
    }
    const std::uint64_t needed = (width * height * 12 / 8 + 4095) / 4096;
    return holds(in, name, function, "GIF header", width, height, 8, needed, data);
}

// MNG: FreeImage decodes the first embedded PNG (its chunks from IHDR to IEND), bounded as any
// PNG. Qt's reader (libmng) allocates the frame of MHDR and fills it, however small the images in
// it: the frame is held to the bytes after it at deflate's best (1032:1) of rows of one bit a pixel.
// An embedded JNG is left to the size rule.
bool mng_pixels_within_data(fields& in, const QString& name, const char* function)
{
    static const unsigned char signature[8] = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8];
    if (!in.read(0, head, 8) || std::memcmp(head, signature, 8) != 0)
        return true;
    std::uint64_t frame_w = 0, frame_h = 0;
    for (qint64 at = 8; at + 8 <= in.size;) {
        char id[4];
        std::uint64_t length;
        if (!in.be(at, 4, length) || !in.read(at + 4, id, 4))
            break;
        if (std::memcmp(id, "MHDR", 4) == 0) {
            if (!in.be(at + 8, 4, frame_w) || !in.be(at + 12, 4, frame_h))
                return true;
            // Sizes of 32 bits: their product may pass 64.
            const auto needed =
                static_cast<std::uint64_t>((static_cast<unsigned __int128>(frame_w) * frame_h / 8 + 1031) / 1032);
            if (!holds(in, name, function, "MNG frame header", frame_w, frame_h, 1, needed, at + 12 + static_cast<qint64>(length)))
                return false;
        } else if (std::memcmp(id, "IHDR", 4) == 0) {
            return embedded_png_within_data(in, at, in.size, name);
        } else if (std::memcmp(id, "JHDR", 4) == 0 || std::memcmp(id, "MEND", 4) == 0) {
            break;
        }
        at += 12 + static_cast<qint64>(length);
    }
    return true;
}

// WebP: a lossy VP8 key frame codes each macroblock's luma and chroma prediction modes with fixed
// probabilities, 1.6 bits at their cheapest, so its data holds at least a bit per macroblock.
// Lossless VP8L has no such bound: a code of one symbol takes no bits, and a one-colour image of
// any size fits in a few dozen bytes. The first image counts, alone or as an animation's first
// frame.
bool webp_pixels_within_data(fields& in, const QString& name, const char* function)
{
    char riff[4], webp[4];
    if (!in.read(0, riff, 4) || std::memcmp(riff, "RIFF", 4) != 0 || !in.read(8, webp, 4) || std::memcmp(webp, "WEBP", 4) != 0)
        return true;
    for (qint64 at = 12; at + 8 <= in.size;) {
        char id[4];
        std::uint64_t length;
        if (!in.read(at, id, 4) || !in.le(at + 4, 4, length))
            return true;
        const qint64 payload = at + 8;
        if (std::memcmp(id, "VP8 ", 4) == 0) {
            std::uint64_t tag, start, width, height;
            if (!in.le(payload, 3, tag) || (tag & 1) || !in.be(payload + 3, 3, start) || start != 0x9D012A
                || !in.le(payload + 6, 2, width) || !in.le(payload + 8, 2, height))
                return true;
            width &= 0x3FFF;
            height &= 0x3FFF;
            return holds(in, name, function, "VP8 frame header", width, height, 24, (macroblocks(width, height) + 7) / 8,
                         payload + 10);
        }
        if (std::memcmp(id, "VP8L", 4) == 0)
            return true;
        // An animation frame: its header of 16 bytes, then the frame's chunks.
        at = std::memcmp(id, "ANMF", 4) == 0 ? payload + 16 : payload + static_cast<qint64>(length + (length & 1));
    }
    return true;
}

// JPEG XR: the size in the container's directory and in the code-stream's header, whichever is
// larger, at a bit per 8 macroblocks. jxrlib codes a one-colour image in 3 bits a macroblock at
// best (measured at every quality and band setting, grey and colour); the format's true least is
// not known, so the bound is generous by a factor of 24.
bool jxr_pixels_within_data(fields& in, const QString& name, const char* function)
{
    std::uint64_t magic, directory, entries;
    if (!in.le(0, 4, magic) || magic != 0x01BC4949u || !in.le(4, 4, directory) || !in.le(static_cast<qint64>(directory), 2, entries))
        return true;
    std::uint64_t width = 0, height = 0, image = 0;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(entries, 256); ++i) {
        const qint64 entry = static_cast<qint64>(directory + 2 + 12 * i);
        std::uint64_t tag, type, value;
        if (!in.le(entry, 2, tag) || !in.le(entry + 2, 2, type) || !in.le(entry + 8, type == 3 ? 2 : 4, value))
            return true;
        if (tag == 0xBC80)
            width = value;
        else if (tag == 0xBC81)
            height = value;
        else if (tag == 0xBCC0)
            image = value;
    }
    char codestream[8];
    std::uint64_t flags, coded_w, coded_h;
    const qint64 start = static_cast<qint64>(image);
    if (image == 0 || !in.read(start, codestream, 8) || std::memcmp(codestream, "WMPHOTO", 8) != 0 || !in.le(start + 10, 1, flags))
        return true;
    const int field = (flags & 0x80) ? 2 : 4; // a short header's size fields are 16 bits
    if (!in.be(start + 12, field, coded_w) || !in.be(start + 12 + field, field, coded_h))
        return true;
    width = std::max(width, coded_w + 1);
    height = std::max(height, coded_h + 1);
    return holds(in, name, function, "JPEG XR header", width, height, 24, (macroblocks(width, height) + 63) / 64, start);
}

// Apple icon files: Qt's reader decodes a PNG icon through its PNG reader, bounded as any PNG.
// The other icons are at most 1024 x 1024 (the header walk of zo/admission/image_header_size.h).
bool icns_pixels_within_data(fields& in, const QString& name, const char*)
{
    char magic[4];
    std::uint64_t total;
    if (!in.read(0, magic, 4) || std::memcmp(magic, "icns", 4) != 0 || !in.be(4, 4, total))
        return true;
    const qint64 end = std::min<qint64>(in.size, static_cast<qint64>(total));
    for (qint64 at = 8; at + 8 <= end;) {
        std::uint64_t length;
        unsigned char head[8];
        if (!in.be(at + 4, 4, length) || length < 8)
            return true;
        const qint64 data = at + 8, after = std::min<qint64>(end, at + static_cast<qint64>(length));
        if (in.read(data, head, 8) && std::memcmp(head, png_signature, 8) == 0
            && !embedded_png_within_data(in, data + 8, after, name))
            return false;
        at += static_cast<qint64>(length);
    }
    return true;
}

} // namespace zo::pixel_bound
