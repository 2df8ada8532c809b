#pragma once

// Spin boxes that can leave the mouse wheel to their parent, so a wheel turn over one in a
// scrolled panel scrolls the panel instead of changing the value.

#include <QDoubleSpinBox>
#include <QSpinBox>

namespace zo {

class spinbox : public QSpinBox {
    Q_OBJECT
public:
    explicit spinbox(QWidget* parent = nullptr);

    // True: the wheel event is marked not accepted and nothing else happens.
    bool ignore_wheel = true;

protected:
    void wheelEvent(QWheelEvent* e) override;
};

class spinbox_double : public QDoubleSpinBox {
    Q_OBJECT
public:
    // Dark sheet; ignore_wheel on.
    explicit spinbox_double(QWidget* parent = nullptr);

    bool ignore_wheel = true;

    static const char* const sheet;

protected:
    void wheelEvent(QWheelEvent* e) override;
};

} // namespace zo
