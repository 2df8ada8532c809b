/*
 * Creates the shared descriptors that callers turn into property lists. Each constructor passes
 * its own id field to next_unique_id while the program's static objects are being built, so the
 * ids belong to one run. Reordering the definitions below changes the ids.
 */
#include "zo/widgets/layout_properties.h"

#include "zo/core/unique_id.h"

namespace zo::qt {

template <class T>
value_property<T>::value_property()
{
    next_unique_id(id);
}

template <int N>
ints_property<N>::ints_property()
{
    next_unique_id(id);
}

flag_property::flag_property()
{
    next_unique_id(id);
}

// The constructor templates have their bodies in this unit alone, so other units can link only
// against the types and counts instantiated here; a descriptor of three ints would need its own
// ints_property<3> line.
template struct value_property<int>;
template struct value_property<QString>;
template struct ints_property<2>;
template struct ints_property<4>;

// Defined in this one unit, in this order: the ids follow it at static initialisation.
namespace prop {
ints_property<4> margin;
value_property<int> margin_top;
value_property<int> margin_bottom;
value_property<int> margin_left;
value_property<int> margin_right;
ints_property<4> padding;
value_property<int> padding_top;
value_property<int> padding_bottom;
value_property<int> padding_left;
value_property<int> padding_right;
value_property<int> width;
value_property<int> height;
ints_property<2> size;
value_property<QString> style;
value_property<QString> background_style;
flag_property transparent;
value_property<int> row_height;
value_property<int> row_span;
value_property<int> column_span;
value_property<int> column_width;
flag_property hidden;
flag_property disabled;
value_property<int> first_column_width;
flag_property new_line;
value_property<int> offset_x;
value_property<int> offset_y;
ints_property<2> offset;
flag_property widget_size;
flag_property widget_size_and_column;
} // namespace prop

} // namespace zo::qt
