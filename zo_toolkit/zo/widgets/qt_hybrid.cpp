#include "zo/widgets/qt_hybrid.h"

#include <QPainter>

#include <algorithm>
#include <iostream>

namespace lfgui {

qt_hybrid::qt_hybrid(QWidget* parent)
    : QWidget(parent)
{
}

void qt_hybrid::add_paint_handler(std::function<void(QPainter&)> paint)
{
    handler<QPainter&> h;
    h.with_event = std::move(paint);
    paint_handlers.emplace(0, std::move(h));
}

void qt_hybrid::update_child_geometry()
{
    const float W = float(width());
    const float H = float(height());
    std::vector<const child_geometry*> debugged;
    for (const child_geometry& c : children) {
        int x = static_cast<int>(float(c.x) + c.x_factor * W);
        int y = static_cast<int>(float(c.y) + c.y_factor * H);

        int w = static_cast<int>(float(c.width) + c.width_factor * W);
        w = std::max(w, static_cast<int>(float(c.min_width) + c.min_width_factor * W));
        if (c.max_width > 0 || c.max_width_factor > 0.0f)
            w = std::min(w, static_cast<int>(W * c.max_width_factor + float(c.max_width)));
        int h = static_cast<int>(float(c.height) + c.height_factor * H);
        h = std::max(h, static_cast<int>(float(c.min_height) + c.min_height_factor * H));
        if (c.max_height > 0 || c.max_height_factor > 0.0f)
            h = std::min(h, static_cast<int>(H * c.max_height_factor + float(c.max_height)));

        x += static_cast<int>(float(w) * c.anchor_x);
        y += static_cast<int>(float(h) * c.anchor_y);

        if (c.widget) {
            c.widget->setGeometry(x, y, w, h);
            c.widget->setFixedSize(w, h);
        }
        if (c.debug_id >= 0)
            debugged.push_back(&c);
    }

    int sum = 0;
    for (const child_geometry* c : debugged) {
        sum += c->x;
        const int hint = c->widget ? c->widget->sizeHint().width() : 0;
        std::cout << "DEB " << sum << " " << hint << std::endl;
        sum += c->width + hint;
    }
}

void qt_hybrid::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    dispatch(mouse_press_handlers, e);
}

void qt_hybrid::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    dispatch(mouse_release_handlers, e);
}

void qt_hybrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QWidget::mouseDoubleClickEvent(e);
    dispatch(double_click_handlers, e);
}

void qt_hybrid::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    dispatch(mouse_move_handlers, e);
}

void qt_hybrid::paintEvent(QPaintEvent* e)
{
    update_child_geometry();
    QWidget::paintEvent(e);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    dispatch<QPainter&>(paint_handlers, painter);
}

} // namespace lfgui
