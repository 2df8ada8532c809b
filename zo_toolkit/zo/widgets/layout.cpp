/*
 * A grid layout that keeps its own copies of cells by column and row. add() places a cell at a
 * moving cursor and add_at() at a given position; both go through store(), and fill_grid() then
 * puts placeholders under spans and empty cells into gaps. setGeometry() turns the column and row
 * sizes, where 0 means a share of the free space, into widget rectangles. The registry of
 * widget_cells() points into the stored cells, so an entry must go before its cell does.
 */
#include "zo/widgets/layout.h"

#include "zo/core/exception.h"

#include <algorithm>
#include <set>

namespace zo::qt {

std::map<const QWidget*, cell*>& widget_cells()
{
    // One map for all layouts, built on first use. It owns neither the widgets nor the cells.
    static std::map<const QWidget*, cell*> cells;
    return cells;
}

layout::layout(int wrap_count, bool is_column_major)
    : column_major(is_column_major)
    , wrap(wrap_count)
{
}

layout::layout(QWidget* parent, int wrap_count, bool is_column_major)
    : QLayout(parent)
    , column_major(is_column_major)
    , wrap(wrap_count)
{
}

layout::~layout()
{
    auto& registry = widget_cells();
    for (auto& [pos, c] : cells_) {
        // Entries are matched by cell address, so one filed under a widget the cell no longer
        // holds is removed too.
        for (auto it = registry.begin(); it != registry.end();) {
            if (it->second == &c)
                it = registry.erase(it);
            else
                ++it;
        }
    }
    // A pass hands the containers to the parent widget, which deletes them; those no pass has
    // reached yet belong to nobody else. (A widget deletes its layout before its children, so
    // the parented ones are still alive here.)
    std::set<QWidget*> orphans;
    // Collected in a set because copies of a cell share one container, which would otherwise be
    // deleted twice.
    for (auto& [pos, c] : cells_) {
        if (QWidget* box = c.container(); box && !box->parentWidget())
            orphans.insert(box);
    }
    for (QWidget* box : orphans)
        delete box;
}

cell& layout::store(const position& p, const cell& c)
{
    auto& registry = widget_cells();
    auto it = cells_.find(p);
    if (it == cells_.end()) {
        it = cells_.emplace(p, c).first;
    } else {
        cell& old = it->second;
        if (QWidget* displaced = old.widget()) {
            auto entry = registry.find(displaced);
            // The widget may have been added elsewhere since; its entry then points to that other
            // cell and has to stay.
            if (entry != registry.end() && entry->second == &old)
                registry.erase(entry);
        }
        // The replaced cell's container has no other owner (cells share one only as copies of
        // each other); left alone it would outlive the parent widget, or stay on screen behind
        // nothing once a pass had shown it.
        QWidget* replaced = old.container();
        old = c;
        if (replaced && replaced != c.container() && !shares_container(replaced))
            delete replaced;
    }
    cell& stored = it->second;
    // The assignment copied the caller's column, row and owner, so they are set anew each time.
    // Later changes to the caller's cell do not reach this copy.
    stored.column = p.column;
    stored.row = p.row;
    stored.owner = this;
    return stored;
}

void layout::grow_to(const position& p)
{
    // Only ever grows. New columns and rows start at 0, which setGeometry() reads as stretching.
    if (int(column_widths.size()) < p.column + 1)
        column_widths.resize(p.column + 1, 0);
    if (int(row_heights.size()) < p.row + 1)
        row_heights.resize(p.row + 1, 0);
}

bool layout::shares_container(const QWidget* container) const
{
    return std::any_of(cells_.begin(), cells_.end(),
                       [container](const auto& entry) { return entry.second.container() == container; });
}

bool layout::is_taken(const position& p) const
{
    const auto it = cells_.find(p);
    // A stored cell that is empty counts as free, and store() may overwrite it.
    return it != cells_.end() && !it->second.isEmpty();
}

void layout::cursor_step()
{
    // With wrap 3 and rows first, the cursor goes (0,0), (1,0), (2,0), (0,1), as column and row. A
    // wrap of 0 never breaks the line.
    if (!column_major) {
        cursor.column += 1;
        if (wrap != 0 && cursor.column >= wrap) {
            cursor.row += 1;
            cursor.column = 0;
        }
    } else {
        cursor.row += 1;
        if (wrap != 0 && cursor.row >= wrap) {
            cursor.column += 1;
            cursor.row = 0;
        }
    }
}

void layout::add(cell& c)
{
    if (QWidget* held = c.widget())
        held->setParent(parentWidget());
    c.owner = this;

    // add_at() may have used positions ahead of the cursor. The search ends because the grid is
    // open in at least one direction.
    while (is_taken(cursor))
        cursor_step();
    const position p = cursor;
    cell& stored = store(p, c);
    if (QWidget* held = stored.widget())
        widget_cells()[held] = &stored;

    fill_grid();

    // Set after fill_grid(), which leaves last_placed at its latest filler.
    last_placed = p;
    grow_to(p);
    // A request sizes the whole column, and the latest one wins; 0 leaves the width as it is.
    if (stored.column_width_request > 0)
        column_widths[p.column] = stored.column_width_request;
    if (stored.row_height_request > 0)
        row_heights[p.row] = stored.row_height_request;

    if (stored.new_line) {
        if (!column_major)
            cursor = position{0, cursor.row + 1};
        else
            cursor = position{cursor.column + 1, 0};
    } else {
        cursor_step();
    }
    while (is_taken(cursor))
        cursor_step();
}

void layout::add_at(cell& c, int column, int row, bool skip_fill)
{
    const position p{column, row};
    // Unlike add(), this leaves the cursor, the size requests and the widget's parent alone; the
    // parent is set when a geometry pass reaches the cell.
    cell& stored = store(p, c);
    if (QWidget* held = stored.widget())
        widget_cells()[held] = &stored;
    last_placed = p;
    if (!skip_fill)
        fill_grid();
}

void layout::fill_grid()
{
    // The spans as they are before any placeholder is put down.
    struct span {
        position origin;
        int columns;
        int rows;
    };
    // Copied out first because store() changes cells_ in the loops below.
    std::vector<span> spans;
    for (const auto& [p, c] : cells_) {
        if (c.column_span > 0 && c.row_span > 0 && (c.column_span > 1 || c.row_span > 1))
            spans.push_back({p, c.column_span, c.row_span});
    }
    for (const span& s : spans) {
        for (int i = 0; i < s.columns; ++i) {
            for (int j = 0; j < s.rows; ++j) {
                // The origin holds the real cell. A 2 x 2 span at column 1, row 0 gets
                // placeholders at (1,1), (2,0) and (2,1).
                if (i == 0 && j == 0)
                    continue;
                const position p{s.origin.column + i, s.origin.row + j};
                // A placeholder from an earlier fill stays: a new one would be the same but for a
                // new container widget.
                const auto there = cells_.find(p);
                // A cell with a widget that stands inside the span is replaced, and its widget
                // leaves the registry.
                if (there == cells_.end() || !there->second.placeholder) {
                    cell placeholder;
                    placeholder.placeholder = true;
                    store(p, placeholder);
                }
                grow_to(p);
                last_placed = p;
            }
        }
    }

    for (int r = 0; r < int(row_heights.size()); ++r) {
        for (int col = 0; col < int(column_widths.size()); ++col) {
            const position p{col, r};
            if (cells_.find(p) == cells_.end()) {
                store(p, cell());
                last_placed = p;
            }
        }
    }
}

void layout::addItem(QLayoutItem*)
{
    throw zo::exception("This layout works different. Use add() instead.");
}

Qt::Orientations layout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

namespace {
int sum_of(const std::vector<int>& v, int zero_counts_as)
{
    // For widths 100, 0 and 0 the minimum is 100 and the size hint, with 20 for each zero, 140.
    int sum = 0;
    for (const int x : v)
        sum += x == 0 ? zero_counts_as : x;
    return sum;
}
} // namespace

QSize layout::minimumSize() const
{
    return QSize(sum_of(column_widths, 0), sum_of(row_heights, 0));
}

QSize layout::sizeHint() const
{
    return QSize(sum_of(column_widths, 20), sum_of(row_heights, 20));
}

QLayoutItem* layout::itemAt(int index) const
{
    if (index < 0)
        return nullptr;
    // The index counts only non-empty cells, in step with count(); null past the last one tells Qt
    // to stop.
    for (const auto& [p, c] : cells_) {
        if (c.isEmpty())
            continue;
        if (index == 0)
            return const_cast<cell*>(&c);
        --index;
    }
    return nullptr;
}

void layout::relayout()
{
    // No widget has a width of -1, so the repeat check in setGeometry() lets the next pass
    // through. Needed after a change to the cells at an unchanged size.
    previous_width = -1;
    previous_height = -1;
    repeat_count = 0;
    if (QWidget* parent = parentWidget())
        setGeometry(parent->rect());
}

QLayoutItem* layout::takeAt(int)
{
    // Cells stay owned by the layout; code that empties a layout through takeAt() stops at once
    // and removes nothing.
    return nullptr;
}

int layout::count() const
{
    return int(std::count_if(cells_.begin(), cells_.end(), [](const auto& entry) { return !entry.second.isEmpty(); }));
}

void layout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Cells are laid out over the whole parent widget; r goes only to the base class.
    const int W = parent->width();
    const int H = parent->height();

