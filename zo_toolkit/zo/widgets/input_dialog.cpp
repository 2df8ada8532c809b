/*
 * Builds a QInputDialog on the stack for each question, styles it, fills it in and hands it to
 * run(), which blocks in a nested event loop until the user closes it. The setters are called in
 * an order that matters, because Qt fits a value to the limits and items known at that moment. The
 * answer is read from the dialog after run() returns and before the dialog goes out of scope.
 */
#include "zo/widgets/input_dialog.h"

namespace zo::input_dialog {

// Read each time a dialog is prepared: a change shows from the next dialog on, and one already
// open keeps its sheet.
bool use_flat_style = false;

namespace {

// The tool-tip and scroll-bar rules both sheets end with.
const QString tail_rules = QStringLiteral(
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
    "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); "
    "min-height: 20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; "
    "subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; "
    "subcontrol-origin: margin;}");

} // namespace

// Appends tail_rules, a file-level object, so it must not be called from the initialisers of
// static objects in other files, which may run before that string is built.
QString style_sheet()
{
    // Verbatim, the inert comment included.
    return QStringLiteral(
        "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
        "/*QAbstractButton { background-color: rgb(99,99,99); }*/"
        "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
        "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
        "QAbstractButton::pressed{border-style:none;border-width:3px;"
        "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"
        "QAbstractButton::hover{color:#f0f0f0;}"
        "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
        "QLineEdit { border: 1px solid rgb(99,99,99); background-color: rgb(38,38,38); }"
        "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
        "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);"
        "border: 1px solid rgb(99,99,99);selection-color:#000;}"
        "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
        "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);"
        "border: 1px solid rgb(99,99,99);selection-color:#000;}"
        "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
        "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;"
        "border-left:1px solid rgb(99,99,99);}"
        "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}")
           + tail_rules;
}

// Covers the same selectors as style_sheet() but draws no frames around buttons and fields. Only
// tail_rules is shared, so a change meant for both looks has to be made in both functions. The
// closed combo box is grey, while its list has the lighter text colour.
QString style_sheet_flat()
{
    return QStringLiteral(
        "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
        "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
        "border:none;}"
        "QAbstractButton::pressed{border-style:none;border:none;}"
        "QAbstractButton::hover{color:#f0f0f0;}"
        "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
        "QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;"
        "selection-background-color:rgb(198,213,210);selection-color:#000;}"
        "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
        "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);"
        "border:none;selection-color:#000;color:rgb(160,160,160);}"
        "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
        "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);border:none;"
        "selection-color:#000;color:rgb(198,213,210);}"
        "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
        "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}"
        "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}")
           + tail_rules;
}

void apply_style(QWidget* dialog)
{
    // Must happen before the dialog is shown, as Qt hides a visible widget when its window flags
    // change.
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog->setStyleSheet(style_sheet());
}

void apply_style_flat(QWidget* dialog)
{
    // The same order holds here: flags first, and before the dialog is shown.
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog->setStyleSheet(style_sheet_flat());
}

namespace {

void apply_chosen_style(QInputDialog& dialog)
{
    if (use_flat_style)
        apply_style_flat(&dialog);
    else
        apply_style(&dialog);
}

// Style, title and label: the steps every dialog but the multi-line one starts with.
void prepare(QInputDialog& dialog, const QString& title, const QString& label)
{
    apply_chosen_style(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
}

bool run(QInputDialog& dialog, bool* ok)
{
    // exec() returns 0 when the dialog is rejected, which includes closing its window.
    const bool accepted = dialog.exec() != 0;
    // Written on acceptance and on cancel alike, so the caller need not initialise its variable.
    if (ok)
        *ok = accepted;
    return accepted;
}

} // namespace

double get_double(QWidget* parent, const QString& title, const QString& label, double value, double min,
                  double max, int decimals, bool* ok, Qt::WindowFlags flags)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    // Decimals come before range and value because the spin box rounds both to the decimals in
    // force: at two decimals, 0.127 would already have become 0.13.
    dialog.setDoubleDecimals(decimals);
    dialog.setDoubleRange(min, max);
    dialog.setDoubleValue(value);
    // A cancel returns the argument as it was passed, even if it lies outside min to max; an
    // accepted number is within the range.
    return run(dialog, ok) ? dialog.doubleValue() : value;
}

int get_int(QWidget* parent, const QString& title, const QString& label, int value, int min, int max, int step,
            bool* ok, Qt::WindowFlags flags)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    // The range has to precede the value, which is clamped to the limits in force. A new
    // QInputDialog ends at 99, so 500 set first would be cut to 99.
    dialog.setIntRange(min, max);
    dialog.setIntValue(value);
    dialog.setIntStep(step);
    return run(dialog, ok) ? dialog.intValue() : value;
}

QString get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items, int current,
                 bool editable, bool* ok, Qt::WindowFlags flags, Qt::InputMethodHints hints)
{
    // value() returns an empty string for an index outside the list, also a negative one, where
    // operator[] would not be allowed.
    const QString start = items.value(current);
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    dialog.setComboBoxItems(items);
    // Needs the items in place, as the text is looked up among them to choose the entry; of two
    // equal items the first is selected.
    dialog.setTextValue(start);
    dialog.setComboBoxEditable(editable);
    dialog.setInputMethodHints(hints);
    // With an editable box the answer may be a text that is not in items.
    return run(dialog, ok) ? dialog.textValue() : start;
}

QString get_text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok,
                 Qt::WindowFlags flags, Qt::InputMethodHints hints)
{
    QInputDialog dialog(parent, flags);
    apply_chosen_style(dialog);
    // Swaps the one-line editor for a QPlainTextEdit, so the answer may contain line breaks.
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setInputMethodHints(hints);
    // An accepted empty text and a cancel both come back empty; only *ok tells them apart.
    return run(dialog, ok) ? dialog.textValue() : QString();
}

QString get_text_echo(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                      const QString& text, bool* ok, Qt::WindowFlags flags, Qt::InputMethodHints hints,
                      const QString& ok_text, const QString& cancel_text)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    dialog.setTextValue(text);
    dialog.setTextEchoMode(mode);
    dialog.setInputMethodHints(hints);
    if (!ok_text.isEmpty())
        dialog.setOkButtonText(ok_text);
    if (!cancel_text.isEmpty())
        dialog.setCancelButtonText(cancel_text);
    // As in get_text(), *ok is needed to tell an empty answer from a cancel.
    return run(dialog, ok) ? dialog.textValue() : QString();
}

} // namespace zo::input_dialog
