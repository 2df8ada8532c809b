#pragma once

#include <QMainWindow>

namespace zo {

// The base of an application's main window: a QMainWindow known to the meta-object system as
// "zo::main_window", so code can find the main window with qobject_cast. Adds nothing else.
class main_window : public QMainWindow {
    Q_OBJECT
public:
    explicit main_window(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};

} // namespace zo
