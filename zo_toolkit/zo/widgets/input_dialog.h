#pragma once

// Dark-styled forms of Qt's static input dialogs. Each runs a local modal QInputDialog on the GUI
// thread, stores whether it was accepted into *ok (when given) and returns the entered value, or
// on cancel the value named at the function.

#include <QInputDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

namespace zo::input_dialog {

// Off at start: the dialogs then use apply_style; on, apply_style_flat (borderless fields).
extern bool use_flat_style;

QString style_sheet();
QString style_sheet_flat();

// Both drop the context-help button from the title bar and set their sheet on the dialog.
void apply_style(QWidget* dialog);
void apply_style_flat(QWidget* dialog);

// On cancel: value.
double get_double(QWidget* parent, const QString& title, const QString& label, double value = 0,
                  double min = -2147483647, double max = 2147483647, int decimals = 1, bool* ok = nullptr,
                  Qt::WindowFlags flags = Qt::WindowFlags());
// On cancel: value.
int get_int(QWidget* parent, const QString& title, const QString& label, int value = 0, int min = -2147483647,
            int max = 2147483647, int step = 1, bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
// Starts at items[current]; on cancel returns that item, or "" when current is out of range.
QString get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                 int current = 0, bool editable = true, bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                 Qt::InputMethodHints hints = Qt::ImhNone);
// A multi-line text field; on cancel "".
QString get_text(QWidget* parent, const QString& title, const QString& label, const QString& text = QString(),
                 bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                 Qt::InputMethodHints hints = Qt::ImhNone);
// A one-line field with the echo mode; empty button texts keep Qt's own. On cancel "".
QString get_text_echo(QWidget* parent, const QString& title, const QString& label,
                      QLineEdit::EchoMode mode = QLineEdit::Normal, const QString& text = QString(),
                      bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                      Qt::InputMethodHints hints = Qt::ImhNone, const QString& ok_text = QString(),
                      const QString& cancel_text = QString());

} // namespace zo::input_dialog
