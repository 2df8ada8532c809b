/*
 * Checks how the hybrid widget places its children and runs its handler lists. Children are placed
 * from offsets and shares of the widget's own size, and a paint does this before it calls any
 * paint handler. The lists are ordered by a number given on insertion; grab() drives the paint
 * list synchronously, while mouse events are sent directly to the widget.
 */
#include "zo/widgets/qt_hybrid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace {

using geometry = lfgui::qt_hybrid::child_geometry;

// A factor is a share of the container and is added to the pixel value beside it; the anchor then
// shifts the child by a share of its own size. For the centred row x is 0.5 * 300 - 0.5 * 40 =
// 130. At width 501 it is 250.5 - 20 = 230.5, cut to 230.
TEST(qt_hybrid, places_children_relative_to_its_size)
{
    struct row {
        const char* name;
        geometry g;
        QSize container;
        QRect want;
    };
    geometry full_width;
    full_width.width_factor = 1;
    full_width.height = 10;
    geometry right_edge;
    right_edge.x = -90;
    right_edge.x_factor = 1;
    right_edge.width = 90;
    right_edge.height = 10;
    geometry centred;
    centred.x_factor = centred.y_factor = 0.5f;
    centred.width = 40;
    centred.height = 20;
    centred.anchor_x = centred.anchor_y = -0.5f;
    geometry unlimited;
    unlimited.width_factor = 2;
    unlimited.height = 10;
    // No width is set, so it starts at 0, is raised to 100 by the minimum and then cut to 50 by
    // the maximum.
    geometry min_then_max;
    min_then_max.min_width = 100;
    min_then_max.max_width = 50;
    min_then_max.height = 10;
    geometry min_share;
    min_share.width = 10;
    min_share.min_width_factor = 0.5f;
    min_share.height = 10;
    // The limit is itself a share plus an offset: 0.5 * 300 + 10 = 160, which cuts the full width
    // of 300.
    geometry capped_share;
    capped_share.width_factor = 1;
    capped_share.max_width_factor = 0.5f;
    capped_share.max_width = 10;
    capped_share.height = 10;
    // The full share puts x at 300, and the anchor of -1 pulls the child back by its width of 30
    // to 270.
    geometry right_anchor;
    right_anchor.x_factor = 1;
    right_anchor.width = 30;
    right_anchor.height_factor = 0.5f;
    right_anchor.anchor_x = -1;

    const row rows[] = {
        {"width factor 1", full_width, {300, 200}, {0, 0, 300, 10}},
        {"width factor 1, other size", full_width, {517, 200}, {0, 0, 517, 10}},
        {"x -90, factor 1", right_edge, {300, 200}, {210, 0, 90, 10}},
        {"centred", centred, {300, 200}, {130, 90, 40, 20}},
        {"centred, odd size truncates", centred, {501, 301}, {230, 140, 40, 20}},
        {"max 0 and 0 is unlimited", unlimited, {300, 200}, {0, 0, 600, 10}},
        {"max applies after min", min_then_max, {300, 200}, {0, 0, 50, 10}},
        {"min share of the width", min_share, {300, 200}, {0, 0, 150, 10}},
        {"max share plus offset", capped_share, {300, 200}, {0, 0, 160, 10}},
        {"anchor -1 puts the right edge there", right_anchor, {300, 200}, {270, 0, 30, 100}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        lfgui::qt_hybrid box;
        box.resize(r.container);
        geometry g = r.g;
        g.widget = new QWidget(&box);
        box.children.push_back(g);
        box.update_child_geometry();
        EXPECT_EQ(g.widget->geometry(), r.want);
        // Minimum and maximum both equal the computed size, so the child is fixed at it until the
        // next placement.
        EXPECT_EQ(g.widget->minimumSize(), r.want.size());
        EXPECT_EQ(g.widget->maximumSize(), r.want.size());
    }
}

TEST(qt_hybrid, every_paint_places_the_children_first)
{
    lfgui::qt_hybrid box;
    geometry g;
    g.widget = new QWidget(&box);
    g.width_factor = 1;
    g.height_factor = 1;
    box.children.push_back(g);
    box.resize(64, 32);
    QSize seen_in_handler;
    // No explicit placement call comes before the grab, so the size seen here can only come from
    // the paint itself. g was copied into the list, but both copies point to the same child.
    box.add_paint_handler([&](QPainter&) { seen_in_handler = g.widget->size(); });
    box.grab();
    EXPECT_EQ(seen_in_handler, QSize(64, 32));
}

// Lower keys run first and equal keys keep their insertion order: p at -1, a and b at 0, s at 2, e
// at 5. The handlers stay installed for the second grab, where the stopper at 3 runs after s and
// keeps e from being called.
TEST(qt_hybrid, handlers_run_in_order_and_stop_ends_the_list)
{
    lfgui::qt_hybrid box;
    box.resize(10, 10);
    std::string trace;
    using paint = lfgui::qt_hybrid::handler<QPainter&>;
    auto with_event = [&](char c) {
        paint h;
        h.with_event = [&trace, c](QPainter&) { trace += c; };
        return h;
    };
    box.paint_handlers.emplace(5, with_event('e'));
    box.paint_handlers.emplace(0, with_event('a'));
    box.paint_handlers.emplace(0, with_event('b'));
    paint plain;
    plain.plain = [&] { trace += 'p'; };
    box.paint_handlers.emplace(-1, plain);
    box.paint_handlers.emplace(1, paint{});   // none set: skipped
    paint preferred;                          // the stop form wins over the others
    preferred.with_stop = [&](QPainter&, bool&) { trace += 's'; };
    preferred.with_event = [&](QPainter&) { trace += '!'; };
    box.paint_handlers.emplace(2, preferred);
    box.grab();
    EXPECT_EQ(trace, "pabse");

    trace.clear();
    paint stopper;
    stopper.with_stop = [&](QPainter&, bool& stop) {
        trace += 'x';
        stop = true;
    };
    box.paint_handlers.emplace(3, stopper);
    box.grab();
    EXPECT_EQ(trace, "pabsx");
}

TEST(qt_hybrid, mouse_lists_run_after_the_widget_handler)
{
    lfgui::qt_hybrid box;
    auto send = [&](QEvent::Type type) {
        // The left button is given as held because Qt drops a move without buttons for a widget
        // that does not track the mouse.
        QMouseEvent e(type, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&box, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(send(QEvent::MouseButtonPress)) << "no handler: only QWidget's, which ignores the press";

    std::string trace;
    // Each call leaves two characters, its letter and whether the event arrived accepted, and then
    // accepts the event. On a double click p accepts the event first, which is why d records '+'.
    auto recorder = [&](char c) {
        lfgui::qt_hybrid::handler<QMouseEvent*> h;
        h.with_event = [&trace, c](QMouseEvent* e) {
            trace += c;
            trace += e->isAccepted() ? '+' : '-';   // '-': QWidget's handler ran first and ignored it
            e->accept();
        };
        return h;
    };
    box.mouse_press_handlers.emplace(0, recorder('p'));
    box.mouse_release_handlers.emplace(0, recorder('r'));
    box.double_click_handlers.emplace(0, recorder('d'));
    box.mouse_move_handlers.emplace(0, recorder('m'));
    EXPECT_TRUE(send(QEvent::MouseButtonPress));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease));
    EXPECT_TRUE(send(QEvent::MouseMove));
    EXPECT_TRUE(send(QEvent::MouseButtonDblClick));
    // QWidget's double-click handler is a press, so the press list runs inside it.
    EXPECT_EQ(trace, "p-r-m-p-d+");
}

} // namespace
