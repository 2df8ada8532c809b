#pragma once

// The application object: a QApplication that hands the events it receives on to the main
// window while that window is visible (a FileOpen from the desktop, for instance).

#include <QApplication>
#include <QPointer>

namespace zo {

template <typename T>
class application : public QApplication {
public:
    application(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    ~application() override { main_window = nullptr; }

    // Guarded pointer to the main window: null until start-up sets it and again once the
    // window is destroyed. The application object never owns the window.
    QPointer<T> main_window;

    // A queued call stays with the application object it was made for: handed on, the window
    // would run a lambda a second time, or a slot of the application on itself.
    bool event(QEvent* e) override
    {
        const bool handled = QApplication::event(e);
        if (e->type() == QEvent::MetaCall || main_window.isNull() || !main_window->isVisible())
            return handled;
        return main_window.data()->event(e); // T makes event() public
    }
};

} // namespace zo
