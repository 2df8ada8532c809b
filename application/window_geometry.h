#pragma once

// Where the window opens: its stored geometry where that can still be used on the screens at
// hand, else a place and size that fit the primary screen.
//
// A place is the top-left corner of the window's frame (what QWidget::move and pos() take for a
// top-level window) with the size of the window's contents; the title bar takes the frame's top
// title_bar_px rows, above the contents. Screen areas are available geometries (without panels
// and docks), in the same desktop coordinates.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

namespace window_geometry {

// The frame's top rows that the title bar takes. The window manager frames the window only once
// it is shown, so this is assumed, as QWidget::restoreGeometry itself assumes it.
constexpr int title_bar_px = 20;
// How much of the title bar's width must show on one screen for the mouse to grab it (all of
// it when the window is narrower).
constexpr int title_bar_grip_px = 100;

struct placement {
    QPoint frame_top_left;
    QSize size;

    bool operator==(const placement& other) const
    {
        return frame_top_left == other.frame_top_left && size == other.size;
    }
};

// The place kept when its size fits the largest screen (contents and title bar) and its title bar
// shows on a screen, else on the primary screen: shrunk to fit its area and centred there. No
// screens: the place is kept.
placement fit_to_screens(const placement& wanted, const QVector<QRect>& screen_areas, const QRect& primary_area);

// The built size, shrunk where the primary screen's area cannot take it with the title bar.
QSize fit_built_size(QSize built, const QRect& primary_area);

} // namespace window_geometry

// Restores `stored` (from QWidget::saveGeometry) on the window and fits what it gives to the
// screens as fit_to_screens does, with a warning when it had to be moved or shrunk: a stored
// size of millions of pixels would otherwise ask for gigabytes at the first paint, on every
// start. Bytes that are no geometry change nothing. False when the stored geometry was not
// taken as it was.
bool restore_geometry_within_screens(QWidget& window, const QByteArray& stored);

// Shrinks the window's built size where the primary screen cannot take it; else changes nothing.
void fit_built_size_to_screen(QWidget& window);
