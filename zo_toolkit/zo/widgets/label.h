#pragma once

// Labels: one that can paint through a hook instead of QLabel, one that acts as a link.

#include <QLabel>

#include <functional>

namespace zo {

class label : public QLabel {
public:
    explicit label(const QString& text = QString(), QWidget* parent = nullptr);

    // When set, paints the whole label; QLabel then paints neither text nor pixmap.
    std::function<void(QPainter&)> on_paint;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class clickable_label : public QLabel {
    Q_OBJECT
public:
    // A link: underlined on hover, pointing-hand cursor, mouse tracking.
    explicit clickable_label(const QString& text, QWidget* parent = nullptr);
    // A plain clickable area: no underline, no cursor change, no tracking.
    explicit clickable_label(QWidget* parent = nullptr);

    bool underline_on_hover = false;
    // Qt::KeyboardModifiers of the press in progress; 0 after the release.
    int pressed_modifiers = 0;

    // The sheet with the given text decoration ("none" or "underline").
    static QString sheet(const QString& decoration);

signals:
    // On a left press.
    void clicked();

protected:
    // Takes every press itself: QLabel never sees it (a link label must not start a text
    // selection or pass the press to its parent).
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

} // namespace zo
