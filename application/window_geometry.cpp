/*
 * Checks a window's place against the screens now attached and moves or shrinks it where it does
 * not fit. The decisions are made on plain rectangles passed in; current_screen_areas and
 * current_primary_area ask Qt for them, and the two functions on QWidget apply the outcome.
 * Restoring lets Qt place the window first, reads back what it got, and touches the window again
 * only when fit_to_screens answers with another place.
 */
#include "window_geometry.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QtDebug>

#include <algorithm>

namespace window_geometry {

namespace {

bool title_bar_shows(const placement& p, const QVector<QRect>& screen_areas)
{
    const QRect bar(p.frame_top_left, QSize(p.size.width(), title_bar_px));
    const int grip = std::min(bar.width(), title_bar_grip_px);
    QRegion screens;
    for (const QRect& area : screen_areas)
        screens += area;
    // Side-by-side screens merge into one piece, so a bar across their border counts whole.
    for (const QRect& piece : screens.intersected(bar)) {
        // The bar must show in its full height. A window 1100 wide at x = -1000 still shows 100
        // columns on a single screen starting at 0 and passes; one more pixel to the left and it
        // fails.
        if (piece.height() == title_bar_px && piece.width() >= grip)
            return true;
    }
    return false;
}

QVector<QRect> current_screen_areas()
{
    QVector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

QRect current_primary_area()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

} // namespace

placement fit_to_screens(const placement& wanted, const QVector<QRect>& screen_areas, const QRect& primary_area)
{
    if (screen_areas.isEmpty() || primary_area.isEmpty())
        return wanted;
    const QRect largest = *std::max_element(screen_areas.begin(), screen_areas.end(), [](const QRect& a, const QRect& b) {
        return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
    });
    const bool size_fits =
        wanted.size.width() <= largest.width() && wanted.size.height() + title_bar_px <= largest.height();
    if (size_fits && title_bar_shows(wanted, screen_areas))
        return wanted;
    const QSize size = fit_built_size(wanted.size, primary_area);
    // Centres title bar and contents together: 800 x 600 in a 1920 x 1040 area at (0, 0) goes to
    // (560, 210), leaving 210 rows above the title bar and below the contents.
    return {QPoint(primary_area.x() + (primary_area.width() - size.width()) / 2,
                   primary_area.y() + (primary_area.height() - title_bar_px - size.height()) / 2),
            size};
}

QSize fit_built_size(QSize built, const QRect& primary_area)
{
    if (primary_area.isEmpty())
        return built;
    // Each axis shrinks on its own; the height limit stays at least 1 even in an area no taller
    // than the title bar.
    return QSize(std::min(built.width(), primary_area.width()),
                 std::min(built.height(), std::max(1, primary_area.height() - title_bar_px)));
}

} // namespace window_geometry

bool restore_geometry_within_screens(QWidget& window, const QByteArray& stored)
{
    using window_geometry::placement;
    if (!window.restoreGeometry(stored))
        return false;
    const placement restored{window.pos(), window.size()};
    const placement fitted = window_geometry::fit_to_screens(restored, window_geometry::current_screen_areas(),
                                                             window_geometry::current_primary_area());
    if (fitted == restored)
        return true;
    qWarning().noquote() << QString("%1 moves the stored window geometry of %2 x %3 at (%4, %5) to %6 x %7 at "
                                    "(%8, %9): it does not fit the screens")
                                .arg(Q_FUNC_INFO)
                                .arg(restored.size.width())
                                .arg(restored.size.height())
                                .arg(restored.frame_top_left.x())
                                .arg(restored.frame_top_left.y())
                                .arg(fitted.size.width())
                                .arg(fitted.size.height())
                                .arg(fitted.frame_top_left.x())
                                .arg(fitted.frame_top_left.y());
    // The stored state may be maximised or full screen; it is cleared first so that the size and
    // position below define the place.
    window.setWindowState(Qt::WindowNoState);
    window.resize(fitted.size);
    window.move(fitted.frame_top_left);
    // False here does not mean untouched: the window already has the fitted place.
    return false;
}

void fit_built_size_to_screen(QWidget& window)
{
    const QSize fitted = window_geometry::fit_built_size(window.size(), window_geometry::current_primary_area());
    if (fitted != window.size())
        window.resize(fitted);
}
