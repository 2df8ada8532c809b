/*
 * Gives scroll bars and progress bars a fixed dark look, made of a Fusion style object and a style
 * sheet set on the bar itself. The style object belongs to the widget passed in, so callers have
 * nothing to free.
 */
#include "zo/views/dark_styles.h"

#include <QGraphicsView>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>

namespace zo::qt {

namespace {

// The zero heights of add-line and sub-line remove the arrow buttons, and min-height keeps the
// handle from shrinking below 20px on long content.
const char* const vertical_sheet =
    "QScrollBar:vertical {    border: none;    background-color:rgb(47,47,47);    width:11px;        margin: 0px "
    "0px 0px 0px;}QScrollBar::handle:vertical {    border: 1px solid black;    border-radius: 5px;    background: "
    "rgb(0,0,0);    min-height: 20px;}QScrollBar::add-line:vertical {    background: black;    height: 0px;    "
    "subcontrol-position: bottom;    subcontrol-origin: margin;}QScrollBar::sub-line:vertical {    background: "
    "black;    height: 0px;    subcontrol-position: top;    subcontrol-origin: margin;}";

// The same look turned on its side: height and min-width take the roles of width and min-height.
const char* const horizontal_sheet =
    "QScrollBar:horizontal {    border: none;    background-color:rgb(47,47,47);    height:11px;        margin: "
    "0px 0px 0px 0px;}QScrollBar::handle:horizontal {    border: 1px solid black;    border-radius: 5px;    "
    "background: rgb(0,0,0);    min-width: 20px;}QScrollBar::add-line:horizontal {    background: black;    "
    "width: 0px;    subcontrol-position: left;    subcontrol-origin: margin;}QScrollBar::sub-line:horizontal {    "
    "background: black;    width: 0px;    subcontrol-position: right;    subcontrol-origin: margin;}";

const char* const progress_sheet =
    "QProgressBar{    color: rgb(198,213,210);    background-color: rgb(47,47,47);    border: 2px solid "
    "rgb(55,63,61);    border-radius: 4px;    text-align: center;}QProgressBar::chunk{    background-color: "
    "rgb(91,91,91);    width: 5px}";

// QWidget::setStyle() does not take ownership, so the style becomes a child of the owner and is
// deleted with it.
QStyle* fusion_owned_by(QWidget* owner)
{
    QStyle* style = QStyleFactory::create("fusion");
    style->setParent(owner);
    return style;
}

} // namespace

template <class ScrollArea>
void set_dark_scrollbars(ScrollArea* widget)
{
    QStyle* style = fusion_owned_by(widget);
    widget->verticalScrollBar()->setStyle(style);
    widget->verticalScrollBar()->setStyleSheet(vertical_sheet);
    widget->horizontalScrollBar()->setStyle(style);
    widget->horizontalScrollBar()->setStyleSheet(horizontal_sheet);
}

// The template's body is visible only in this source file, so each widget type needs its
// instantiation here or its callers fail to link. The type must be a QWidget with
// verticalScrollBar() and horizontalScrollBar().
template void set_dark_scrollbars<QScrollArea>(QScrollArea*);
template void set_dark_scrollbars<QTextEdit>(QTextEdit*);
template void set_dark_scrollbars<QGraphicsView>(QGraphicsView*);

void set_dark_progressbar(QProgressBar* bar)
{
    bar->setStyle(fusion_owned_by(bar));
    bar->setStyleSheet(progress_sheet);
}

} // namespace zo::qt
