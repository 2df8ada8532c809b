#pragma once

// zo::widget_box_scrollable: a row (or column) of widgets in a QScrollArea that scrolls along the
// box only, with optional ordered lists of mouse handlers and a paint hook.
//
// The owner inserts each widget into layout_box before its final stretch (at count() - 1) and
// appends it to widgets; it removes them the same way in reverse. The box never reads widgets.

#include "zo/widgets/qt_hybrid.h"

#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QScrollArea;

namespace zo {

class widget_box_scrollable : public QWidget {
public:
    using mouse_handlers = lfgui::qt_hybrid::handler_list<QMouseEvent*>;

    // No parent. A horizontal box scrolls left and right only (the vertical bar is off and
    // disabled), a vertical one up and down only.
    explicit widget_box_scrollable(bool horizontal);
    ~widget_box_scrollable() override;

    // Margins 0, spacing 0, ends with one stretch.
    QBoxLayout* layout_box;
    QScrollArea* scroll_area;
    // After the base paint.
    std::function<void(QPaintEvent*)> callback_paint;
    // Run in ascending order after QWidget's own handler; a handler that sets its stop flag ends
    // the list. The event is accepted when a handler stopped or the list is not empty, and stays
    // ignored when the list is empty.
    mouse_handlers handlers_press;
    mouse_handlers handlers_release;
    mouse_handlers handlers_double_click;
    mouse_handlers handlers_move;
    // The owner's record of the widgets in the box, in order.
    std::vector<QWidget*> widgets;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

} // namespace zo
