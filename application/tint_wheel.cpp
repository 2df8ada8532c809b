/*
 * Draws a colour wheel and an arc with an arrow, and turns presses and drags on them into hue,
 * factor and saturation. A press picks its target by the opacity of the image under the pointer
 * and sets one drag flag; moves follow that flag wherever the pointer goes, until a button is
 * released. The mapping functions write the public values, from which paintEvent places the dot
 * and the arrow. Mouse changes emit the signal, while set_values stays silent.
 */
#include "tint_wheel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const float pi_f = 3.14159265358979f;

// Clamping alone would let NaN through, since its comparisons are false; infinities also give the
// fallback, not the nearer bound.
float clamp_share(float v, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : fallback;
}

} // namespace

tint_wheel::tint_wheel(QWidget* parent)
    : QWidget(parent),
      wheel_image(QStringLiteral(":/images/master_xy_background.png")),
      saturation_image(QStringLiteral(":/images/global_saturation_background.png"))
{
    setFixedSize(180, 160);
}

void tint_wheel::set_values(float hue_deg, float factor_share, float saturation_share)
{
    if (std::isfinite(hue_deg)) {
        // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 below.
        hue = std::fmod(hue_deg, 360.0f);
        if (hue < 0.0f)
            hue += 360.0f;
        if (hue >= 360.0f)   // a tiny negative value wraps up to 360 in float
            hue = 0.0f;
    } else {
        hue = 0.0f;
    }
    factor = clamp_share(factor_share, 0.0f);
    saturation = clamp_share(saturation_share, 0.5f);
}

QPoint tint_wheel::centre() const
{
    return QPoint((width() - 1) / 2 + 11, (height() - 1) / 2 + 1);
}

float tint_wheel::radius() const
{
    return static_cast<float>(height() - 1 - 21) * 0.5f;
}

bool tint_wheel::hit(const QRect& rect, const QImage& image, QPoint p)
{
    if (!rect.contains(p) || image.isNull())
        return false;
    // QRect's width counts both end columns, so in the 140-pixel wheel rectangle the offset is at
    // most 139 and ix stays below the image's width.
    const int ix = static_cast<int>(static_cast<float>(image.width()) * static_cast<float>(p.x() - rect.left()) /
                                    static_cast<float>(rect.width()));
    const int iy = static_cast<int>(static_cast<float>(image.height()) * static_cast<float>(p.y() - rect.top()) /
                                    static_cast<float>(rect.height()));
    return qAlpha(image.pixel(ix, iy)) > 128;
}

void tint_wheel::map_wheel(QPoint p)
{
    const QPoint c = centre();
    const int dx = p.x() - c.x();
    const int dy = p.y() - c.y();
    // The centre has no direction; atan2(0, 0) would give 0 and so a hue of 270.
    if (dx == 0 && dy == 0) {
        hue = 0.0f;
        factor = 0.0f;
        return;
    }
    // atan2 runs clockwise on screen from the right, as y grows downwards; 270 minus it puts 0 at
    // the top. At (31, 80) dx is -69 and dy 0: atan2 gives 180 degrees, hue 90, factor 69 / 69 =
    // 1.
    float h = 270.0f - std::atan2(static_cast<float>(dy), static_cast<float>(dx)) * 180.0f / pi_f;
    h = std::fmod(h, 360.0f);
    if (h < 0.0f)
        h += 360.0f;
    if (h >= 360.0f)
        h = 0.0f;
    hue = h;
    factor = std::min(1.0f, std::sqrt(static_cast<float>(dx * dx + dy * dy)) / radius());
}

void tint_wheel::map_saturation(QPoint p)
{
    // Row 22 gives 1, row 75 gives 0.5 and row 128 gives 0; a drag beyond either end stays at the
    // limit.
    saturation = std::clamp(1.0f - static_cast<float>(p.y() - 22) / 106.0f, 0.0f, 1.0f);
}

void tint_wheel::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    dragging_wheel = false;
    dragging_saturation = false;
    const QPoint p = e->localPos().toPoint();
    const bool right = e->button() == Qt::RightButton;
    // The rectangles overlap in columns 30 to 95, so the wheel is asked first; where its image is
    // transparent the press can still reach the arc.
    if (hit(wheel_rect, wheel_image, p)) {
        dragging_wheel = true;
        if (right) {
            hue = 0.0f;
            factor = 0.0f;
        } else {
            map_wheel(p);
        }
        emit changed(hue, saturation, factor);
    } else if (hit(saturation_rect, saturation_image, p)) {
        dragging_saturation = true;
        if (right)
            saturation = 0.5f;
        else
            map_saturation(p);
        emit changed(hue, saturation, factor);
    }
    update();
}

void tint_wheel::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    // A right drag would undo the reset its press just made.
    const bool not_only_right = e->buttons() != Qt::RightButton;
    const QPoint p = e->localPos().toPoint();
    if (dragging_wheel && not_only_right) {
        map_wheel(p);
        emit changed(hue, saturation, factor);
    }
    if (dragging_saturation && not_only_right) {
        map_saturation(p);
        emit changed(hue, saturation, factor);
    }
    update();
}

void tint_wheel::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    dragging_wheel = false;
    dragging_saturation = false;
}

void tint_wheel::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    setFixedSize(180, 160);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    painter.drawImage(saturation_rect, saturation_image);

    const QPen outline(Qt::black, 2);
    painter.setPen(outline);
    painter.setBrush(QColor(192, 192, 192));
    // Follows the arc: at 0 and 1 the arrow's corner lies at x = 35, at 0.5 it swings left to x =
    // 15.
    const QPointF arrow(35.0 - 20.0 * std::sin(M_PI * saturation), 130.0 - 106.0 * saturation);
    QPainterPath path(arrow);
    path.lineTo(arrow + QPointF(20, 0));
    path.lineTo(arrow + QPointF(20, 6));
    path.lineTo(arrow + QPointF(0, 6));
    path.lineTo(arrow + QPointF(-5, 3));
    path.closeSubpath();
    painter.drawPath(path);

    painter.drawImage(wheel_rect, wheel_image);

    // With factor 0 the dot is the arrow's grey, 192; at the rim it is fully saturated at value
    // 255. fromHsv needs a hue below 360.
    painter.setBrush(QColor::fromHsv(static_cast<int>(hue), static_cast<int>(factor * 255.0f),
                                     static_cast<int>(63.0f * factor + 192.0f)));
    const QPoint c = centre();
    const double t = hue * M_PI / 180.0;
    const double r = radius();
    painter.drawEllipse(QRectF(c.x() - std::sin(t) * factor * r - 7.0, c.y() - std::cos(t) * factor * r - 7.0, 14, 14));

    if (!isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(47, 47, 47, 128));
        painter.drawRect(rect());
    }
}