    // Moving and sizing the children below may bring Qt back here at the same size; a few
    // repeats settle it, more would loop.
    if (W == previous_width && H == previous_height) {
        // Allows four repeats after the first pass at a size, then ignores calls until the size
        // changes or relayout() resets the count.
        if (repeat_count > 3)
            return;
        repeat_count += 1;
    } else {
        repeat_count = 0;
    }
    previous_width = W;
    previous_height = H;

    auto share = [](int total, const std::vector<int>& sizes) {
        int fixed = 0;
        int zeros = 0;
        for (const int s : sizes) {
            if (s == 0)
                ++zeros;
            else
                fixed += s;
        }
        // A total of 300 with sizes 100, 0 and 0 gives each stretching column 100.
        return zeros > 0 ? float(total - fixed) / float(zeros) : 0.0f;
    };
    const float share_w = share(W, column_widths);
    const float share_h = share(H, row_heights);
    if (row_heights.empty())
        return;

    auto column_width = [&](int c) {
        if (c < 0 || c >= int(column_widths.size()))
            return 0.0f;
        return column_widths[c] == 0 ? share_w : float(column_widths[c]);
    };
    auto row_height = [&](int r) {
        if (r < 0 || r >= int(row_heights.size()))
            return 0.0f;
        return row_heights[r] == 0 ? share_h : float(row_heights[r]);
    };

