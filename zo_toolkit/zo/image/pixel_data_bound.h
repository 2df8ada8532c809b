#pragma once

// Whether a file's bytes can hold the pixels its header claims, for the formats where that is
// certain: uncompressed rows are all there, run-length codes unpack at most so many bytes from
// one, and an icon's PNG image is bounded as any PNG (zo/image/png_chunks.h). The decoders
// allocate the claimed image first and then read zeros, or fail, where the rows are missing: a
// file of a hundred bytes could take gigabytes.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace zo {

// False, with a warning beginning with `function` and naming `name`, when the file open in
// `source`, read as `format` (lower case as FreeImage or Qt name it), is shorter than the rows
// its header claims: an uncompressed BMP; the first icon (the one the decoders load) of an icon
// or cursor file, as a bitmap or as a PNG; TGA, Netpbm (float maps too), WBMP, Sun raster, PCX
// and SGI files, plain or run-length coded; DDS files of DXT1, DXT3, DXT5 blocks or plain rows. True for every other file and format, run-length
// coded BMPs included (one code may end the image). The source is left at its start. Any thread.
bool pixel_rows_within_data(QIODevice& source, const QByteArray& format, const QString& name, const char* function);

} // namespace zo
