/*
 * Turns crop rectangles, presses and drawn lines into crop edges and angles by stateless
 * functions, where edge_bands supplies the bands that pick_edges tests a press against.
 */
#include "tool_geometry.h"

#include <cmath>

namespace tools {

namespace {

constexpr double pi = 3.14159265358979323846;

// a brought into [0, 360).
double wrap_360(double a)
{
    a = std::fmod(a, 360.0);
    if (a < 0.0)
        a += 360.0;
    return a >= 360.0 ? a - 360.0 : a;   // -tiny + 360 rounds to 360
}

} // namespace

QRect repaired_crop(const QRect& crop, QSize image)
{
    const QRect whole(QPoint(0, 0), image);
    if (crop.isNull() || !whole.contains(crop))
        return whole;
    return crop;
}

crop_bands edge_bands(const QRect& crop, double zoom)
{
    const double x1 = crop.left();
    const double y1 = crop.top();
    const double a = crop.right() - crop.left() - 3;
    const double b = crop.bottom() - crop.top() - 3;
    // Dividing by zoom keeps the band's width constant on the view. For x from 0 to 99 at zoom 2,
    // r is 5, a is 96, and the right band spans 91 to 101.
    const double r = 10.0 / zoom;
    crop_bands bands;
    bands.right = QRectF(x1 + a - r, y1 - r, 2 * r, b + 2 * r);
    bands.left = QRectF(x1 - r, y1 - r, 2 * r, b + 2 * r);
    bands.top = QRectF(x1 - r, y1 - r, a + 2 * r, 2 * r);
    bands.bottom = QRectF(x1 - r, y1 + b - r, a + 2 * r, 2 * r);
    return bands;
}

crop_edges pick_edges(const crop_bands& bands, QPointF s)
{
    crop_edges e;
    e.left = bands.left.contains(s);
    e.right = !e.left && bands.right.contains(s);
    e.top = bands.top.contains(s);
    e.bottom = !e.top && bands.bottom.contains(s);
    return e;
}

double align_angle(QPointF first, QPointF second, double current_deg)
{
    // Subtracting current_deg makes the result the new absolute angle, not a correction to add.
    // From (0, 0) to (100, 10) at 0, m wraps to about 95.7, snaps to 5.7, and the result is -5.7;
    // at 2 it is -3.7.
    double m = std::atan2(first.y() - second.y(), first.x() - second.x()) * 180.0 / pi - current_deg - 90.0;
    m = wrap_360(m);
    // Snap to the nearest axis: m ends in [-45, 45) or [315, 360).
    if (m >= 45.0 && m < 135.0)
        m -= 90.0;
    else if (m >= 135.0 && m < 225.0)
        m -= 180.0;
    else if (m >= 225.0 && m < 315.0)
        m -= 270.0;
    double angle = wrap_360(-m);
    if (angle > 180.0)
        angle -= 360.0;
    return angle;
}

} // namespace tools
