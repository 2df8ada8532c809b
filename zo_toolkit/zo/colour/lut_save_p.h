#pragma once

// The one checked way the LUT writers put bytes into a file.

#include <QByteArray>
#include <QString>

namespace zo::lut_detail {

// Replaces the file at path with bytes: they go into a temporary file in the same folder, which
// is flushed and renamed over the target only when it is complete. Each failure (open, write,
// flush, commit) is logged as a warning that begins with `function`, names the path, the system's
// error text and Qt's error code, and returns false; the target is then untouched and no
// temporary file is left. `what` names the kind of file in the open failure ("LUT file").
[[nodiscard]] bool save_bytes(const QString& path, const QByteArray& bytes, const char* function, const char* what);

} // namespace zo::lut_detail
