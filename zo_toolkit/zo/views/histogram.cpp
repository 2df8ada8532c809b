/*
 * Paints the histogram's frame and guide lines from the widget's current size, then hands the
 * painter to the owner's hook, so curves land on top.
 */
#include "zo/views/histogram.h"

#include <QPainter>

namespace zo {

QRect histogram::frame_rect() const
{
    return QRect(QPoint(5, 0), QPoint(width() - 11, height() - 6));
}

void histogram::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect frame = frame_rect();
    // Equal to the frame's width and height: a 200 x 100 widget has the frame (5, 0)-(189, 94),
    // which is 185 x 95.
    const int rw = width() - 15;
    const int rh = height() - 5;
    painter.setPen(QPen(QColor(20, 20, 20), 1));
    painter.setBrush(QColor(36, 36, 36));
    painter.drawRect(frame);

    painter.setPen(QPen(QColor(156, 156, 156, 128), 1));
    painter.drawLine(6, rh / 2, 4 + rw, rh / 2);

    painter.setPen(QPen(QColor(102, 102, 102, 128), 1));
    for (const int x : {5 + rw / 2, 5 + rw / 16, 5 + (rw * 235) / 256})
        painter.drawLine(x, 1, x, rh - 1);

    if (draw)
        draw(painter, frame);
}

} // namespace zo
