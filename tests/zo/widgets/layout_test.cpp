/*
 * Builds cells around real widgets, adds them to a layout and reads back grid positions, geometry
 * and the set of live widgets. Adding fixes a cell's column and row at once, while pixel geometry
 * appears only after a pass, so tests that look at geometry run one first. The layout registers
 * its cells in the shared table widget_cells(), through which tests find a widget's cell and check
 * that entries vanish together with their widgets.
 */
#include "zo/widgets/layout.h"

#include "zo/core/exception.h"
#include "zo/widgets/layout_properties.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

using zo::qt::cell;
using zo::qt::layout;
namespace prop = zo::qt::prop;

// A parent of the given size with a layout installed; widgets are added by the test.
struct grid {
    // The size matters because a pass lays the cells out in it. wrap is the number of columns
    // before a new row starts, since the layout is created row by row.
    explicit grid(int wrap, int w = 100, int h = 50)
    {
        parent = std::make_unique<QWidget>();
        parent->resize(w, h);
        // setLayout() gives the layout to the parent, so lay is a plain pointer that dies with
        // parent.
        lay = new layout(wrap, false);
        parent->setLayout(lay);
    }
    // The lists are applied before the cell is added, because entries such as a new line or a span
    // affect where cells go. The returned widget belongs to the parent, so a test need not delete
    // it.
    QWidget* add(const zo::qt::property_list& a = {}, const zo::qt::property_list& b = {},
                 const zo::qt::property_list& c = {})
    {
        auto* w = new QWidget;
        cell box(w);
        box.apply_properties(a, b, c);
        lay->add(box);
        return w;
    }
    // at() throws for a widget without an entry, so a missing registration fails the test instead
    // of yielding a wrong cell.
    const cell& cell_of(QWidget* w) const { return *zo::qt::widget_cells().at(w); }
    // The empty rectangle does not matter: the geometry expected below follows from the parent's
    // current size.
    void pass() { lay->setGeometry(QRect()); }

    std::unique_ptr<QWidget> parent;
    layout* lay;
};

// Column becomes x and row becomes y, so QPoint(0, 1) means first column, second row.
QPoint at(const cell& c)
{
    return QPoint(c.column, c.row);
}

TEST(layout, add_fills_rows_wraps_and_honours_new_line_and_spans)
{
    {
        SCOPED_TRACE("layout(2, false): three cells");
        grid g(2);
        QWidget* a = g.add();
        QWidget* b = g.add();
        QWidget* c = g.add();
        EXPECT_EQ(at(g.cell_of(a)), QPoint(0, 0));
        EXPECT_EQ(at(g.cell_of(b)), QPoint(1, 0));
        EXPECT_EQ(at(g.cell_of(c)), QPoint(0, 1));
        EXPECT_EQ(a->parentWidget(), g.parent.get());
    }
    {
        SCOPED_TRACE("new line");
        grid g(2);
        // The property acts after its own cell: this one stays at (0, 0) and the next one starts
        // row 1. The skipped slot (1, 0) is not part of count().
        g.add(prop::new_line());
        QWidget* next = g.add();
        EXPECT_EQ(at(g.cell_of(next)), QPoint(0, 1));
        EXPECT_EQ(g.lay->count(), 2);
    }
    {
        SCOPED_TRACE("column span 2");
        grid g(2);
        g.add(prop::column_span(2));
        QWidget* next = g.add();
        // The key is column, then row. The placeholder in column 1 fills the row, so the next
        // widget wraps to (0, 1).
        EXPECT_TRUE(g.lay->cells().at({1, 0}).placeholder);
        EXPECT_EQ(at(g.cell_of(next)), QPoint(0, 1));
        EXPECT_EQ(g.lay->count(), 3) << "the placeholder counts as an item";
    }
    {
        SCOPED_TRACE("column major");
        QWidget parent;
        // With true the wrap count limits rows: the second widget goes below the first and the
        // third opens column 1.
        auto* lay = new layout(2, true);
        parent.setLayout(lay);
        QWidget* w[3];
        for (auto*& x : w) {
            x = new QWidget;
            cell c(x);
            lay->add(c);
        }
        EXPECT_EQ(at(*zo::qt::widget_cells().at(w[1])), QPoint(0, 1));
        EXPECT_EQ(at(*zo::qt::widget_cells().at(w[2])), QPoint(1, 0));
    }
}

