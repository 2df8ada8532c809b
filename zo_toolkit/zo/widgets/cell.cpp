#include "zo/widgets/cell.h"

#include "zo/widgets/layout_properties.h"
#include "zo/widgets/stylesheet.h"

namespace zo::qt {

cell::cell(QWidget* held)
    : container_(new QWidget)
    , widget_(held)
{
}

cell::cell()
    : cell(nullptr)
{
}

cell::~cell() = default;

void cell::set_margins(float value)
{
    margin_left = margin_right = margin_top = margin_bottom = value;
}

void cell::set_paddings(float value)
{
    padding_left = padding_right = padding_top = padding_bottom = value;
}

void cell::apply_properties(const property_list& a, const property_list& b, const property_list& c)
{
    property_list all;
    for (const property_list* list : {&a, &b, &c})
        all.insert(all.end(), list->begin(), list->end());

    QWidget* held = widget_.data();
    for (const property* p : all) {
        const int id = p->id;
        if (id == prop::margin.id) {
            const auto& v = prop::margin.value;   // top, right, bottom, left
            margin_top = float(v[0]);
            margin_right = float(v[1]);
            margin_bottom = float(v[2]);
            margin_left = float(v[3]);
        } else if (id == prop::margin_top.id) {
            margin_top = float(prop::margin_top.value);
        } else if (id == prop::margin_bottom.id) {
            margin_bottom = float(prop::margin_bottom.value);
        } else if (id == prop::margin_left.id) {
            margin_left = float(prop::margin_left.value);
        } else if (id == prop::margin_right.id) {
            margin_right = float(prop::margin_right.value);
        } else if (id == prop::padding.id) {
            const auto& v = prop::padding.value;
            padding_top = float(v[0]);
            padding_right = float(v[1]);
            padding_bottom = float(v[2]);
            padding_left = float(v[3]);
        } else if (id == prop::padding_top.id) {
            padding_top = float(prop::padding_top.value);
        } else if (id == prop::padding_bottom.id) {
            padding_bottom = float(prop::padding_bottom.value);
        } else if (id == prop::padding_left.id) {
            padding_left = float(prop::padding_left.value);
        } else if (id == prop::padding_right.id) {
            padding_right = float(prop::padding_right.value);
        } else if (id == prop::width.id) {
            width = float(prop::width.value);
        } else if (id == prop::height.id) {
            height = float(prop::height.value);
        } else if (id == prop::size.id) {
            width = float(prop::size.value[0]);
            height = float(prop::size.value[1]);
            if (held)
                held->setFixedSize(prop::size.value[0], prop::size.value[1]);
        } else if (id == prop::style.id) {
            if (held) {
                stylesheet sheet;
                sheet.set((held->styleSheet() + prop::style.value).toStdString());
                sheet.apply(held);
            }
        } else if (id == prop::background_style.id) {
            container_->setStyleSheet(container_->styleSheet() + prop::background_style.value);
        } else if (id == prop::transparent.id) {
            container_->setStyleSheet(container_->styleSheet()
                                      + QStringLiteral("background-color:none;background-image:none;"));
        } else if (id == prop::row_height.id) {
            row_height_request = prop::row_height.value;
        } else if (id == prop::row_span.id) {
            row_span = prop::row_span.value;
        } else if (id == prop::column_span.id) {
            column_span = prop::column_span.value;
        } else if (id == prop::column_width.id) {
            column_width_request = prop::column_width.value;
        } else if (id == prop::hidden.id) {
            if (held)
                held->setVisible(false);
        } else if (id == prop::disabled.id) {
            if (held)
                held->setEnabled(false);
        } else if (id == prop::first_column_width.id) {
            first_column_width = prop::first_column_width.value;
        } else if (id == prop::new_line.id) {
            new_line = true;
        } else if (id == prop::offset_x.id) {
            offset_x = prop::offset_x.value;
        } else if (id == prop::offset_y.id) {
            offset_y = prop::offset_y.value;
        } else if (id == prop::offset.id) {
            offset_x = prop::offset.value[0];
            offset_y = prop::offset.value[1];
        } else if (id == prop::widget_size.id || id == prop::widget_size_and_column.id) {
            if (held) {
                width = float(held->width());
                height = float(held->height());
                if (id == prop::widget_size_and_column.id)
                    first_column_width = held->width();
            }
        }
    }
}

QSize cell::sizeHint() const
{
    return QSize(100, 100);
}

QSize cell::minimumSize() const
{
    return QSize(100, 100);
}

QSize cell::maximumSize() const
{
    return QSize(100, 100);
}

Qt::Orientations cell::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

void cell::setGeometry(const QRect&)
{
}

QRect cell::geometry() const
{
    return QRect(0, 0, 100, 100);
}

bool cell::isEmpty() const
{
    return !placeholder && !widget_;
}

QWidget* cell::widget()
{
    return widget_.data();
}

} // namespace zo::qt
