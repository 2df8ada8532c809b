#pragma once

// The window's stored geometry, taken back only where it fits the screens.

#include <QByteArray>

class QWidget;

// Restores `stored` (from QWidget::saveGeometry) on the window when the geometry it gives lies
// within the available area of the screens. Otherwise the window keeps the size it had and is
// centred on the primary screen, with a warning: a stored size of millions of pixels would
// otherwise ask for gigabytes at the first paint, on every start. Bytes that are no geometry
// change nothing. False when the stored geometry was not taken.
bool restore_geometry_within_screens(QWidget& window, const QByteArray& stored);
