#pragma once

// Small files whose headers claim a huge image, one per file-name suffix of the readable image
// formats. Each is made from its bytes here and holds almost no pixel data: a reader that
// allocates what the header claims before it finds the data missing takes gigabytes.

#include <QByteArray>
#include <QString>

namespace zo_test {

// A file of the format that `suffix` (lower case, no dot) names whose header claims
// width x height pixels (each at most 65535; some formats hold no larger value). Empty for a
// suffix without a size in its header that the file could make large (fixed-size formats such as
// Koala and Photo CD, and G3 faxes, whose height is what the data holds).
QByteArray file_claiming(const QString& suffix, unsigned width, unsigned height);

// The CRC-32 of PNG chunks (type and data).
quint32 png_crc32(const QByteArray& bytes);

} // namespace zo_test
