#include "exiftool_warm_up.h"

#include "zo/exif/exiftool.h"
#include "zo/exif/exiftool_worker.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <mutex>

namespace {

// A write after the bridge stopped would start a new ExifTool that the quitting program waits
// for. The quit hook sets `quitting` under the lock that the warm-up holds from its check
// through its write, so a write either ends before the bridge stops or never begins.
std::mutex write_lock;
bool quitting = false;   // under write_lock

} // namespace

void warm_up_exiftool_writing()
{
    // Connected before the bridge starts, whose own hook stops it: hooks run in the order made.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app,
            [] {
                const std::lock_guard<std::mutex> lock(write_lock);
                quitting = true;
            },
            Qt::DirectConnection);
    }
    zo::exiftool_worker_init();
    QThreadPool::globalInstance()->start([] {
        const QTemporaryDir dir;
        if (!dir.isValid())
            return;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("warm-up.jpg"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        if (!image.save(path, "JPEG"))
            return;
        const std::lock_guard<std::mutex> lock(write_lock);
        if (!quitting)
            (void)zo::exiftool::write_tags(path, {{QStringLiteral("Orientation#"), QStringLiteral("1")}});
    });
}
