#pragma once

// One grid position of zo::qt::layout: the held widget with its placement rules and a plain
// container widget drawn behind it. Cells are configured with property lists (layout_properties.h)
// and copied into the layout by add(); Qt never places a cell, the layout does.

#include "zo/core/property_list.h"

#include <QLayoutItem>
#include <QPointer>
#include <QWidget>

namespace zo::qt {

class layout;

class cell : public QLayoutItem {
public:
    // Both create the container widget (parentless until the first layout pass).
    explicit cell(QWidget* held);
    cell();
    // Releases nothing: container and widget become children of the layout's parent widget.
    ~cell() override;

    cell(const cell&) = default;
    cell& operator=(const cell&) = default;

    // Applies the entries of the lists in argument order; a later entry overwrites an earlier
    // one; an entry of an unknown id is ignored. Effects on a widget or container the cell lacks
    // are skipped.
    void apply_properties(const property_list& a, const property_list& b = property_list(),
                          const property_list& c = property_list());

    QWidget* container() const { return container_; }

    // Animations of the owning layout's tracks, at 25 steps a second from a timer of the layout,
    // so the event loop keeps running. diff := current - target; each step changes the size by
    // trunc(diff / duration / 25) for up to duration × 25 steps, with a layout pass after each,
    // stops early once past the target, and ends by setting the target. A duration ≤ 0 sets the
    // target at once. An animation running on the same row or column is finished first. Nothing
    // happens for a cell outside a layout, or when a track is already at its target.
    void animate_row_height(int target, float duration);   // repaints the window after each step
    void animate_column_width(int target, float duration);
    void animate_size(int target_width, int target_height, float duration);
    void set_margins(float value);
    void set_paddings(float value);

    // 100 × 100 for every size: the layout ignores Qt's size negotiation.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect&) override;
    QRect geometry() const override;
    // Neither a placeholder nor holding a (living) widget.
    bool isEmpty() const override;
    QWidget* widget() override;

    bool placeholder = false;   // under another cell's span; counts as occupied

    // Distance of the widget from its area's edges in px; negative = unset (0 is set).
    float margin_left = -1;
    float margin_right = -1;
    float margin_top = -1;
    float margin_bottom = -1;
    // Space between the container's edge and the widget, px.
    float padding_left = 0;
    float padding_right = 0;
    float padding_top = 0;
    float padding_bottom = 0;
    // Fixed size of the widget in px; ≤ 0 stretches it over the area.
    float width = -1;
    float height = -1;
    int row_span = 1;
    int column_span = 1;
    // When > 0, add() writes them into the layout's width of the cell's column / height of its row.
    int column_width_request = -1;
    int row_height_request = -1;
    // When > 0, replaces the width of the cell's first column in the cell's own area.
    int first_column_width = 0;
    // Added to the held widget's position only, not the container's.
    int offset_x = 0;
    int offset_y = 0;
    // After this cell, add() continues on the next row (or column).
    bool new_line = false;
    // Grid position, set by add() and add_at().
    int row = 0;
    int column = 0;
    zo::qt::layout* owner = nullptr;

private:
    QWidget* container_;
    // Guarded: a held widget deleted before its layout drops out of the layout instead of being
    // moved after its death.
    QPointer<QWidget> widget_;
};

} // namespace zo::qt
