/*
 * Checks a panel that folds to its header by changing the height of its grid row. A click on the
 * button flips the state, then the row either jumps to its target or moves there in timed steps
 * while the event loop runs, and the panel's height follows the row. The tests read the row right
 * after a click for the first step, then wait for the end. The last test drives the same kind of
 * animation directly on a grid cell, for columns and for both sizes.
 */
#include "zo/widgets/widget_fold.h"

#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"

#include "support/frame_dialogs.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace prop = zo::qt::prop;

constexpr int header = 30;

// The values the panel's folded signal carried.
struct folded_spy {
    explicit folded_spy(zo::qt::widget_fold* panel)
    {
        QObject::connect(panel, &zo::qt::widget_fold::folded, &context, [this](bool closed) { values.push_back(closed); });
    }
    std::vector<bool> values;
    // Declared after values, so it is destroyed first: that ends the connection before the vector
    // the lambda writes to is gone.
    QObject context;
};

// A window whose grid holds one fold panel in row 0 of the given height.
struct host {
    // The duration is in seconds, and zero makes a toggle jump. The null button makes the panel
    // create its own.
    explicit host(int row_height, double duration_s)
    {
        grid = new zo::qt::layout(&window, 1, false);
        panel = new zo::qt::widget_fold("Caption", nullptr, duration_s, header);
        zo::qt::cell c(panel);
        c.apply_properties(prop::row_height(row_height));
        grid->add(c);
        window.resize(300, 500);
        window.show();
        grid->relayout();
        QCoreApplication::processEvents();   // the panel's deferred content sizing
    }
    int row() const { return grid->row_heights[0]; }

    QWidget window;
    zo::qt::layout* grid;
    zo::qt::widget_fold* panel;
};

TEST(widget_fold, duration_zero_jumps_and_keeps_the_content_unsqueezed)
{
    host h(200, 0.0);
    folded_spy folded(h.panel);
    QWidget* content = h.panel->content_layout->parentWidget();
    EXPECT_EQ(content->height(), 200);

    h.panel->button->click();
    EXPECT_EQ(h.row(), header);
    EXPECT_EQ(h.panel->height(), header);
    EXPECT_EQ(content->height(), 200);   // clipped by the panel, not squeezed
    EXPECT_EQ(h.panel->button->text(), "unfold");
    EXPECT_EQ(h.panel->saved_height, 200);
    EXPECT_EQ(zo::qt::current_cell, nullptr);

    h.panel->button->click();
    EXPECT_EQ(h.row(), 200);
    EXPECT_EQ(h.panel->height(), 200);
    EXPECT_EQ(h.panel->button->text(), "fold");
    EXPECT_EQ(folded.values, (std::vector<bool>{true, false}));   // the new folded state
}

TEST(widget_fold, animation_steps_while_the_event_loop_runs)
{
    // At 25 steps a second, 0.2 s gives five steps, and 5 * 34 covers the 170 pixels from 200 down
    // to 30.
    host h(200, 0.2);
    int row_when_timer_fired = -1;
    // Queued before the click, but it can fire only once events are processed. Had the animation
    // run to its end inside click(), it would read 30 here; if it never fired, -1 would remain.
    // Both fail the check below.
    QTimer::singleShot(0, [&] { row_when_timer_fired = h.row(); });
    h.panel->button->click();
    // First step at once: trunc(170 / 0.2 / 25) = 34.
    EXPECT_EQ(h.row(), 200 - 34);
    EXPECT_TRUE(zo_test::wait_until([&] { return h.row() == header; }, 2000));
    EXPECT_GT(row_when_timer_fired, header);   // the loop ran during the animation
    EXPECT_EQ(h.panel->height(), header);
}

TEST(widget_fold, a_new_toggle_first_finishes_the_running_animation)
{
    host h(200, 0.2);
    h.panel->button->click();   // folding to 30 ...
    h.panel->button->click();   // ... is finished at once, then unfolding runs
    // The first click left the row at 166. The second puts it at 30 before taking its own first
    // step up, hence 64 and not 200.
    EXPECT_EQ(h.row(), header + 34);
    EXPECT_TRUE(zo_test::wait_until([&] { return h.row() == 200; }, 2000));
    // The condition is never true, so this waits the full 300 ms, longer than one animation; a
    // leftover folding step would show in the row.
    zo_test::wait_until([] { return false; }, 300);   // nothing left that moves the row
    EXPECT_EQ(h.row(), 200);
}

