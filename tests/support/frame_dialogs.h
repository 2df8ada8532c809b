#pragma once

// Driving modal dialogs from a test: the action runs on the GUI thread once a modal widget is
// active, from a timer, while the code under test sits in the dialog's own event loop.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QWidget;

namespace zo_test {

// Runs `act` on the next active modal widget (polled every 10 ms, given up after timeout_ms).
void on_next_modal(std::function<void(QWidget* modal)> act, int timeout_ms = 5000);

// Everything a test wants to know about a message box, read before it is answered.
struct box_facts {
    QString title;
    QString text;
    QStringList button_texts; // in the order of the button box
    QString default_text;     // empty when no button is the default
};
box_facts read_box(QMessageBox* box);

// Runs `act` on the next message box once it is active, after reading its facts into *seen
// (when given). A modal widget that is no message box is closed and leaves *seen empty.
void on_next_box(std::function<void(QMessageBox* box)> act, box_facts* seen = nullptr, int timeout_ms = 5000);

// Clicks `button` in the next message box, reading its facts into *seen first (when given).
void click_on_next_box(QMessageBox::StandardButton button, box_facts* seen = nullptr, int timeout_ms = 5000);

// The box's button with this text, or null.
QAbstractButton* button_with_text(QMessageBox* box, const QString& text);

// Sends a key press and release to the widget.
void press_key(QWidget* widget, int key);

// Processes events until `done` holds or timeout_ms passed; returns `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

} // namespace zo_test
