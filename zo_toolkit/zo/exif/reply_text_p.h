#pragma once

// What the bridge's sources share about ExifTool's output.

#include <QByteArray>
#include <QString>

namespace zo {

// Bytes ExifTool printed, decoded as UTF-8 up to their first NUL byte (all of them without one).
inline QString text_before_nul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace zo
