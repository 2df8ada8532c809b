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

// The two checks read_image_file makes before Qt decodes anything, for a reader that runs
// elsewhere (zo/io/raw_decoder.h). `format` is the name Qt's reader gives the file. First the
// bytes against the rows the header claims, before the reader is asked anything; then the claim:
// the size the reader gave (invalid when it gives none) in its pixel format, with the program's
// own reading of the headers Qt's readers can't be trusted with. False with the warning of
// read_image_file; `pixels`, where given, receives the claimed pixels (0 when nothing names them).
bool image_file_rows_fit(const QString& path, const QByteArray& format, const char* function);
bool image_file_claim_fits(const QString& path, const QByteArray& format, QSize size, QImage::Format pixel_format,
                           std::uint64_t working_bytes_per_pixel, const char* function, std::uint64_t* pixels = nullptr);

} // namespace zo
