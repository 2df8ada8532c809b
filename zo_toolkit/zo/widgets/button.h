#pragma once

// The toolkit's other push buttons: a button with a short click highlight, a rich-text button,
// a button painted by a hook, and toggle buttons kept consistent within a group.

#include <QPushButton>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QDropEvent;
class QPainter;

namespace zo {

// Shows a highlight for 200 ms after every release: a painted frame at highlight_rect, or, while
// that rectangle is invalid, a 2 px style-sheet border.
class button : public QPushButton {
    Q_OBJECT
public:
    explicit button(const QString& text = QString(), QWidget* parent = nullptr);
    // highlight_rect from rect: (left + 4, top + 4) to (right + 1, bottom + 1).
    button(QWidget* parent, const QRect& rect);

    bool highlighted = false;
    QRect highlight_rect;

public slots:
    void deaktivate_highlight();

protected:
    // Any mouse button: highlight, then clicked(false), released(), toggled(isChecked()).
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

// Shows rich text rendered into its icon; the highlight is the style-sheet border.
class button_html : public button {
    Q_OBJECT
public:
    explicit button_html(QWidget* parent = nullptr);
    explicit button_html(const QString& html, QWidget* parent = nullptr);
};

// Painted only by on_paint (nothing without it); drops go to on_drop.
class button_custom : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    std::function<void(QPainter&)> on_paint;
    std::function<void(QDropEvent*)> on_drop;

protected:
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

// A toggle button of a group in which at most one is checked (group_integrity_check).
class button_toggle : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The buttons that exclude each other, this one included.
    std::shared_ptr<std::vector<button_toggle*>> group;
    // The only checked button of the group cannot be unchecked through group_integrity_check.
    bool keep_one_checked = false;
    // isChecked() at the last paint.
    bool was_checked = false;
    // Where the frame is painted; (1, 1)-(width, height) from the first paint on.
    QRect frame_rect;
    bool show_frame = false;
    bool frame_follows_checked = false;

public slots:
    // Sets the state; a button that becomes checked unchecks the rest of its group.
    void group_integrity_check(bool checked);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;
};

// A toggle button drawn as a switch: one of two background images by state.
class button_toggle_switch : public button_toggle {
    Q_OBJECT
public:
    using button_toggle::button_toggle;

    QString image_off;
    QString image_on;
    // Toggle at the press (a left press on a checked switch leaves it checked).
    bool toggle_on_press = false;

    // The sheet for the current state.
    QString sheet() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void apply_sheet();
};

} // namespace zo
