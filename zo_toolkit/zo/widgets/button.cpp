/*
 * Implements push buttons that replace parts of Qt's mouse and paint handling. The highlighting
 * button ends a release itself: it turns the highlight on, emits the signals and lets a timer turn
 * the highlight off. Toggle buttons keep Qt's handling and add a frame; they exclude each other
 * through a shared list that group_integrity_check walks. The switch picks its background by check
 * state and renews its style sheet after presses, releases and paints.
 */
#include "zo/widgets/button.h"

#include "zo/widgets/stylesheet.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTimer>

namespace zo {

namespace {
// Both looks take 2 px on each side, as margin at rest and as border when highlighted, so
// switching between them doesn't move the content.
const char* const rest_look = "border:none;margin:2px 2px 2px 2px;";
const char* const highlight_look = "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);";

void draw_frame(QWidget* w, const QRect& r)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(222, 222, 222), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}
} // namespace

// ---- button

button::button(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    qt::merge_stylesheet(this, rest_look);
    setFocusPolicy(Qt::NoFocus);
}

button::button(QWidget* parent, const QRect& rect)
    : button(QString(), parent)
{
    // A 50 x 20 rect at the origin has right 49 and bottom 19, which gives the corners (4, 4) and
    // (50, 20).
    highlight_rect = QRect(QPoint(rect.left() + 4, rect.top() + 4), QPoint(rect.right() + 1, rect.bottom() + 1));
}

// The base handler is not called, so the signals are emitted by hand, wherever the release lands,
// and a checkable button keeps its state.
void button::mouseReleaseEvent(QMouseEvent*)
{
    if (!highlight_rect.isValid())
        qt::merge_stylesheet(this, highlight_look);
    // Bound to this: a button destroyed within the 200 ms gets no call.
    QTimer::singleShot(200, this, &button::deaktivate_highlight);
    highlighted = true;
    // The release never reaches QAbstractButton, which would end the pressed look itself.
    setDown(false);
    update();
    emit clicked(false);
    emit released();
    emit toggled(isChecked());
}

void button::deaktivate_highlight()
{
    if (!highlight_rect.isValid())
        qt::merge_stylesheet(this, rest_look);
    highlighted = false;
    update();
}

void button::paintEvent(QPaintEvent* e)
{
    QPushButton::paintEvent(e);
    if (highlight_rect.isValid() && highlighted)
        draw_frame(this, highlight_rect);
}

// ---- button_html

button_html::button_html(QWidget* parent)
    : button_html(QString(), parent)
{
}

button_html::button_html(const QString& html, QWidget* parent)
    : button(QString(), parent)
{
    // The width is 0 - 4 + 1 = -3, so the rectangle is invalid and the highlight takes the
    // style-sheet path.
    highlight_rect = QRect(QPoint(4, 4), QPoint(0, 0));
    QTextDocument doc;
    doc.setHtml(html);
    const QSizeF size = doc.size();
    QPixmap pixmap(int(size.width()), int(size.height()));
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon.
        QPainter p(&pixmap);
        doc.drawContents(&p, QRectF(pixmap.rect()));
    }
    setIcon(QIcon(pixmap));
    setIconSize(pixmap.size());
}

// ---- button_custom

void button_custom::paintEvent(QPaintEvent*)
{
    if (!on_paint)
        return;
    QPainter p(this);
    on_paint(p);
}

void button_custom::dragEnterEvent(QDragEnterEvent* e)
{
    // Without accepting the drag here, Qt would not deliver the drop.
    e->acceptProposedAction();
}

void button_custom::dropEvent(QDropEvent* e)
{
    if (on_drop)
        on_drop(e);
    else
        QWidget::dropEvent(e);
}

// ---- button_toggle

void button_toggle::group_integrity_check(bool checked)
{
    // The mouse handlers don't call this, so exclusion holds only when the owner does. With A
    // checked and keep_one_checked set, A's check(false) returns here. B's check(true) first
    // checks B, then calls A's check(false), which now finds B checked and goes through. That
    // inner call leaves A unchecked, so the recursion stops there.
    if (keep_one_checked && isChecked()) {
        bool other_checked = false;
        if (group)
            for (button_toggle* b : *group)
                if (b && b != this && b->isChecked())
                    other_checked = true;
        if (!other_checked)
            return;
    }
    // A toggled() signal sent from here goes out while the group's previous button is still
    // checked.
    setChecked(checked);
    if (isChecked() && group)
        for (button_toggle* b : *group)
            if (b && b != this)
                b->group_integrity_check(false);
    if (frame_follows_checked)
        show_frame = isChecked();
}

void button_toggle::mousePressEvent(QMouseEvent* e)
{
    QAbstractButton::mousePressEvent(e);
    if (frame_follows_checked)
        show_frame = isChecked();
    repaint();
}

void button_toggle::mouseReleaseEvent(QMouseEvent* e)
{
    QAbstractButton::mouseReleaseEvent(e);
    if (frame_follows_checked)
        show_frame = isChecked();
    repaint();
}

void button_toggle::mouseDoubleClickEvent(QMouseEvent* e)
{
    mousePressEvent(e);
}

void button_toggle::paintEvent(QPaintEvent* e)
{
    if (frame_rect.isNull())
        frame_rect = QRect(QPoint(1, 1), QPoint(width(), height()));
    if (frame_follows_checked)
        show_frame = isChecked();
    was_checked = isChecked();
    QPushButton::paintEvent(e);
    if (show_frame)
        draw_frame(this, frame_rect);
}

bool button_toggle::hitButton(const QPoint& pos) const
{
    // The base rule takes the whole widget rectangle, so any narrower area QPushButton may use
    // doesn't apply.
    return QAbstractButton::hitButton(pos);
}

// ---- button_toggle_switch

QString button_toggle_switch::sheet() const
{
    return "QPushButton{background-image:url(" + (isChecked() ? image_on : image_off)
        + ");}QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
}

void button_toggle_switch::apply_sheet()
{
    const QString s = sheet();
    // Setting a sheet restyles and repaints the widget. As paintEvent calls this, setting an
    // unchanged sheet would make each paint cause another.
    if (styleSheet() != s)
        setStyleSheet(s);
}

void button_toggle_switch::paintEvent(QPaintEvent* e)
{
    button_toggle::paintEvent(e);
    // Catches state changes made by code, which pass no mouse handler; a changed sheet then brings
    // one more paint.
    apply_sheet();
}

void button_toggle_switch::mousePressEvent(QMouseEvent* e)
{
    button_toggle::mousePressEvent(e);
    update();
    apply_sheet();
    // A left press turns an unchecked switch on; a press of another button toggles it both ways.
    // The sheet was applied before this, so the repaint that follows the toggle updates it.
    if (toggle_on_press && !(e->button() == Qt::LeftButton && isChecked()))
        toggle();
}

void button_toggle_switch::mouseReleaseEvent(QMouseEvent* e)
{
    button_toggle::mouseReleaseEvent(e);
    update();
    apply_sheet();
}

} // namespace zo
