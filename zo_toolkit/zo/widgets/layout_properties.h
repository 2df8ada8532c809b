#pragma once

// The property descriptors of the grid layout's cells. A descriptor is a global record {id,
// value}; its id is handed out at static initialisation. Calling it with a value stores the
// value in the descriptor itself and gives a list pointing at it, so a list must be applied
// (cell::apply_properties) before the same descriptor is called again with another value.
// Descriptors without a value give their list when called without arguments.
//
//   zo::qt::cell c(widget);
//   c.apply_properties(zo::qt::prop::margin(0, 4, 0, 4), zo::qt::prop::height(20), zo::qt::prop::transparent());
//   grid->add(c);

#include "zo/core/property_list.h"

#include <QString>

#include <array>

namespace zo::qt {

// A descriptor of one value of type T.
template <class T>
struct value_property : property {
    value_property();
    T value{};

    property_list operator()(const T& v)
    {
        value = v;
        return property_list(this);
    }
};

// A descriptor of N ints (margins and paddings: top, right, bottom, left; sizes: width, height;
// offsets: x, y).
template <int N>
struct ints_property : property {
    ints_property();
    std::array<int, N> value{};

    template <class... Ints>
    property_list operator()(Ints... v)
    {
        static_assert(sizeof...(Ints) == N, "wrong number of values");
        value = {{int(v)...}};
        return property_list(this);
    }
};

// A descriptor without a value.
struct flag_property : property {
    flag_property();
    property_list operator()() { return property_list(this); }
};

namespace prop {
extern ints_property<4> margin;
extern value_property<int> margin_top;
extern value_property<int> margin_bottom;
extern value_property<int> margin_left;
extern value_property<int> margin_right;
extern ints_property<4> padding;
extern value_property<int> padding_top;
extern value_property<int> padding_bottom;
extern value_property<int> padding_left;
extern value_property<int> padding_right;
extern value_property<int> width;
extern value_property<int> height;
extern ints_property<2> size;                 // also fixes the held widget's size at once
extern value_property<QString> style;         // declarations merged into the widget's sheet
extern value_property<QString> background_style;   // appended to the container's sheet
extern flag_property transparent;             // container without background colour and image
extern value_property<int> row_height;
extern value_property<int> row_span;
extern value_property<int> column_span;
extern value_property<int> column_width;
extern flag_property hidden;                  // hides the held widget at once
extern flag_property disabled;                // disables the held widget at once
extern value_property<int> first_column_width;
extern flag_property new_line;
extern value_property<int> offset_x;
extern value_property<int> offset_y;
extern ints_property<2> offset;
extern flag_property widget_size;             // width and height := the widget's current size
extern flag_property widget_size_and_column;  // as widget_size, and first column width := width
} // namespace prop

} // namespace zo::qt
