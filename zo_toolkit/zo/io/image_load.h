#pragma once

// Loading image files into the FreeImage store: the built-in Adobe RGB (1998) profile, the
// format table of file-name extensions, and the stages of zo::image_freeimage::load, which are
// public so that the benchmark can time each one. (The record's load, which reads the tags with
// ExifTool and turns the pixels upright, is zo::image_unified<Impl>::load; it is defined here
// too, for every store.)

#include "zo/io/cms_handles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

namespace zo {

class contained_image_decode;
class image_freeimage;

// The resource ":/data/icc/AdobeRGB1998.icc" opened by Little CMS; the caller closes it. Null,
// with "Couldn't load embedded AdobeRGB profile!" on standard output, when it is missing.
cms_profile load_adobe_rgb_profile();

// The FreeImage format id of the file at path: by the file's signature when it exists and is
// recognised, else by its lower-cased extension from a fixed table (jpg, jpeg, jpe, jfif 2;
// png 13; tif, tiff 18; raw 34; ...), after a line on standard output
//   ending: <extension> (int)ret: <id from the signature>
// -1 for an extension that is not in the table.
int freeimage_format_for_path(const QString& path);

// The stages, in the order load runs them. Each works on image.bitmap alone; the pixel passes
// run in row bands on the thread pool.
namespace load_steps {

// The FreeImage format of the source's bytes (an open file or buffer) by their signature; -1
// when none matches. The source is left at its start.
int format_from_signature(QIODevice& source);

// Releases the image's bitmap, profile and transforms, then decodes the source as `format` with
// its load flags into a new bitmap (FreeImage's bottom-up row order). FreeImage reads the header
// and decodes in the decoder process (zo/io/raw_decoder.h), which hands the bitmap back.
// Before anything is decoded a PNG's chunk lengths, and the rows of the formats whose files must
// hold them, are checked against the file's size, and the header is read, where the format
// allows: an image whose decoded bitmap and working form together exceed
// zo::max_decoded_bytes() is refused with a warning naming `name`. The source is read as a C
// file would be: a seek past the end succeeds, reads there give nothing and zero the buffer.
// False when there is no bitmap afterwards. That is header_checks, the memory readied for what
// the header gives (advise_huge_pages_ahead), then decode_checked.
bool decode(image_freeimage& image, QIODevice& source, int format, const QString& name);

// What header_checks hands decode_checked: the decoder process it started to read a header that
// FreeImage reads (it waits there for the go), and what the claim lets the decode take.
struct contained_start {
    contained_start();
    ~contained_start();
    std::uint64_t budget_bytes = 0; // the pixels' buffers of the decoder
    std::uint64_t pixels = 0;       // claimed; 0 when the header names none
    std::unique_ptr<contained_image_decode> decoder;
};

// The checks decode runs before it decodes: whether `format` can be read, and the file's bytes and
// header size against the bounds and the size rule. False, with decode's warning, for a file
// decode would refuse before decoding. `rewritten`, where given, receives the bytes to decode
// instead of the source's when the header reader rewrote what the decoder would misread;
// `decode_bytes` the bytes the decoder's bitmap and the working form will take, where the header
// gives them (else it is left as it is). The checks ready no memory themselves. The source is
// left at its start.
bool header_checks(QIODevice& source, int format, const QString& name, QByteArray* rewritten = nullptr,
                   std::uint64_t* decode_bytes = nullptr, contained_start* started = nullptr);


// How often header_checks has run in this process, on any thread. A load runs them once.
std::uint64_t header_check_count();

// decode without its checks, for a caller that ran header_checks on the same source and was
// given true and `rewritten` by them (and made room in between): the checks then run once.
bool decode_checked(image_freeimage& image, QIODevice& source, int format, const QString& name,
                    QByteArray rewritten, contained_start* started = nullptr);

// Flips the rows so that row 0 is the top row.
void flip_top_down(image_freeimage& image);

// Brings the pixels to a working form: FIT_BITMAP of any depth to 32-bit BGRA; grey and integer
// types (UINT16, INT16, UINT32, INT32, FLOAT, DOUBLE, COMPLEX) through FreeImage's standard type
// with linear scaling to 32-bit BGRA; RGB16 to RGBA16 with alpha 65535; RGBF and RGBAF to
// RGBA16, each sample v becoming v * 65535 (single precision, truncated) clamped to 0..65535,
// NaN 0, alpha 65535 for RGBF.
// RGBA16 stays. A conversion that can't be made leaves the decoded bitmap, which load refuses.
void normalise_pixel_type(image_freeimage& image);

} // namespace load_steps

} // namespace zo