    // One axis: the widget's start and length from the area start and size, its margins
    // (negative = unset), fixed size (≤ 0 = stretch) and paddings.
    struct span {
        float start;
        float length;
    };
    auto place = [](float at, float area, float m0, float m1, float fixed, float p0, float p1) {
        const bool set0 = m0 >= 0;
        const bool set1 = m1 >= 0;
        // With 40 fixed in an area of 100 at 0, no margins centre it at 30, a lone right margin of
        // 10 puts it at 50 and a lone left one at 10.
        if (fixed > 0) {
            if (!set0 && !set1)
                return span{at + area * 0.5f - 0.5f * fixed, fixed};
            if (!set0)
                return span{at + area - fixed - m1, fixed};
            if (!set1)
                return span{at + m0, fixed};
            return span{at, fixed};
        }
        // Stretching: margins of 10 and paddings of 5 on both sides of an area of 100 leave a
        // start of 15 and a length of 70.
        return span{at + (set0 ? m0 : 0) + p0, area - (set0 ? m0 : 0) - (set1 ? m1 : 0) - p0 - p1};
    };
    // Margins larger than the area make a length negative, which is no valid widget size.
    auto floored = [](float v) { return std::max(0, static_cast<int>(v)); };

    float y = 0;
    for (int r = 0; r < int(row_heights.size()); ++r) {
        float x = 0;
        for (int col = 0; col < int(column_widths.size()); ++col) {
            // A position may lack a cell, since add() fills the grid before it grows it.
            auto it = cells_.find(position{col, r});
            if (it == cells_.end())
                continue;
            cell& c = it->second;

            float area_w = 0;
            // first_column_width replaces the first column's width for this cell only; widgets to
            // its right in the row move with it.
            for (int i = 0; i < c.column_span; ++i)
                area_w += (i == 0 && c.first_column_width > 0) ? float(c.first_column_width) : column_width(col + i);
            float area_h = 0;
            for (int j = 0; j < c.row_span; ++j)
                area_h += row_height(r + j);

            const span h = place(x, area_w, c.margin_left, c.margin_right, c.width, c.padding_left, c.padding_right);
            const span v = place(y, area_h, c.margin_top, c.margin_bottom, c.height, c.padding_top, c.padding_bottom);

            QWidget* held = c.widget();
            if (held) {
                held->move(static_cast<int>(h.start + float(c.offset_x)), static_cast<int>(v.start + float(c.offset_y)));
                held->setFixedSize(floored(h.length), floored(v.length));
            }
            if (QWidget* box = c.container()) {
                // The container covers the widget plus its paddings and ignores offset_x and
                // offset_y, which shift only the widget.
                box->move(static_cast<int>(h.start - c.padding_left), static_cast<int>(v.start - c.padding_top));
                box->setFixedSize(floored(h.length + c.padding_left + c.padding_right),
                                  floored(v.length + c.padding_top + c.padding_bottom));
                if (box->parentWidget() != parent)
                    box->setParent(parent);
            }
            if (held) {
                if (held->parentWidget() != parent)
                    held->setParent(parent);
                // Keeps the widget above its container, which is a sibling and may have been
                // parented later.
                held->raise();
                // The area of a cell spanning columns already includes its placeholders, so these,
                // having no widget, must not advance x again: two columns of 100 put the next
                // widget at 200.
                x += area_w;
            }
        }
        y += row_height(r);
    }
}

} // namespace zo::qt