TEST(layout, item_access_and_refused_items)
{
    grid g(1);
    QWidget* a = g.add();
    QWidget* b = g.add();
    ASSERT_EQ(g.lay->count(), 2);
    EXPECT_EQ(g.lay->itemAt(0)->widget(), a);
    EXPECT_EQ(g.lay->itemAt(1)->widget(), b);
    EXPECT_EQ(g.lay->itemAt(-1), nullptr);
    EXPECT_EQ(g.lay->itemAt(2), nullptr);
    // Even the valid indexes 0 and 1 give nothing, so the usual Qt loop that empties a layout
    // through takeAt() ends at once.
    for (int i : {-1, 0, 1, 2})
        EXPECT_EQ(g.lay->takeAt(i), nullptr);
    try {
        g.lay->addItem(nullptr);
        ADD_FAILURE() << "addItem must throw";
    } catch (const zo::exception& e) {
        EXPECT_STREQ(e.what(), "This layout works different. Use add() instead.");
    }
}

TEST(layout, places_one_cell_by_margins_size_and_paddings)
{
    // Widget and container are siblings, so both rectangles are in the coordinates of the 100 by
    // 50 parent. A fixed size is centred in it: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
    struct row {
        const char* name;
        zo::qt::property_list a, b, c;
        QRect want_widget;
        QRect want_container;
    };
    // Each row's lists are made right before use: a descriptor keeps only its last value.
    const std::function<row()> rows[] = {
        [] { return row{"stretch", {}, {}, {}, {0, 0, 100, 50}, {0, 0, 100, 50}}; },
        [] { return row{"width 0 stretches", prop::width(0), {}, {}, {0, 0, 100, 50}, {0, 0, 100, 50}}; },
        [] { return row{"fixed size centred", prop::size(20, 10), {}, {}, {40, 20, 20, 10}, {40, 20, 20, 10}}; },
        [] {
            // Without a margin the widget would be centred at x 40, so x 0 shows that a margin of
            // 0 differs from an unset one.
            return row{"left margin 0 counts as set", prop::width(20), prop::margin_left(0), {}, {0, 0, 20, 50},
                       {0, 0, 20, 50}};
        },
        [] {
            // A right margin alone pins the right edge: 100 - 5 - 20 = 75.
            return row{"right margin", prop::width(20), prop::margin_right(5), {}, {75, 0, 20, 50}, {75, 0, 20, 50}};
        },
        [] {
            // With both margins set neither value shifts the widget: it starts at x 0, not at 7.
            return row{"both margins: at the area start", prop::width(20), prop::margin_left(7),
                       prop::margin_right(9), {0, 0, 20, 50}, {0, 0, 20, 50}};
        },
        [] {
            // Margins shape the container: x 4, y 1, width 100 - 4 - 2 = 94, height 50 - 1 - 3 =
            // 46. Paddings then shrink the widget inside it: x 4 + 8 = 12, y 1 + 5 = 6, width 94 -
            // 8 - 6 = 80, height 46 - 5 - 7 = 34.
            return row{"margin top, right, bottom, left and paddings", prop::margin(1, 2, 3, 4),
                       prop::padding(5, 6, 7, 8), {}, {12, 6, 80, 34}, {4, 1, 94, 46}};
        },
        [] {
            return row{"offset moves the widget only", prop::offset(3, 4), {}, {}, {3, 4, 100, 50}, {0, 0, 100, 50}};
        },
    };
    for (const auto& make : rows) {
        const row r = make();
        SCOPED_TRACE(r.name);
        grid g(1);
        QWidget* w = g.add(r.a, r.b, r.c);
        g.pass();
        EXPECT_EQ(w->geometry(), r.want_widget);
        const cell& c = g.cell_of(w);
        EXPECT_EQ(c.container()->geometry(), r.want_container);
        EXPECT_EQ(c.container()->parentWidget(), g.parent.get());
    }
}

TEST(layout, margin_order_is_top_right_bottom_left)
{
    cell c;
    c.apply_properties(prop::margin(1, 2, 3, 4));
    EXPECT_EQ(c.margin_top, 1);
    EXPECT_EQ(c.margin_right, 2);
    EXPECT_EQ(c.margin_bottom, 3);
    EXPECT_EQ(c.margin_left, 4);
    // This cell never enters a layout, so no parent takes over its container and the test deletes
    // it.
    delete c.container();
}

