/*
 * Turns a combobox into a button with its own panel: a hook does the painting, and showPopup shows
 * or hides a sibling-level panel in place of an item list. A press goes through the base handler,
 * which opens the popup, and only then emits clicked().
 */
#include "zo/widgets/button_combobox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zo {

button_combobox::button_combobox(const QString& text_, int popup_width, int popup_height, QWidget* popup_parent,
                                 QWidget* parent)
    : QComboBox(parent)
    , text(text_)
    , popup(new combo_box_widget(popup_parent))
{
    // A child not hidden explicitly would appear along with its window. It also gives isHidden()
    // in showPopup its starting value.
    popup->hide();
    popup->setFixedSize(popup_width, popup_height);
    popup->setStyleSheet("background-color:rgb(47,47,47);border:1px solid rgb(146,152,148);font-size:16px;");
    popup_layout = new QVBoxLayout(popup);
    popup_layout->setContentsMargins(10, 10, 10, 10);
    popup_layout->setSpacing(0);
    setFocusPolicy(Qt::WheelFocus);
}

button_combobox::~button_combobox()
{
    // The guarded pointer is null once the parent has deleted the panel, and deleting null does
    // nothing.
    delete popup.data();
}

void button_combobox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (paint)
        paint(painter);
}

void button_combobox::mousePressEvent(QMouseEvent* e)
{
    QComboBox::mousePressEvent(e);
    emit clicked();
    update();
}

void button_combobox::showPopup()
{
    // Without items the base opens no list of its own.
    QComboBox::showPopup();
    if (skip_next_popup) {
        skip_next_popup = false;
    } else if (popup && popup->isHidden()) {
        // Window coordinates fit the panel only because its parent is that window. A button 24 px
        // high opens it at row 23, overlapping its last row.
        popup->move(mapTo(window(), QPoint(0, height() - 1)));
        // Built early, the panel would open under the window's later children.
        popup->raise();
        popup->show();
    } else if (popup) {
        popup->hide();
        QComboBox::hidePopup();
        update();
    }
    update();
}

} // namespace zo
