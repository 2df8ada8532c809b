/*
 * Two QLabel variants, one that lets a hook paint in place of QLabel and one that acts as a link.
 * The link swaps its whole style sheet on enter and leave to show the underline, so a sheet set
 * from outside is lost at the next hover while underline_on_hover is on.
 */
#include "zo/widgets/label.h"

#include <QMouseEvent>
#include <QPainter>

namespace zo {

label::label(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setStyleSheet("QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
}

void label::paintEvent(QPaintEvent* e)
{
    if (!on_paint) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    on_paint(painter);
}

clickable_label::clickable_label(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , underline_on_hover(true)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(sheet("none"));
}

clickable_label::clickable_label(QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(sheet("none"));
}

QString clickable_label::sheet(const QString& decoration)
{
    return QString("QLabel { text-decoration: %1; }QToolTip { border:1px solid "
                   "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47); }")
        .arg(decoration);
}

void clickable_label::mousePressEvent(QMouseEvent* e)
{
    // Stored before the signal, so that a slot of clicked() can read which keys were held, such as
    // Ctrl.
    pressed_modifiers = int(e->modifiers());
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

void clickable_label::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Cleared only on release, after QLabel has handled the event.
    pressed_modifiers = 0;
}

void clickable_label::enterEvent(QEvent* e)
{
    if (underline_on_hover)
        setStyleSheet(sheet("underline"));
    QLabel::enterEvent(e);
}

void clickable_label::leaveEvent(QEvent* e)
{
    if (underline_on_hover)
        setStyleSheet(sheet("none"));
    QLabel::leaveEvent(e);
}

} // namespace zo
