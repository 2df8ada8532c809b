#pragma once

// A small numbered hot-spot: a dark rounded frame with a white number in its middle, whose
// outline lights up while it is highlighted. Outside namespace zo, under the name it has always
// been known by.

#include <QWidget>

#include <functional>

class turnova_hotspot : public QWidget {
    Q_OBJECT
public:
    explicit turnova_hotspot(QWidget* parent = nullptr);

    int number = 0;
    bool highlighted = false;   // white outline instead of grey
    // Whether a mouse release counts as accepted; unset leaves it unaccepted, as QWidget does.
    std::function<bool()> on_release;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};
