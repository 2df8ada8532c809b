#pragma once

// Shared by the view tests: a key source the test holds Space on, and hand-made events sent to a
// view's viewport the way Qt delivers real input (the cursor placed first, since the view reads
// QCursor::pos() as well as the event).

#include "zo/platform/key_state.h"
#include "zo/platform/key_state_source.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <memory>

namespace zo_test {

class fake_space_source : public zo::key_state_source {
public:
    explicit fake_space_source(bool* space)
        : space_(space)
    {
    }
    bool is_down(int virtual_key) const override { return virtual_key == zo::vk_space && *space_; }

private:
    bool* space_;
};

// Installs a fake key source for the scope, Space released; restores the previous source.
class held_space {
public:
    held_space()
        : previous_(zo::set_key_state_source(std::make_unique<fake_space_source>(&down)))
    {
    }
    ~held_space() { zo::set_key_state_source(std::move(previous_)); }
    bool down = false;

private:
    std::unique_ptr<zo::key_state_source> previous_;
};

// Shift held for the scope, as the view sees it through QGuiApplication::queryKeyboardModifiers():
// a spontaneous key event (QTest's) sets the application's modifier state. On the offscreen
// platform every QCursor::setPos queues a window-system move carrying the modifiers of that
// moment; the end of the scope delivers those moves and clears Shift again after them.
class held_shift {
public:
    explicit held_shift(QWidget& target)
        : target_(target)
    {
        QTest::keyPress(&target_, Qt::Key_Shift, Qt::ShiftModifier);
    }
    ~held_shift()
    {
        QTest::keyRelease(&target_, Qt::Key_Shift, Qt::NoModifier);
        QApplication::processEvents();
        QTest::keyRelease(&target_, Qt::Key_Shift, Qt::NoModifier);
    }

private:
    QWidget& target_;
};

inline void send_mouse(QGraphicsView& view, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                       Qt::MouseButtons buttons)
{
    const QPoint global = view.viewport()->mapToGlobal(pos);
    QCursor::setPos(global);
    QMouseEvent event(type, pos, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

inline void press(QGraphicsView& view, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    send_mouse(view, QEvent::MouseButtonPress, pos, button, button);
}

inline void release(QGraphicsView& view, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    send_mouse(view, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void move(QGraphicsView& view, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    send_mouse(view, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void wheel(QGraphicsView& view, QPoint pos, int delta_y)
{
    const QPoint global = view.viewport()->mapToGlobal(pos);
    QCursor::setPos(global);
    QWheelEvent event(QPointF(pos), QPointF(global), QPoint(), QPoint(0, delta_y), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

inline QImage solid_image(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The bounding box of the pixels of exactly this colour; null when there is none.
inline QRect colour_bounds(const QImage& image, QColor colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace zo_test
