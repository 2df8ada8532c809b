#pragma once

// Reading an image file through Qt for the stores that keep a QImage or a buffer of their own,
// with the size rule of zo/admission/decode_limit.h applied from the header before anything is
// decoded.

#include <QImage>
#include <QString>

#include <cstdint>

namespace zo {

// The image in the file at path, exactly as named (no blanks are trimmed: a Linux file name may
// begin or end with them), decoded as Qt reads it. working_bytes_per_pixel: what the caller
// allocates per pixel from it afterwards (its conversions and its own buffer). A null image when
// the file can't be read or decoded, or, with a warning beginning with `function`, when the size
// its header claims would take more than zo::max_decoded_bytes().
QImage read_image_file(const QString& path, std::uint64_t working_bytes_per_pixel, const char* function);

} // namespace zo
