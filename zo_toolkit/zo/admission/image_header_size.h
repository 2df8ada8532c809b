#pragma once

// The pixel size an image file claims, read from its header by the program itself, for the
// formats whose decoders can't report it without decoding: FreeImage's GIF, WBMP, XBM, SGI, DDS,
// IFF, MNG, JPEG 2000 and PICT readers have no header-only load, and some of Qt's readers give
// no size before they read. OpenEXR's header-only load allocates what the header's attributes
// declare. The size rule of zo/admission/decode_limit.h needs the claim before the
// decoder allocates what it claims. Where a decoder trusts the data after the header (the
// rows of PICT and CUT files, XBM values, OpenEXR offset tables and chunks), the walk
// follows it as far as the decoder would.

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

namespace zo {

struct header_claim {
    enum class state {
        not_covered, // no reader here for this format
        unreadable,  // the header is cut short or malformed: the decoder can't be trusted with it
        read,
    };
    state result = state::not_covered;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    unsigned decoded_bits = 0; // bits per pixel the decoder keeps, the widest it may choose
    // What the decoder allocates besides the image, in pixels of 4 bytes (decode_limit.h).
    std::uint64_t overhead_pixels = 0;
    // Where not empty, the whole file as the decoder must be given it: the program rewrote what
    // the decoder would misread (a PICT's one-byte row counts where it reads two bytes).
    QByteArray rewritten;
    // Where not empty, why the decoder can't be given this file although its header is whole
    // (FreeImage's OpenEXR reader places only some data windows in its bitmap).
    QString refusal;
};

// The claim of the file open in `source` read as `format`, a lower-case format name as FreeImage
// (lower-cased) and Qt name them: "gif", "wbmp", "xbm", "sgi", "dds", "iff", "mng", "j2k", "jp2",
// "pict", "icns", "exr", "cut". Where a decoder takes its size from more than one field (a GIF's
// screen and its first image, an MNG's frame and its first image, the icons of an Apple icon file,
// the parts of an OpenEXR file), the claim is the largest of them. The source is left at its
// start. Any thread.
header_claim read_header_claim(QIODevice& source, const QByteArray& format);

} // namespace zo
