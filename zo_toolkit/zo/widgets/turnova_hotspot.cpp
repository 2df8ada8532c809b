/*
 * Paints a rounded frame with a centred number and lets a callback decide whether a mouse release
 * is accepted.
 */
#include "zo/widgets/turnova_hotspot.h"

#include <QMouseEvent>
#include <QPainter>

turnova_hotspot::turnova_hotspot(QWidget* parent)
    : QWidget(parent)
{
}

void turnova_hotspot::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    // Comes after QWidget's handler, which ignores the event and would otherwise undo the
    // callback's answer.
    if (on_release)
        e->setAccepted(on_release());
    update();
}

void turnova_hotspot::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(36, 36, 36));
    p.setPen(QPen(highlighted ? QColor(255, 255, 255) : QColor(99, 99, 99), 2.0));
    // Half of the 2 px pen falls outside the path, so the 1 px inset keeps the outline within the
    // widget.
    p.drawRoundedRect(QRectF(1.0, 1.0, width() - 2, height() - 2), 5.0, 5.0, Qt::AbsoluteSize);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(5, 0, width() - 10, height() - 1), Qt::AlignCenter, QString::number(number));
}