TEST(widget_fold, edge_cases_of_the_row)
{
    {
        SCOPED_TRACE("folding at header height still flips state, text and signal");
        host h(header, 0.2);
        folded_spy folded(h.panel);
        h.panel->button->click();
        EXPECT_TRUE(h.panel->is_folded);
        EXPECT_EQ(h.panel->button->text(), "unfold");
        EXPECT_EQ(folded.values, std::vector<bool>{true});
        EXPECT_EQ(h.row(), header);
    }
    {
        SCOPED_TRACE("a step that truncates to 0 still ends at the target");
        // Four pixels give 4 / 0.2 / 25 = 0.8, cut to 0. The row has not moved after the first
        // step, so the end of the animation has to set the target itself.
        host h(header + 4, 0.2);
        h.panel->button->click();
        EXPECT_EQ(h.row(), header + 4);
        EXPECT_TRUE(zo_test::wait_until([&] { return h.row() == header; }, 2000));
    }
    {
        SCOPED_TRACE("the layout dies while its row animates");
        auto h = std::make_unique<host>(200, 0.2);
        h->panel->button->click();
        // Destroys the window with steps still due; the wait that follows gives a pending one time
        // to fire, and it must not reach the destroyed layout.
        h.reset();
        zo_test::wait_until([] { return false; }, 100);
    }
}

// With no row to move, the 0.2 s duration plays no part: both clicks take full effect without any
// waiting.
TEST(widget_fold, a_panel_outside_a_layout_only_flips)
{
    zo::qt::widget_fold panel("", nullptr, 0.2, header);
    folded_spy folded(&panel);
    EXPECT_EQ(panel.header_layout->count(), 0);   // no caption, no label
    panel.button->click();
    panel.button->click();
    EXPECT_FALSE(panel.is_folded);
    EXPECT_EQ(panel.button->text(), "fold");
    EXPECT_EQ(folded.values, (std::vector<bool>{true, false}));
    EXPECT_EQ(zo::qt::current_cell, nullptr);
}

TEST(widget_fold, a_callers_button_keeps_its_text)
{
    auto* button = new QPushButton("More");
    zo::qt::widget_fold panel("Caption", button, 0.0, header);
    button->click();
    EXPECT_TRUE(panel.is_folded);
    EXPECT_EQ(button->text(), "More");
    // The "fold" and "unfold" texts are written only to a button the panel made itself.
    EXPECT_FALSE(panel.own_button);
}

TEST(cell_animation, column_and_size_tracks)
{
    QWidget window;
    auto* grid = new zo::qt::layout(&window, 2, false);
    auto* held = new QWidget;
    zo::qt::cell c(held);
    c.apply_properties(prop::column_width(100), prop::row_height(100));
    grid->add(c);
    // Looked up by its widget, since the animations are to run on the cell registered for it and
    // not through the local c.
    zo::qt::cell* stored = zo::qt::widget_cells().at(held);

    stored->animate_size(100, 50, 0);   // the width is already there: nothing moves
    EXPECT_EQ(grid->row_heights[0], 100);
    // A negative duration jumps at once, as zero does.
    stored->animate_size(60, 50, -1);
    EXPECT_EQ(grid->column_widths[0], 60);
    EXPECT_EQ(grid->row_heights[0], 50);

    stored->animate_column_width(80, 0.2f);
    // The step is current minus target, so growing from 60 to 80 gives -20 / 0.2 / 25 = -4, and
    // subtracting it leads to 64. The float 0.2f matches the argument above, so both sides
    // truncate alike.
    EXPECT_EQ(grid->column_widths[0], 60 - int(-20 / 0.2f / 25));
    EXPECT_TRUE(zo_test::wait_until([&] { return grid->column_widths[0] == 80; }, 2000));
}

} // namespace
