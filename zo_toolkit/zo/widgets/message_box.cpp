/*
 * Builds, shows and evaluates dark modal message boxes. The static helpers all go through
 * show_box, which creates a box without buttons on the stack, lets set_buttons add them and pick a
 * default, replaces texts where the caller gave some, and returns what exec reports. Results are
 * standard button values, so a caller compares with QMessageBox::Yes whatever text the button
 * shows. The one state shared between boxes is the logging switch.
 */
#include "zo/widgets/message_box.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

namespace zo {

// Read after a box has closed, so switching it while one is open still affects that box.
bool message_box::log_results = false;

// The 3 px border width equals the 3 px slices cut from the button images, so their corners keep
// their size while the middle stretches.
QString message_box::style_sheet()
{
    // Verbatim, the inert comment included.
    return QStringLiteral(
        "* {background-color: rgb(47,47,47);color: rgb(198,213,210); }"
        "/*QAbstractButton { background-color: rgb(36,36,36);background-image: none;border-image: none; }*/"
        "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
        "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
        "QAbstractButton::pressed{border-style:none;border-width:3px;"
        "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"
        "QAbstractButton::hover{color:#f0f0f0;}"
        "QAbstractButton::disabled{color:rgba(129,136,133,50%);}");
}

QString message_box::icon_label_style_sheet()
{
    return QStringLiteral("background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);");
}

message_box::message_box(QMessageBox::Icon icon, const QString& title, const QString& text,
                         QMessageBox::StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setStyleSheet(style_sheet());
}

void message_box::set_buttons(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    // A sheet set on the label itself wins over the box's "*" rule for the same properties. The
    // label is found by its Qt object name; if none matches, this step is skipped.
    if (auto* icon_label = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        icon_label->setStyleSheet(icon_label_style_sheet());

    const auto* button_box = findChild<QDialogButtonBox*>();
    bool has_default = false;
    // Each standard button is a single bit, so doubling the value visits them in enum order. With
    // Ok | Cancel, Ok (0x400) is added first and Cancel (0x400000) twelve doublings later.
    for (unsigned value = QMessageBox::Ok; value <= QMessageBox::RestoreDefaults; value <<= 1) {
        const auto standard = static_cast<QMessageBox::StandardButton>(value);
        if (!buttons.testFlag(standard))
            continue;
        QPushButton* added = addButton(standard);
        if (!added || has_default)
            continue;
        // Only the first match becomes the default. With NoButton, Save | Open selects Save, since
        // both have the accept role and Save comes first in the enum. A given default that is not
        // among the buttons matches nothing, and no accept button takes its place.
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
    // The result comes from the clicked button, not from the return value of the base exec. A
    // clicked button that is not a standard one would give NoButton, because standardButton knows
    // no value for it.
    QAbstractButton* clicked = clickedButton();
    if (log_results) {
        const QByteArray outcome = clicked ? clicked->text().toUtf8() : QByteArray("Cancel");
        qDebug("MessageBox \"%s\" \"%s\": %s", windowTitle().toUtf8().constData(), text().toUtf8().constData(),
               outcome.constData());
    }
    if (!clicked)
        return QMessageBox::Cancel;
    return standardButton(clicked);
}

int message_box::show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                          std::initializer_list<button_text> texts)
{
    // Starts with NoButton because set_buttons adds the buttons itself and chooses the default as
    // it goes.
    message_box box(icon, title, text, QMessageBox::NoButton, parent);
    box.set_buttons(buttons, default_button);
    // Must follow set_buttons, as setButtonText relabels a button the box already holds. The
    // button_text entries hold references to the caller's strings, which outlive this call.
    for (const button_text& t : texts)
        box.setButtonText(t.button, t.text);
    return box.exec();
}

int message_box::information(QWidget* parent, const QString& title, const QString& text,
                             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Information, parent, title, text, buttons, default_button);
}

int message_box::question(QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Question, parent, title, text, buttons, default_button);
}

int message_box::warning(QWidget* parent, const QString& title, const QString& text,
                         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Warning, parent, title, text, buttons, default_button);
}

int message_box::critical(QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Critical, parent, title, text, buttons, default_button);
}

// No is the only button with the No role, so Qt takes it as the escape button: pressing Escape
// returns No, not Cancel.
int message_box::question_custom(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                 const QString& no_text, QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No, default_button,
                    {{QMessageBox::Yes, yes_text}, {QMessageBox::No, no_text}});
}

int message_box::critical_custom(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                 const QString& no_text, QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Critical, parent, title, text, QMessageBox::Yes | QMessageBox::No, default_button,
                    {{QMessageBox::Yes, yes_text}, {QMessageBox::No, no_text}});
}

// Here Cancel is the escape button, so Escape and a click on Cancel give the same result.
int message_box::question_custom3(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                  const QString& no_text, const QString& cancel_text,
                                  QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Question, parent, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, default_button,
                    {{QMessageBox::Yes, yes_text}, {QMessageBox::No, no_text}, {QMessageBox::Cancel, cancel_text}});
}

// No and No to All share the No role, so Qt finds no single escape button and Escape has no
// effect. Texts are matched by button value, so their order in the list does not matter.
int message_box::question_custom4(QWidget* parent, const QString& title, const QString& text, const QString& yes_text,
                                  const QString& no_text, const QString& yes_to_all_text,
                                  const QString& no_to_all_text, QMessageBox::StandardButton default_button)
{
    return show_box(QMessageBox::Question, parent, title, text,
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll,
                    default_button,
                    {{QMessageBox::Yes, yes_text},
                     {QMessageBox::No, no_text},
                     {QMessageBox::YesToAll, yes_to_all_text},
                     {QMessageBox::NoToAll, no_to_all_text}});
}

} // namespace zo
