#include "exiftool_warm_up.h"

#include "zo/exif/exiftool.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

void warm_up_exiftool_writing()
{
    QThreadPool::globalInstance()->start([] {
        const QTemporaryDir dir;
        if (!dir.isValid())
            return;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("warm-up.jpg"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        if (image.save(path, "JPEG"))
            (void)zo::exiftool::write_tags(path, {{QStringLiteral("Orientation#"), QStringLiteral("1")}});
    });
}
