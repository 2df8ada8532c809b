/*
 * Opens the modal input dialogs and checks what they return and how they look. An input call
 * blocks until its dialog closes, so each test first queues an answer with answer_next_dialog(),
 * which runs while the dialog is open, copies what it sees into a dialog_facts and then accepts or
 * rejects. After the call returns, the test compares the result, the ok flag and the copied facts.
 * The style sheets are compared character for character with the two strings built below. The flat
 * style is a switch shared by all dialogs, so the test that turns it on turns it off again.
 */
#include "zo/widgets/input_dialog.h"

#include "support/frame_dialogs.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QInputDialog>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace input = zo::input_dialog;

// The dark sheet of the input dialogs and its flat variant, which end alike.
const std::string list_rules =
    "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
    "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); min-height: "
    "20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
    "margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; subcontrol-origin: "
    "margin;}";

// Built from list_rules when the program starts. Objects in one source file are initialised in the
// order they are defined, so list_rules has to stay above both sheets. The rule inside the CSS
// comment belongs to the expected text as well, because the whole string is compared.
const std::string input_sheet =
    "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
    "/*QAbstractButton { background-color: rgb(99,99,99); }*/"
    "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
    "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
    "QAbstractButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
    "stretch;}"
    "QAbstractButton::hover{color:#f0f0f0;}"
    "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
    "QLineEdit { border: 1px solid rgb(99,99,99); background-color: rgb(38,38,38); }"
    "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,210,"
    "200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);selection-color:#000;}"
    "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,210,"
    "200);background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);selection-color:#000;}"
    "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
    "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;border-left:1px "
    "solid rgb(99,99,99);}"
    + list_rules;

// Shares its first rule and its ending with input_sheet. In between, borders and border images
// give way to border:none, and the line edit and combo box name their own text colours.
const std::string flat_sheet =
    "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
    "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
    "border:none;}"
    "QAbstractButton::pressed{border-style:none;border:none;}"
    "QAbstractButton::hover{color:#f0f0f0;}"
    "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
    "QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;selection-background-color:rgb(198,213,"
    "210);selection-color:#000;}"
    "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,210,"
    "200);font-size:12px;background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(160,160,160);}"
    "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,210,"
    "200);background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(198,213,210);}"
    "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
    "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}"
    + list_rules;

// What a test sees of the dialog while it is open.
struct dialog_facts {
    QString sheet;
    // Starts as true, the opposite of what the tests expect, so a dialog that was not inspected
    // fails the check instead of passing by default.
    bool context_help = true;
    QStringList button_texts;
    QString text_value;
};

