/*
 * Builds a foldable panel from nested layouts and folds it by animating the row it occupies in an
 * enclosing layout. The constructor fills the main layout with button, header and content and
 * connects the button to toggle(). On a click, toggle() looks up the panel's own cell in the
 * shared registry, saves or restores the row height through it and emits the signal. The lookup is
 * repeated at each use, so the panel may be placed in a layout after construction.
 */
#include "zo/widgets/widget_fold.h"

#include "zo/widgets/cell.h"
#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace zo::qt {

cell* current_cell = nullptr;

namespace {

cell* registered_cell(const QWidget* w)
{
    const auto& registry = widget_cells();
    const auto it = registry.find(w);
    return it == registry.end() ? nullptr : it->second;
}

} // namespace

widget_fold::widget_fold(const QString& caption, QPushButton* fold_button, double duration_s, int header_px)
    : QWidget(nullptr)
    , main_layout(new zo::qt::layout(2, false))
    , header_height(header_px)
    , header_layout(new zo::qt::layout(1, false))
    , content_layout(new zo::qt::layout(1, false))
    , duration(duration_s)
    , button(fold_button)
{
    if (!button) {
        button = new QPushButton(QStringLiteral("fold"));
        own_button = true;
    }

    cell button_cell(button);
    button_cell.apply_properties(prop::row_height(header_height));
    main_layout->add(button_cell);
    // With main_layout as context the connection ends when that layout is destroyed, so a caller's
    // button that outlives the panel no longer reaches this.
    connect(button, &QPushButton::clicked, main_layout, [this] {
        current_cell = registered_cell(button);
        toggle();
        current_cell = nullptr;   // the cell dies with its layout; a kept pointer would dangle
    });

    const int hint_width = button->sizeHint().width();
    // A hint of 80 gives a column of 60; a hint of 0 falls back to the header height.
    main_layout->column_widths[0] = hint_width != 0 ? hint_width - 20 : header_height;

    auto* header = new QWidget;
    header->setLayout(header_layout);
    cell header_cell(header);
    main_layout->add_at(header_cell, 1, 0, false);
    if (!caption.isEmpty()) {
        cell caption_cell(new QLabel(caption));
        header_layout->add(caption_cell);
    }

    auto* content = new QWidget;
    content->setLayout(content_layout);
    cell content_cell(content);
    content_cell.apply_properties(prop::column_span(2), prop::height(400), prop::margin_top(0));
    main_layout->add(content_cell);

    // A zero timer fires once control returns to the event loop, which gives the caller time to
    // put the panel into a layout; enclosing_cell() needs that.
    QTimer::singleShot(0, this, &widget_fold::sync_content_height);
    QTimer::singleShot(0, this, &widget_fold::sync_content_height);

    setLayout(main_layout);
    main_layout->relayout();
    update();
}

cell* widget_fold::enclosing_cell() const
{
    cell* c = registered_cell(this);
    if (!c || !c->owner)
        return nullptr;
    std::vector<int>& heights = c->owner->row_heights;
    // Rows count from 0: row 3 with two entries grows the list to four, the new ones 0, so callers
    // can index by row.
    if (int(heights.size()) <= c->row)
        heights.resize(c->row + 1, 0);
    return c;
}

void widget_fold::toggle()
{
    // Flipped first, so the branches below and the signal see the new state.
    is_folded = !is_folded;
    cell* c = enclosing_cell();
    if (is_folded) {
        // Taken before the animation below starts on this row, as unfolding returns to this value.
        if (c)
            saved_height = c->owner->row_heights[c->row];
        if (own_button)
            button->setText(QStringLiteral("unfold"));
        if (c)
            c->animate_row_height(header_height, float(duration));
    } else {
        if (own_button)
            button->setText(QStringLiteral("fold"));
        if (c)
            c->animate_row_height(saved_height, float(duration));
    }
    emit folded(is_folded);
}

void widget_fold::sync_content_height()
{
    const cell* c = enclosing_cell();
    cell* content = registered_cell(content_layout->parentWidget());
    // Without both cells there is no row height to copy, and the content keeps the height it has.
    if (!c || !content)
        return;
    content->height = float(c->owner->row_heights[c->row]);
    main_layout->relayout();
}

} // namespace zo::qt
