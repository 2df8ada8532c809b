/*
 * Styles drop-down boxes for the dark theme and adjusts how they react to the mouse and to focus.
 * Each constructor installs a complete sheet, made of a variant's own rules followed by the shared
 * list_rules. combobox adds a clicked signal and an optional block on the wheel, and
 * combobox_lineedit selects its text when it gets the focus.
 */
#include "zo/widgets/combobox.h"

#include <QTimer>

namespace zo {

namespace {

// Tool tip and scroll bar of the drop-down list, the same for both sheets.
const char* const list_rules =
    "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
    "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); min-height: "
    "20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
    "margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; subcontrol-origin: "
    "margin;}";

} // namespace

QString combobox::sheet()
{
    // The QString wrapper is needed because two plain character pointers cannot be added.
    return QString(
               "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:"
               "rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid "
               "rgb(99,99,99);selection-color:#000;}"
               "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:"
               "rgb(200,210,200);background-color:rgb(36,36,36);border: 1px solid "
               "rgb(99,99,99);selection-color:#000;color:rgb(198,213,210);}"
               "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
               "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;border-"
               "left:1px solid rgb(99,99,99);}")
        + list_rules;
}

QString combobox::sheet_flat()
{
    return QString(
               "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:"
               "rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);border:none;selection-color:#000;"
               "color:rgb(160,160,160);}"
               "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:"
               "rgb(200,210,200);background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(198,213,"
               "210);}"
               "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
               "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}")
        + list_rules;
}

combobox::combobox(QWidget* parent)
    : QComboBox(parent)
{
    setStyleSheet(sheet());
}

void combobox::mouseReleaseEvent(QMouseEvent* e)
{
    QComboBox::mouseReleaseEvent(e);
    // Sent after the base class has handled the release, and for any mouse button, not just the
    // left one.
    emit clicked();
}

void combobox::wheelEvent(QWheelEvent* e)
{
    // Skipping the base class keeps the current entry, so scrolling with the pointer over the box
    // cannot change the selection.
    if (ignore_wheel)
        return;
    QComboBox::wheelEvent(e);
}

combobox_flat::combobox_flat(QWidget* parent)
    : combobox(parent)
{
    // The base constructor has already set sheet(); this call replaces it as a whole, so
    // sheet_flat() must repeat the rules both variants need.
    setStyleSheet(sheet_flat());
}

combobox_lineedit::combobox_lineedit(QWidget* parent)
    : QLineEdit(parent)
{
}

void combobox_lineedit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // When a click brings the focus, the mouse press is handled after this event and would clear a
    // selection made here. The zero timer runs once control is back in the event loop, and with
    // this as its context it is dropped if the line edit is destroyed first.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

} // namespace zo
