/*
 * Wraps a box layout in a scroll area and offers the widget's mouse and paint events to handlers
 * its owner installs. Each mouse override lets QWidget handle the event first and then hands its
 * own list to dispatch, which has the last word on whether the event is accepted.
 */
#include "zo/views/widget_box_scrollable.h"

#include "zo/views/dark_styles.h"
#include "zo/views/hook_guard_p.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace zo {

namespace {

// Runs the list and accepts or ignores the event.
void dispatch(const char* caller, const widget_box_scrollable::mouse_handlers& list, QMouseEvent* e)
{
    bool stopped = false;
    for (const auto& entry : list) {
        const auto& h = entry.second;
        // An entry without a callable is skipped but still counts in the test at the end: a list
        // holding just such entries accepts the event.
        if (!h.with_stop && !h.with_event && !h.plain)
            continue;
        bool stop = false;
        run_hook(caller, "mouse handler", [&] {
            if (h.with_stop)
                h.with_stop(e, stop);
            else if (h.with_event)
                h.with_event(e);
            else
                h.plain();
        });
        if (stop) {
            stopped = true;
            break;
        }
    }
    // Replaces the accepted state QWidget's handler left behind. Qt passes an ignored mouse event
    // on to the parent widget.
    e->setAccepted(stopped || !list.empty());
}

} // namespace

widget_box_scrollable::widget_box_scrollable(bool horizontal)
    : QWidget(nullptr)
{
    layout_box = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    layout_box->setContentsMargins(0, 0, 0, 0);
    layout_box->setSpacing(0);
    layout_box->addStretch(1);

    scroll_area = new QScrollArea;
    scroll_area->setStyleSheet("border-style:none;background-color:rgb(47,47,47);");
    scroll_area->setContentsMargins(0, 0, 0, 0);
    scroll_area->setWidgetResizable(true);
    QScrollBar* across = horizontal ? scroll_area->verticalScrollBar() : scroll_area->horizontalScrollBar();
    if (horizontal)
        scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The policy merely hides the bar; disabling it also keeps wheel events from moving the
    // content crosswise.
    across->setEnabled(false);
    qt::set_dark_scrollbars<QScrollArea>(scroll_area);

    auto* own = new QVBoxLayout;
    own->setContentsMargins(1, 1, 1, 1);
    own->setSpacing(0);
    own->addWidget(scroll_area);
    setLayout(own);

    auto* content = new QWidget;
    content->setStyleSheet("border-style:none;");
    content->setLayout(layout_box);
    // The content needs its layout before this call, as Qt requires for the content to become
    // visible. The scroll area then owns the content.
    scroll_area->setWidget(content);
}

widget_box_scrollable::~widget_box_scrollable() = default;

void widget_box_scrollable::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    dispatch(Q_FUNC_INFO, handlers_press, e);
}

void widget_box_scrollable::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    dispatch(Q_FUNC_INFO, handlers_release, e);
}

void widget_box_scrollable::mouseDoubleClickEvent(QMouseEvent* e)
{
    // QWidget's version calls the virtual mousePressEvent, so a double click runs handlers_press
    // first and handlers_double_click after it.
    QWidget::mouseDoubleClickEvent(e);
    dispatch(Q_FUNC_INFO, handlers_double_click, e);
}

void widget_box_scrollable::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    dispatch(Q_FUNC_INFO, handlers_move, e);
}

void widget_box_scrollable::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    if (callback_paint)
        run_hook(Q_FUNC_INFO, "callback_paint", [&] { callback_paint(e); });
}

} // namespace zo
