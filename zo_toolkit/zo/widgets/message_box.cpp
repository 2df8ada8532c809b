#include "zo/widgets/message_box.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace zo {

message_box::message_box(QMessageBox::Icon icon, const QString& title, const QString& text,
                         QMessageBox::StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
}

void message_box::set_buttons(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    const auto* button_box = findChild<QDialogButtonBox*>();
    bool has_default = false;
    for (unsigned value = QMessageBox::Ok; value <= QMessageBox::RestoreDefaults; value <<= 1) {
        const auto standard = static_cast<QMessageBox::StandardButton>(value);
        if (!buttons.testFlag(standard))
            continue;
        QPushButton* added = addButton(standard);
        if (!added || has_default)
            continue;
        const bool make_default =
            default_button != QMessageBox::NoButton
                ? standard == default_button
                : button_box && button_box->buttonRole(added) == QDialogButtonBox::AcceptRole;
        if (make_default) {
            setDefaultButton(added);
            has_default = true;
        }
    }
}

int message_box::exec()
{
    QMessageBox::exec();
    QAbstractButton* clicked = clickedButton();
    if (!clicked)
        return QMessageBox::Cancel;
    return standardButton(clicked);
}

int message_box::show_standard(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    message_box box(icon, title, text, QMessageBox::NoButton, parent);
    box.set_buttons(buttons, default_button);
    return box.exec();
}

int message_box::information(QWidget* parent, const QString& title, const QString& text,
                             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show_standard(QMessageBox::Information, parent, title, text, buttons, default_button);
}

int message_box::question(QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show_standard(QMessageBox::Question, parent, title, text, buttons, default_button);
}

int message_box::warning(QWidget* parent, const QString& title, const QString& text,
                         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show_standard(QMessageBox::Warning, parent, title, text, buttons, default_button);
}

int message_box::question_custom(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                 const QString& no_text, QMessageBox::StandardButton default_button)
{
    message_box box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.set_buttons(QMessageBox::Yes | QMessageBox::No, default_button);
    box.setButtonText(QMessageBox::Yes, yes_text);
    box.setButtonText(QMessageBox::No, no_text);
    return box.exec();
}

} // namespace zo
