#include "window_geometry.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QtDebug>

bool restore_geometry_within_screens(QWidget& window, const QByteArray& stored)
{
    const QSize built = window.size();
    const QPoint built_at = window.pos();
    if (!window.restoreGeometry(stored))
        return false;
    QRegion screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens += screen->availableGeometry();
    const QRect restored = window.geometry();
    if (!restored.isEmpty() && QRegion(restored).subtracted(screens).isEmpty())
        return true;
    qWarning().noquote() << QString("%1 ignores the stored window geometry of %2 x %3 at (%4, %5): it does not fit "
                                    "the screens")
                                .arg(Q_FUNC_INFO)
                                .arg(restored.width())
                                .arg(restored.height())
                                .arg(restored.x())
                                .arg(restored.y());
    window.setWindowState(Qt::WindowNoState);
    window.resize(built);
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        const QRect area = primary->availableGeometry();
        window.move(area.x() + (area.width() - built.width()) / 2, area.y() + (area.height() - built.height()) / 2);
    } else {
        window.move(built_at);
    }
    return false;
}
