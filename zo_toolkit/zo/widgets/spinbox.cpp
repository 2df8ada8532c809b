/*
 * Leaves wheel events to the parent widget while ignore_wheel is set and otherwise hands them to
 * Qt's spin box base, with a dark style sheet added for the double variant.
 */
#include "zo/widgets/spinbox.h"

#include <QWheelEvent>

namespace zo {

spinbox::spinbox(QWidget* parent)
    : QSpinBox(parent)
{
}

void spinbox::wheelEvent(QWheelEvent* e)
{
    if (ignore_wheel) {
        // Qt offers a wheel event left ignored to the parent widget next.
        e->ignore();
        return;
    }
    QAbstractSpinBox::wheelEvent(e);
}

const char* const spinbox_double::sheet =
    "QDoubleSpinBox { background:rgb(38,38,38); color:rgb(198,213,210); border: 1px solid rgb(99,99,99); "
    "selection-background-color:rgb(198,213,210); selection-color: #000; }"
    "QDoubleSpinBox:disabled { border: 1px solid rgb(75,75,75); background: rgb(47,47,47); color: rgb(100,100,100); }"
    "QToolTip{ border:1px solid rgb(99,99,99); background-image:none; background-color:rgb(47,47,47); }";

spinbox_double::spinbox_double(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // A later setStyleSheet call on the widget replaces this sheet as a whole.
    setStyleSheet(sheet);
}

void spinbox_double::wheelEvent(QWheelEvent* e)
{
    if (ignore_wheel) {
        e->ignore();
        return;
    }
    QAbstractSpinBox::wheelEvent(e);
}

} // namespace zo
