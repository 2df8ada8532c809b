// The align and crop tools over the image view, and the automatic rotation.

#include "mainwindow.h"

#include "tool_geometry.h"

#include "engine/auto_rotation.h"

#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/spinbox.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QtDebug>

#include <cmath>
#include <exception>
#include <optional>

namespace {

// A scene point counts as "no first point" this close to (0, 0).
constexpr double no_point_tolerance = 1e-12;

bool is_no_point(const QPointF& p)
{
    return std::abs(p.x()) <= no_point_tolerance && std::abs(p.y()) <= no_point_tolerance;
}

QPen cosmetic_pen(const QColor& colour, int width)
{
    QPen pen(colour, width);
    pen.setCosmetic(true);
    return pen;
}

// The ring around a view point: 40 view pixels across.
QRect ring_around(const QPoint& c)
{
    return QRect(QPoint(c.x() - 20, c.y() - 20), QPoint(c.x() + 19, c.y() + 19));
}

QPen frame_pen(const QColor& colour, int width, qreal on, qreal off)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setDashPattern({on, off});   // in pen widths
    return pen;
}

} // namespace

void MainWindow::crop_toggled()
{
    if (button_crop->isChecked() && button_align->isChecked())
        button_align->click();
    update_image();
}

void MainWindow::align_toggled()
{
    if (button_align->isChecked()) {
        if (button_crop->isChecked())
            button_crop->click();
        spinbox_angle->show();
        button_auto->show();
    } else {
        spinbox_angle->hide();
        button_auto->hide();
    }
    image_area->update();
}

void MainWindow::abort_align()
{
    if (!button_align->isChecked())
        return;
    align_first_point = QPointF(0.0, 0.0);
    button_align->click();
}

void MainWindow::angle_changed()
{
    update_image();
}

void MainWindow::auto_clicked()
{
    auto_align();
}

void MainWindow::auto_align()
{
    std::optional<float> angle;
    try {
        angle = engine::auto_align_angle(image_area->image_original);
    } catch (const std::exception& e) {
        // Runs inside a button's slot: nothing may leave it. The angle stays as it was.
        qWarning().noquote() << QString("%1 could not measure the angle: %2").arg(Q_FUNC_INFO, e.what());
        return;
    }
    if (!angle)
        return;   // no tilt was read (the reason is in the log): the angle stays as it was
    // Absolute: replaces the angle set before; the spin box's change runs the update.
    spinbox_angle->setValue(static_cast<double>(*angle));
}

void MainWindow::crop_tool_press(QMouseEvent* e)
{
    image_area->setCursor(e->buttons() == Qt::NoButton ? Qt::OpenHandCursor : Qt::ClosedHandCursor);
    if (!button_crop->isChecked())
        return;
    const zo::image_freeimage& loaded = image_area->image_original;
    crop_rect = tools::repaired_crop(crop_rect, QSize(loaded.width(), loaded.height()));
    if (e->button() != Qt::LeftButton)
        return;
    const zo::view_widget* widget = image_area->view_widget;
    const QPointF s = widget->view->mapToScene(e->pos());
    const tools::crop_edges picked = tools::pick_edges(tools::edge_bands(crop_rect, widget->zoom()), s);
    crop_edge_left = picked.left;
    crop_edge_right = picked.right;
    crop_edge_top = picked.top;
    crop_edge_bottom = picked.bottom;
}

void MainWindow::align_tool_mouse(QMouseEvent* e)
{
    if (e->buttons() == Qt::NoButton)
        image_area->setCursor(Qt::OpenHandCursor);
    const bool left = e->button() == Qt::LeftButton;
    if (button_align->isChecked()) {
        const QPointF s = image_area->view_widget->view->mapToScene(e->pos());
        if (left && is_no_point(align_first_point)) {
            align_first_point = s;
            crop_edge_left = crop_edge_right = crop_edge_top = crop_edge_bottom = false;
            update();
            return;
        }
        if (left)
            spinbox_angle->setValue(tools::align_angle(align_first_point, s, spinbox_angle->value()));
        align_first_point = QPointF(0.0, 0.0);
        button_align->click();
    }
    if (left)
        crop_edge_left = crop_edge_right = crop_edge_top = crop_edge_bottom = false;
    update();
}

void MainWindow::paint_view_overlay(QPainter& painter)
{
    // An empty view would show a drop hint, which is not among the resources: nothing is drawn.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const zo::graphics_view* view = image_area->view_widget->view;
    const QPoint c = view->viewport()->mapFromGlobal(QCursor::pos());
    const QColor light(240, 240, 240);

    if (button_align->isChecked()) {
        painter.setBrush(Qt::NoBrush);
        const bool has_first = !is_no_point(align_first_point);
        const QPoint f = view->mapFromScene(align_first_point);
        // Black under light, so the marks show on bright and dark scans alike.
        for (const QPen& pen : {cosmetic_pen(Qt::black, 6), cosmetic_pen(light, 2)}) {
            painter.setPen(pen);
            painter.drawEllipse(ring_around(c));
            if (has_first) {
                painter.drawEllipse(ring_around(f));
                painter.drawLine(f, c);
            }
        }
        if (!has_first)
            return;
        // The angle the release would set while the spin box holds 0.
        const double angle = tools::align_angle(align_first_point, view->mapToScene(c), 0.0);
        const QString text = QString::number(angle, 'f', 2) + QChar(0x00B0);
        const QSize size = painter.fontMetrics().size(0, text);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 192));
        painter.drawRoundedRect(QRectF(c.x() + 15, c.y() + 8, size.width() + 7, size.height() + 4), 5, 5);
        painter.setPen(light);
        painter.setBrush(Qt::NoBrush);
        painter.drawText(QRect(QPoint(c.x() + 20, c.y() + 10), size), Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }

    const zo::image_freeimage& loaded = image_area->image_original;
    // Without an image there is no frame to show.
    if (button_crop->isChecked() && loaded.width() > 0 && loaded.height() > 0) {
        crop_rect = tools::repaired_crop(crop_rect, QSize(loaded.width(), loaded.height()));
        const QRectF scene_frame(crop_rect.left(), crop_rect.top(), crop_rect.right() - crop_rect.left() - 3,
                                 crop_rect.bottom() - crop_rect.top() - 3);
        const QRect frame = view->mapFromScene(scene_frame).boundingRect();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(frame_pen(QColor(0, 0, 0, 192), 4, 2, 4));
        painter.drawRect(frame);
        painter.setPen(frame_pen(QColor(255, 255, 255, 192), 2, 4, 8));
        painter.drawRect(frame);
    }
}
