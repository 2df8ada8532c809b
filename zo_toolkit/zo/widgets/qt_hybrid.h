#pragma once

// A container that places its children by rules relative to its own size and hands painting and
// mouse input to ordered lists of callables.

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QMouseEvent;
class QPainter;

namespace lfgui {

class qt_hybrid : public QWidget {
public:
    // One callable of a list. The first form set is used, in this order: with the event and a
    // stop flag (set it to keep the later handlers of the list from running), with the event
    // only, without arguments. A handler with none set is skipped.
    template <class Event>
    struct handler {
        std::function<void(Event, bool&)> with_stop;
        std::function<void(Event)> with_event;
        std::function<void()> plain;
    };

    // Handlers run in ascending order; equal orders in the order they were added.
    template <class Event>
    using handler_list = std::multimap<int, handler<Event>>;

    // Where one child goes, W and H being the container's size (all arithmetic in float,
    // truncated to int):
    //   x = x + x_factor·W, y likewise;
    //   w = max(width + width_factor·W, min_width + min_width_factor·W), then capped at
    //       W·max_width_factor + max_width when max_width > 0 or max_width_factor > 0;
    //   x += w·anchor_x (−0.5 centres the child on x, −1 puts its right edge there); h, y likewise.
    struct child_geometry {
        QWidget* widget = nullptr;
        int x = 0;
        int y = 0;
        float x_factor = 0.0f;
        float y_factor = 0.0f;
        int width = 0;
        int height = 0;
        float width_factor = 0.0f;
        float height_factor = 0.0f;
        float anchor_x = 0.0f;
        float anchor_y = 0.0f;
        int min_width = 0;
        int min_height = 0;
        float min_width_factor = 0.0f;
        float min_height_factor = 0.0f;
        int max_width = 0;
        int max_height = 0;
        float max_width_factor = 0.0f;
        float max_height_factor = 0.0f;
        int debug_id = -1;   // ≥ 0: prints a "DEB" line per paint (diagnostics only)
    };

    explicit qt_hybrid(QWidget* parent = nullptr);

    handler_list<QPainter&> paint_handlers;
    handler_list<QMouseEvent*> mouse_press_handlers;
    handler_list<QMouseEvent*> mouse_release_handlers;
    handler_list<QMouseEvent*> double_click_handlers;
    handler_list<QMouseEvent*> mouse_move_handlers;

    // The children placed at every paint; their widgets are children of the container.
    std::vector<child_geometry> children;

    // Adds a paint handler of order 0 after those already there.
    void add_paint_handler(std::function<void(QPainter&)> paint);

    // Places every child by its record (setGeometry and setFixedSize). Runs at the start of
    // every paint, so a size change takes effect at the next repaint.
    void update_child_geometry();

protected:
    // Each mouse override calls QWidget's handler first, then runs its list.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    template <class Event>
    static void dispatch(const handler_list<Event>& list, Event event)
    {
        for (const auto& entry : list) {
            const handler<Event>& h = entry.second;
            bool stop = false;
            if (h.with_stop)
                h.with_stop(event, stop);
            else if (h.with_event)
                h.with_event(event);
            else if (h.plain)
                h.plain();
            else
                continue;
            if (stop)
                return;
        }
    }
};

} // namespace lfgui
