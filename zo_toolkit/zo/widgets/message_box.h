#pragma once

// The toolkit's message box: a QMessageBox whose static helpers mirror Qt's static message-box
// functions and add variants whose Yes/No buttons carry the caller's texts. Every helper shows
// one modal box on the GUI thread and returns the standard button chosen (as int);
// QMessageBox::Cancel when the box ends without any button clicked, whatever its buttons.
// This form has Qt's own look; the dark style belongs to the widget set.

#include <QMessageBox>
#include <QString>

namespace zo {

class message_box : public QMessageBox {
    Q_OBJECT
public:
    message_box(QMessageBox::Icon icon, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons, QWidget* parent);

    // Adds each standard button of `buttons` in Qt's enum order (Ok up to RestoreDefaults).
    // With a default button given, that one becomes the default; with NoButton, the first added
    // button of the accept role does (so Yes/No alone get no default).
    void set_buttons(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button);

    // Runs the box modally. Escape or closing the box counts as clicking the escape button that
    // QMessageBox detects; without a clicked button the result is QMessageBox::Cancel.
    int exec() override;

    static int information(QWidget* parent, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                           QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                       QMessageBox::StandardButton default_button = QMessageBox::NoButton);

    // Exactly Yes and No, labelled with the two texts; returns Yes, No or Cancel.
    static int question_custom(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                               const QString& no_text,
                               QMessageBox::StandardButton default_button = QMessageBox::NoButton);

private:
    static int show_standard(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button);
};

} // namespace zo
