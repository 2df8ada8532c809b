#include "zo/colour/lut_save_p.h"

#include <QDebug>
#include <QSaveFile>

namespace zo::lut_detail {

namespace {

void warn(const char* function, const QString& text, const QSaveFile& file)
{
    qWarning().noquote() << QStringLiteral("%1 %2 %3: %4 (%5).")
                                .arg(QLatin1String(function), text, file.fileName(), file.errorString())
                                .arg(static_cast<int>(file.error()));
}

} // namespace

bool save_bytes(const QString& path, const QByteArray& bytes, const char* function, const char* what)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        warn(function, QStringLiteral("Failed to open %1").arg(QLatin1String(what)), file);
        return false;
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        // A write that makes no progress is a failure too, or this loop would never end.
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            warn(function, QStringLiteral("Failed to write to"), file);
            return false;                       // QSaveFile drops its temporary file
        }
        written += n;
    }
    if (!file.flush()) {
        warn(function, QStringLiteral("Failed to flush"), file);
        return false;
    }
    if (!file.commit()) {
        warn(function, QStringLiteral("Failed to commit"), file);
        return false;
    }
    return true;
}

} // namespace zo::lut_detail
