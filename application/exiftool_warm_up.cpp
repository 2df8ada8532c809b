#include "exiftool_warm_up.h"

#include "zo/exif/exiftool.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

namespace {

// Set once the program quits: a warm-up that has not written yet then writes nothing, since a
// write after the bridge stopped would start a new ExifTool the quitting program waits for.
std::atomic<bool> quitting{false};

} // namespace

void warm_up_exiftool_writing()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { quitting.store(true); }, Qt::DirectConnection);
    QThreadPool::globalInstance()->start([] {
        if (quitting.load())
            return;
        const QTemporaryDir dir;
        if (!dir.isValid())
            return;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("warm-up.jpg"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        if (image.save(path, "JPEG") && !quitting.load())
            (void)zo::exiftool::write_tags(path, {{QStringLiteral("Orientation#"), QStringLiteral("1")}});
    });
}
