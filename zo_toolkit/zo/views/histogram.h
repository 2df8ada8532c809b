#pragma once

// The empty histogram panel: a dark frame with a middle line and three guides, into which the
// owner draws the curves through `draw`.

#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;

namespace zo {

class histogram : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Called at the end of each paint with the frame rectangle (5, 0)-(w - 11, h - 6).
    std::function<void(QPainter&, QRect)> draw;

    // The frame rectangle for the current size.
    QRect frame_rect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace zo
