/*
 * Places child widgets by rules relative to the container's current size and passes paint and
 * mouse events to ordered lists of callables. A paint first recomputes the children's rectangles,
 * then runs QWidget's own painting, then hands one antialiased painter to the paint handlers in
 * turn. Mouse events reach QWidget's handler first, so a callable can still change whether the
 * event ends up accepted.
 */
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

namespace {

// A child's size along one axis of the container's size `total`: at least the minimum, and at
// most the maximum when one is given (offset or share above 0).
int extent(int offset, float share, int min_offset, float min_share, int max_offset, float max_share, float total)
{
    int size = static_cast<int>(float(offset) + share * total);
    size = std::max(size, static_cast<int>(float(min_offset) + min_share * total));
    // The cap comes last and so beats the minimum: total 200, share 0.5, min_offset 120 and
    // max_offset 80 give 100, then 120, then 80.
    if (max_offset > 0 || max_share > 0.0f)
        size = std::min(size, static_cast<int>(total * max_share + float(max_offset)));
    return size;
}

} // namespace

void qt_hybrid::update_child_geometry()
{
    const float W = float(width());
    const float H = float(height());
    std::vector<const child_geometry*> debugged;
    for (const child_geometry& c : children) {
        int x = static_cast<int>(float(c.x) + c.x_factor * W);
        int y = static_cast<int>(float(c.y) + c.y_factor * H);

        const int w = extent(c.width, c.width_factor, c.min_width, c.min_width_factor, c.max_width,
                             c.max_width_factor, W);
        const int h = extent(c.height, c.height_factor, c.min_height, c.min_height_factor, c.max_height,
                             c.max_height_factor, H);

        // Needs the final w, after minimum and cap: w 80 with anchor_x -0.5 moves x left by 40.
        x += static_cast<int>(float(w) * c.anchor_x);
        y += static_cast<int>(float(h) * c.anchor_y);

        if (c.widget) {
            c.widget->setGeometry(x, y, w, h);
            // setGeometry is bound by the minimum and maximum size left from the previous
            // placement; setFixedSize replaces both, which lets a changed size through.
            c.widget->setFixedSize(w, h);
        }
        if (c.debug_id >= 0)
            debugged.push_back(&c);
    }

    // Runs on across the flagged children: x 5, width 10 and hint 20 print 5 and leave 35, so a
    // next child with x 3 prints 38.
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
    // Event is spelled out because deduction from painter would give QPainter and clash with the
    // list's QPainter&.
    dispatch<QPainter&>(paint_handlers, painter);
}

} // namespace lfgui