// Reads the next input dialog, then accepts or rejects it.
void answer_next_dialog(bool accept, dialog_facts* seen)
{
    // The lambda keeps the raw pointer until the dialog opens, so the caller's dialog_facts must
    // live until the input call has returned. The facts are copied here because the dialog can be
    // gone by then.
    zo_test::on_next_modal([accept, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        // Another kind of modal window is closed, so that the blocked call can return. The facts
        // then keep their defaults, and a comparison of the sheet fails.
        if (!dialog) {
            modal->close();
            return;
        }
        seen->sheet = dialog->styleSheet();
        seen->context_help = dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                seen->button_texts << b->text();
        // Must be read before the dialog is closed below; for an item dialog it is the text of the
        // selected entry.
        seen->text_value = dialog->textValue();
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

struct cancel_row {
    const char* name;
    // Numbers are turned into text here, so that calls with different return types fit into one
    // table.
    std::function<QString(bool* ok)> show;   // the result as text
    QString want;
};

TEST(input_dialog, cancel_returns_the_start_value_or_an_empty_text_and_ok_false)
{
    // The item rows capture this list by reference, so it has to outlive them.
    const QStringList items{"one", "two"};
    // Cancel hands back the start value untouched: 150 is returned although the range ends at 100,
    // whereas accepting the same value gives 100. For items, current is an index into two entries,
    // so 0 and 1 are valid, while -1 and 2 lead to an empty text.
    const cancel_row rows[] = {
        {"double: the given value", [](bool* ok) { return QString::number(input::get_double(nullptr, "T", "L", 2.5, 0, 10, 2, ok)); }, "2.5"},
        {"int: the given value, even outside the range",
         [](bool* ok) { return QString::number(input::get_int(nullptr, "T", "L", 150, 0, 100, 1, ok)); }, "150"},
        {"item: the item at current", [&](bool* ok) { return input::get_item(nullptr, "T", "L", items, 1, false, ok); }, "two"},
        {"item: current -1 gives empty", [&](bool* ok) { return input::get_item(nullptr, "T", "L", items, -1, false, ok); }, ""},
        {"item: current past the end gives empty", [&](bool* ok) { return input::get_item(nullptr, "T", "L", items, 2, false, ok); }, ""},
        {"text: empty", [](bool* ok) { return input::get_text(nullptr, "T", "L", "typed", ok); }, ""},
        {"text with echo: empty",
         [](bool* ok) { return input::get_text_echo(nullptr, "T", "L", QLineEdit::Password, "secret", ok); }, ""},
    };
    for (const cancel_row& row : rows) {
        SCOPED_TRACE(row.name);
        dialog_facts seen;
        // Has to come before row.show(), which does not return until something closes the dialog.
        answer_next_dialog(false, &seen);
        // Set to true beforehand, so that finding false proves the call wrote to it.
        bool ok = true;
        EXPECT_EQ(row.show(&ok), row.want);
        EXPECT_FALSE(ok);
        // Compared as std::string, which gtest prints as readable text when the sheets differ.
        EXPECT_EQ(seen.sheet.toStdString(), input_sheet);
        EXPECT_FALSE(seen.context_help);
    }
}

TEST(input_dialog, accepted_values_follow_range_and_decimals)
{
    dialog_facts seen;
    bool ok = false;
    answer_next_dialog(true, &seen);
    // The dialog opens with the start value already limited to 0..100, so accepting 150 without an
    // edit yields 100.
    EXPECT_EQ(input::get_int(nullptr, "T", "L", 150, 0, 100, 5, &ok), 100);
    EXPECT_TRUE(ok);
    answer_next_dialog(true, &seen);
    // Two decimals are kept, so 1.23456 is rounded to 1.23 before it is returned.
    EXPECT_DOUBLE_EQ(input::get_double(nullptr, "T", "L", 1.23456, 0, 10, 2, &ok), 1.23);
    answer_next_dialog(true, &seen);
    EXPECT_EQ(input::get_item(nullptr, "T", "L", {"one", "two"}, 0, true, &ok), "one");
    EXPECT_EQ(seen.text_value, "one");
}

TEST(input_dialog, echo_button_texts_and_flat_style)
{
    dialog_facts own;
    answer_next_dialog(false, &own);
    input::get_text_echo(nullptr, "T", "L", QLineEdit::Normal, "", nullptr, {}, Qt::ImhNone, "", "");
    // A separate record is needed because the button texts are appended: a reused one would still
    // hold those of the first dialog.
    dialog_facts custom;
    answer_next_dialog(false, &custom);
    // Read while the dialog is being built, so it must be set before the call. It is reset right
    // after, since the other tests expect the dark sheet.
    input::use_flat_style = true;
    input::get_text_echo(nullptr, "T", "L", QLineEdit::Normal, "", nullptr, {}, Qt::ImhNone, "Apply", "Drop");
    input::use_flat_style = false;

    QStringList qt_texts;
    // The standard captions depend on language and platform, so a plain box with the same two
    // buttons supplies the expected list instead of fixed words.
    const QDialogButtonBox reference(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    for (QAbstractButton* b : reference.buttons())
        qt_texts << b->text();
    EXPECT_EQ(own.button_texts, qt_texts);
    // Looks for each caption on its own, so the order of the buttons does not matter here.
    EXPECT_TRUE(custom.button_texts.contains("Apply"));
    EXPECT_TRUE(custom.button_texts.contains("Drop"));
    EXPECT_EQ(own.sheet.toStdString(), input_sheet);
    EXPECT_EQ(custom.sheet.toStdString(), flat_sheet);
    EXPECT_FALSE(custom.context_help);
}

} // namespace
