#pragma once

// Whether a file's bytes can hold the pixels its header claims, for the formats where that is
// certain: uncompressed rows are all there, run-length codes unpack at most so many bytes from
// one, and an icon's PNG image is bounded as any PNG (zo/admission/png_chunks.h). The decoders
// allocate the claimed image first and then read zeros, or fail, where the rows are missing: a
// file of a hundred bytes could take gigabytes.

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

namespace zo {

// False, with a warning beginning with `function` and naming `name`, when the file open in
// `source`, read as `format` (lower case as FreeImage or Qt name it), holds fewer bytes than the
// pixels its header claims need at the format's best coding. One table in pixel_data_bound.cpp
// names every format a decoder is handed and its bound, or why it needs none; a format the table
// does not know passes. The source is left at its start. Any thread.
bool pixel_rows_within_data(QIODevice& source, const QByteArray& format, const QString& name, const char* function);

// The frame of a JPEG file as its decoder finds it before the first scan: its size and bits per
// pixel (precision times components); zeros when the file has none. The source is left at its
// start. Any thread.
struct jpeg_frame_size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t bits = 0;
};
jpeg_frame_size read_jpeg_frame_size(QIODevice& source);

// The table's rule for `format`: the bytes its claimed pixels need at its best coding, or why none
// are needed; null for a format the table does not know.
const char* pixel_bound_rule(const QByteArray& format);

} // namespace zo