TEST(layout, columns_share_the_free_width_truncated_and_may_go_negative)
{
    {
        SCOPED_TRACE("three shared columns of 100 px");
        // 100 / 3 is cut to 33, and the leftover pixel at the right stays unused.
        grid g(3);
        QWidget* w[3] = {g.add(), g.add(), g.add()};
        g.pass();
        EXPECT_EQ(w[0]->geometry(), QRect(0, 0, 33, 50));
        EXPECT_EQ(w[1]->geometry(), QRect(33, 0, 33, 50));
        EXPECT_EQ(w[2]->geometry(), QRect(66, 0, 33, 50));
    }
    {
        SCOPED_TRACE("fixed columns wider than the parent");
        grid g(3);
        QWidget* a = g.add(prop::column_width(80));
        QWidget* b = g.add(prop::column_width(60));
        // The shared column is left with 100 - 80 - 60 = -40 px. Its position still follows from
        // 80 + 60 = 140, while the widget's width stops at 0.
        QWidget* c = g.add();
        g.pass();
        EXPECT_EQ(a->geometry(), QRect(0, 0, 80, 50));
        EXPECT_EQ(b->geometry(), QRect(80, 0, 60, 50));
        EXPECT_EQ(c->pos(), QPoint(140, 0));
        EXPECT_EQ(c->size(), QSize(0, 50)) << "a share of -40 px gives width 0";
    }
    {
        SCOPED_TRACE("a span covers both columns; its placeholder adds no width");
        grid g(2, 120, 60);
        // The fixed row height leaves 60 - 20 = 40 px for the second row; the two columns share
        // 120 px as 60 each.
        QWidget* wide = g.add(prop::column_span(2), prop::row_height(20));
        QWidget* left = g.add();
        QWidget* right = g.add();
        g.pass();
        EXPECT_EQ(wide->geometry(), QRect(0, 0, 120, 20));
        EXPECT_EQ(left->geometry(), QRect(0, 20, 60, 40));
        EXPECT_EQ(right->geometry(), QRect(60, 20, 60, 40));
    }
    {
        SCOPED_TRACE("the rest of a row after a new line holds empty cells");
        grid g(3, 90, 30);
        QWidget* a = g.add(prop::new_line());
        QWidget* b = g.add();
        QWidget* c = g.add();
        // The new line pushed b to (0, 1), so d lands in column 2. Its fixed 10 px leave 80 for
        // two shared columns of 40, which puts d at x 80; the two rows share 30 px as 15 each.
        QWidget* d = g.add(prop::column_width(10));
        g.pass();
        EXPECT_TRUE(g.lay->cells().at({1, 0}).isEmpty());
        EXPECT_EQ(a->geometry(), QRect(0, 0, 40, 15));
        EXPECT_EQ(d->geometry(), QRect(80, 15, 10, 15));
        (void)b;
        (void)c;
    }
    {
        SCOPED_TRACE("first column width replaces the first column in the cell's area");
        grid g(2, 120, 60);
        QWidget* a = g.add(prop::first_column_width(30));
        g.pass();
        EXPECT_EQ(a->geometry(), QRect(0, 0, 30, 60));
    }
}

// An entry of 0 marks a column or row that shares the free space. The minimum size sums the fixed
// entries, 50 + 0 by 0 + 10, and the hint is 20 larger in each direction.
TEST(layout, sizes_report_fixed_entries)
{
    grid g(2);
    g.add(prop::column_width(50));
    g.add();
    g.add(prop::row_height(10));
    EXPECT_EQ(g.lay->column_widths, (std::vector<int>{50, 0}));
    EXPECT_EQ(g.lay->row_heights, (std::vector<int>{0, 10}));
    EXPECT_EQ(g.lay->minimumSize(), QSize(50, 10));
    EXPECT_EQ(g.lay->sizeHint(), QSize(70, 30));
}

// Moving the widget by hand after five passes shows whether the sixth still does work. A new
// parent size makes passes effective again, so a test that needs more passes has to change the
// size in between.
TEST(layout, a_pass_repeats_at_most_five_times_at_one_size)
{
    grid g(1);
    QWidget* w = g.add();
    for (int i = 0; i < 5; ++i)
        g.pass();
    w->move(77, 77);
    g.pass();
    EXPECT_EQ(w->pos(), QPoint(77, 77)) << "the sixth pass at one size does nothing";
    g.parent->resize(90, 40);
    g.pass();
    EXPECT_EQ(w->geometry(), QRect(0, 0, 90, 40));

    layout empty(1, false);   // no parent, no rows: nothing to do
    empty.setGeometry(QRect(0, 0, 10, 10));
}

TEST(layout, applies_widget_and_container_properties)
{
    grid g(1);
    auto* held = new QWidget;
    held->setStyleSheet("color:red;");
    held->resize(33, 22);
    cell c(held);
    // The style replaces the red the widget had and gains the missing final semicolon. The other
    // two entries both go to the container's sheet, in the order applied.
    c.apply_properties(prop::style("background:black;color:blue"), prop::transparent(), prop::background_style("x:y;"));
    EXPECT_EQ(held->styleSheet(), "background:black;color:blue;");
    EXPECT_EQ(c.container()->styleSheet(), "background-color:none;background-image:none;x:y;");
    c.apply_properties(prop::widget_size_and_column(), prop::disabled(), prop::hidden());
    EXPECT_EQ(c.width, 33);
    EXPECT_EQ(c.height, 22);
    EXPECT_EQ(c.first_column_width, 33);
    EXPECT_FALSE(held->isEnabled());
    EXPECT_TRUE(held->isHidden());
    // The size reaches the widget as its minimum size at once, before a pass.
    c.apply_properties(prop::size(5, 6), prop::margin(1, 2, 3, 4), prop::margin_top(9));
    EXPECT_EQ(held->minimumSize(), QSize(5, 6));
    EXPECT_EQ(c.margin_top, 9) << "a later entry wins";
    EXPECT_EQ(c.margin_left, 4);
    // Hands the widget and its container to the grid, which deletes them with its parent.
    g.lay->add(c);
}

