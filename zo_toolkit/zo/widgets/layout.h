#pragma once

// The toolkit's grid layout. It ignores Qt's size policies: every column has a width and every
// row a height in px, where 0 shares the free space equally with the other 0 entries (the share
// may be negative when the parent is too narrow; a widget's size then floors at 0). Each grid
// position holds a zo::qt::cell; add() fills the grid from a cursor, row by row (or column by
// column), wrapping after `wrap` entries. A pass lays out over the parent widget's current size,
// not the rectangle Qt passes. GUI thread only.

#include "zo/widgets/cell.h"

#include <QLayout>

#include <map>
#include <vector>

namespace zo::qt {

class layout : public QLayout {
    Q_OBJECT
public:
    struct position {
        int column = 0;
        int row = 0;
        bool operator<(const position& o) const { return row != o.row ? row < o.row : column < o.column; }
        bool operator==(const position& o) const { return row == o.row && column == o.column; }
    };

    // wrap: entries per row (per column when column_major) before add() wraps; 0 never wraps.
    layout(int wrap, bool column_major);
    // Installs itself on parent.
    layout(QWidget* parent, int wrap, bool column_major);
    // Deletes no held widget, only the containers no layout pass has given to the parent widget
    // yet; removes its cells from widget_cells.
    ~layout() override;

    // Copies c to the first free position from the cursor on (free: no cell, or an empty one),
    // writes the cell's column width / row height requests, then moves the cursor on (to the
    // next row or column after a cell with new_line).
    void add(cell& c);
    // Copies c to (column, row), replacing what is there; runs fill_grid unless skip_fill. Uses
    // no size request and leaves the cursor.
    void add_at(cell& c, int column, int row, bool skip_fill);
    // Placeholders under every span, empty cells in every gap of the grid.
    void fill_grid();

    // Always throws zo::exception: widgets enter through add().
    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;
    // The index-th cell in grid order that is a placeholder or holds a widget; null outside.
    QLayoutItem* itemAt(int index) const override;
    // Forgets the size of the previous pass and lays out at once over the parent's current size,
    // so a changed row height or column width takes effect without resizing any window.
    void relayout();

    // Always null: cells never leave the layout.
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    // Like minimumSize, each 0 entry counting 20 px.
    QSize sizeHint() const override;

    const std::map<position, cell>& cells() const { return cells_; }
    std::vector<int> row_heights;
    std::vector<int> column_widths;

private:
    bool is_taken(const position& p) const;
    // Whether a stored cell has this container widget.
    bool shares_container(const QWidget* container) const;
    void cursor_step();
    // Stores c at p inside the existing map node (its address stays valid) and keeps
    // widget_cells true: the entry of a displaced widget goes, the new one is set.
    cell& store(const position& p, const cell& c);
    void grow_to(const position& p);

    std::map<position, cell> cells_;
    position last_placed;
    position cursor;
    int previous_width = -1;
    int previous_height = -1;
    int repeat_count = 0;
    bool column_major;
    int wrap;
};

// Which cell holds a widget, for code that must find a widget's cell (the fold panel). An entry
// lives as long as its cell: a layout's destructor removes its entries, and a cell replaced by
// another drops the entry of the widget it held.
std::map<const QWidget*, cell*>& widget_cells();

} // namespace zo::qt
