/*
 * Gives a QLineEdit its dark look through a style sheet built around a frame colour. The
 * constructor applies the sheet once; a later change to border_color shows only after
 * setStyleSheet is called with a new sheet(border_color).
 */
#include "zo/widgets/lineedit.h"

namespace zo {

lineedit::lineedit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
    , default_border_color(99, 99, 99)
    , border_color(99, 99, 99)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(sheet(border_color));
}

// The colour is joined first and fills %1 as one piece: QColor(99, 99, 99) gives "rgb(99,99,99)".
QString lineedit::sheet(const QColor& border)
{
    // Qt style sheets name a namespaced class with "--" in place of "::".
    return QString("zo--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid "
                   "rgb(%1);    selection-background-color:rgb(198,213,210);    selection-color: #000;}"
                   "zo--lineedit:disabled{    border: 1px solid rgb(75,75,75);    background: rgb(47,47,47);    "
                   "color: rgb(100,100,100);}"
                   "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}")
        .arg(QString("%1,%2,%3").arg(border.red()).arg(border.green()).arg(border.blue()));
}

} // namespace zo