// Ids must be consecutive in exactly this order: padding, at index 5, has the id of margin plus 5.
// A descriptor that is inserted or moved needs the same change here.
TEST(layout, descriptor_ids_follow_the_table_order)
{
    const zo::qt::property* table[] = {
        &prop::margin, &prop::margin_top, &prop::margin_bottom, &prop::margin_left, &prop::margin_right,
        &prop::padding, &prop::padding_top, &prop::padding_bottom, &prop::padding_left, &prop::padding_right,
        &prop::width, &prop::height, &prop::size, &prop::style, &prop::background_style, &prop::transparent,
        &prop::row_height, &prop::row_span, &prop::column_span, &prop::column_width, &prop::hidden, &prop::disabled,
        &prop::first_column_width, &prop::new_line, &prop::offset_x, &prop::offset_y, &prop::offset,
        &prop::widget_size, &prop::widget_size_and_column};
    for (std::size_t i = 1; i < std::size(table); ++i)
        EXPECT_EQ(table[i]->id, table[0]->id + int(i));
}

TEST(layout, widget_cells_never_point_at_a_freed_or_replaced_cell)
{
    auto g = std::make_unique<grid>(1);
    QWidget* first = g->add();
    // widget_cells() holds plain pointers to cells, so a cell that moved in memory would leave a
    // dangling entry.
    const cell* address = &g->cell_of(first);
    for (int i = 0; i < 20; ++i)
        g->add();
    EXPECT_EQ(&g->cell_of(first), address) << "later adds keep the cell where it is";

    auto* replacement = new QWidget(g->parent.get());
    cell c(replacement);
    // Column 0, row 0 is the first widget's cell. The new cell is written over it in place, so the
    // old address now serves the replacement.
    g->lay->add_at(c, 0, 0, false);
    EXPECT_EQ(zo::qt::widget_cells().count(first), 0u) << "the displaced widget's entry goes";
    EXPECT_EQ(zo::qt::widget_cells().at(replacement), address) << "replaced inside its map node";
    EXPECT_EQ(const_cast<cell*>(address)->widget(), replacement);

    QWidget* other = g->add();
    g.reset();
    // Both widgets died with the grid; their pointers serve only as keys here.
    EXPECT_EQ(zo::qt::widget_cells().count(replacement), 0u);
    EXPECT_EQ(zo::qt::widget_cells().count(other), 0u);
}

TEST(layout, replaced_cells_leave_no_container_behind)
{
    // Every add refills the grid and replaces the empty cell it lands on; the containers of
    // replaced cells must go, whether a pass has shown them or none ever ran.
    struct row {
        const char* name;
        bool pass_each_add;
        bool pass_at_end;
    };
    for (const row& r : {row{"no pass", false, false}, row{"one pass at the end", false, true},
                         row{"a pass after every add", true, true}}) {
        SCOPED_TRACE(r.name);
        // Widgets from elsewhere may exist already, so the counts are compared as differences from
        // this value. The inner block ends the grid before the last comparison.
        const int before = QApplication::allWidgets().size();
        {
            grid g(2);
            g.add(prop::column_span(2));
            for (int i = 0; i < 50; ++i) {
                g.add();
                if (r.pass_each_add)
                    g.lay->relayout();
            }
            if (r.pass_at_end)
                g.lay->relayout();
            // The parent, 51 held widgets and one container per cell.
            std::set<const QWidget*> containers;
            // A set counts a container once even where several cells return the same one.
            for (const auto& [p, c] : g.lay->cells())
                containers.insert(c.container());
            EXPECT_EQ(QApplication::allWidgets().size() - before, 1 + 51 + int(containers.size()));
            if (r.pass_at_end)
                EXPECT_EQ(g.parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
                          51 + int(containers.size()));
        }
        EXPECT_EQ(QApplication::allWidgets().size(), before);
    }
}

TEST(layout, a_widget_deleted_before_its_layout_drops_out)
{
    grid g(1);
    QWidget* a = g.add();
    QWidget* b = g.add();
    delete a;
    EXPECT_EQ(g.lay->count(), 1);
    EXPECT_EQ(g.lay->itemAt(0)->widget(), b);
    g.parent->resize(80, 80);
    g.pass();
    // The row of the deleted widget keeps its share: b stays in row 1, at y 80 / 2 = 40.
    EXPECT_EQ(b->geometry(), QRect(0, 40, 80, 40));
}

} // namespace
