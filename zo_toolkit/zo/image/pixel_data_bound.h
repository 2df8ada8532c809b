#pragma once

// Whether a file's bytes can hold the pixels its header claims, for the formats where that is
// certain: uncompressed bitmaps hold every row, and an icon's PNG image is bounded as any PNG
// (zo/image/png_chunks.h). The decoders allocate the claimed image first and then read zeros, or
// fail, where the rows are missing: a file of a hundred bytes could take gigabytes.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace zo {

// False, with a warning beginning with `function` and naming `name`, when the file open in
// `source`, read as `format` ("bmp", "ico" or "cur", lower case as FreeImage and Qt name them),
// is shorter than the rows its header claims: an uncompressed BMP, or the first icon (the one
// the decoders load) of an icon file, as a bitmap or as a PNG. True for every other file and
// format, run-length coded bitmaps included (one code may end the image). The source is left at
// its start. Any thread.
bool pixel_rows_within_data(QIODevice& source, const QByteArray& format, const QString& name, const char* function);

} // namespace zo
