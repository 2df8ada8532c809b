#pragma once

// The toolkit's message box: a dark-styled QMessageBox whose static helpers mirror Qt's static
// message-box functions and add variants whose buttons carry the caller's texts. Every helper
// shows one modal box on the GUI thread and returns the standard button chosen (as int);
// QMessageBox::Cancel when the box ends without any button clicked, whatever its buttons.

#include <QMessageBox>
#include <QString>

#include <initializer_list>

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

    // When on, exec() logs each outcome at debug level:
    // MessageBox "<title>" "<text>": <clicked button's text, or Cancel>
    static bool log_results;

    // The box's sheet and the sheet of its icon label ("qt_msgboxex_icon_label").
    static QString style_sheet();
    static QString icon_label_style_sheet();

    static int information(QWidget* parent, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                           QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                       QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);

    // Exactly Yes and No, labelled with the two texts; returns Yes, No or Cancel.
    static int question_custom(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                               const QString& no_text,
                               QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static int critical_custom(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                               const QString& no_text,
                               QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    // Yes, No and Cancel with the three texts.
    static int question_custom3(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                const QString& no_text, const QString& cancel_text,
                                QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    // Yes, Yes to All, No and No to All with the four texts.
    static int question_custom4(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                const QString& no_text, const QString& yes_to_all_text,
                                const QString& no_to_all_text,
                                QMessageBox::StandardButton default_button = QMessageBox::NoButton);

private:
    struct button_text {
        QMessageBox::StandardButton button;
        const QString& text;
    };
    static int show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                        std::initializer_list<button_text> texts = {});
};

} // namespace zo
