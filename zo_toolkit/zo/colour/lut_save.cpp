#include "zo/colour/lut_save_p.h"

#include "zo/core/save_file.h"

#include <QDebug>
#include <QIODevice>

namespace zo::lut_detail {

namespace {

void warn(const char* function, const QString& text, const QString& path, const save_file& file)
{
    qWarning().noquote() << QStringLiteral("%1 %2 %3: %4 (%5).")
                                .arg(QLatin1String(function), text, path, file.error_string())
                                .arg(static_cast<int>(last_save_failure()));
}

} // namespace

bool save_bytes(const QString& path, const QByteArray& bytes, const char* function, const char* what)
{
    save_file file(path);
    if (!file.open()) {
        warn(function, QStringLiteral("Failed to open %1").arg(QLatin1String(what)), path, file);
        return false;
    }
    // A write that fails (a full disk) must still leave its cause for the box the user sees.
    if (file.device().write(bytes) != bytes.size()) {
        file.cancel();
        warn(function, QStringLiteral("Failed to write to"), path, file);
        return false;
    }
    if (!file.finish_writing()) {
        warn(function, QStringLiteral("Failed to write to"), path, file);
        return false;   // the temporary file goes with file
    }
    if (!file.commit()) {
        warn(function, QStringLiteral("Failed to commit"), path, file);
        return false;
    }
    return true;
}

} // namespace zo::lut_detail
