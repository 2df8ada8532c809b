/*
 * Opens each message box through the static helpers and answers it from a handler registered
 * beforehand. A helper returns only once its box has ended, so the order is fixed: register the
 * handler, call the helper, then compare what was recorded. Title, texts, default button and style
 * sheets are picked up while the box is open, and the result is the helper's return value.
 */
#include "zo/widgets/message_box.h"

#include "support/frame_dialogs.h"
#include "support/message_capture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

namespace {

using zo::message_box;
using zo_test::box_facts;

// The ways a handler can end a box. They are kept apart because they give different results:
// Escape and closing count as a button of the box, while reject() ends it without a click and
// gives Cancel.
enum class answer { escape, close, reject, click_no, click };

struct box_row {
    const char* name;
    // Held as a function because the call blocks until the box is answered, so it may run only
    // after the handler is registered.
    std::function<int()> show;
    answer how;
    int want_result;
    QString want_default; // text of the default button, empty for none
    // The order is the one seen in the box, which can differ from the argument order:
    // question_custom3 gets Save, Discard, Back and shows Back, Save, Discard. Standard texts keep
    // their mnemonic sign, as in "&Yes".
    QStringList want_buttons;
    // A row with answer::click must set this to a button the box has, because button() returns
    // null for a missing one and the handler clicks the result unchecked.
    QMessageBox::StandardButton click = QMessageBox::NoButton;   // for answer::click
};

TEST(message_box, helpers_set_buttons_defaults_and_results)
{
    const box_row rows[] = {
        {"information with Ok: Ok is the default and Escape clicks it",
         [] { return message_box::information(nullptr, "T", "x", QMessageBox::Ok, QMessageBox::NoButton); },
         answer::escape, QMessageBox::Ok, "OK", {"OK"}},
        {"question Yes/No without default: none is default, Escape means No",
         [] { return message_box::question(nullptr, "T", "x", QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton); },
         answer::escape, QMessageBox::No, "", {"&Yes", "&No"}},
        {"closing a Yes/No box counts as No",
         [] { return message_box::question(nullptr, "T", "x", QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton); },
         answer::close, QMessageBox::No, "", {"&Yes", "&No"}},
        {"a box ended without any click is Cancel, even without a Cancel button",
         [] { return message_box::warning(nullptr, "T", "x", QMessageBox::Ok, QMessageBox::NoButton); },
         answer::reject, QMessageBox::Cancel, "OK", {"OK"}},
        {"given default wins over the accept role",
         [] { return message_box::warning(nullptr, "T", "x", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel); },
         answer::reject, QMessageBox::Cancel, "Cancel", {"OK", "Cancel"}},
        {"question_custom: caller texts, given default, No clicked",
         [] { return message_box::question_custom(nullptr, "T", "x", "Go on", "Stop", QMessageBox::Yes); },
         answer::click_no, QMessageBox::No, "Go on", {"Go on", "Stop"}},
        {"question_custom with default No",
         [] { return message_box::question_custom(nullptr, "T", "x", "Go on", "Stop", QMessageBox::No); },
         answer::reject, QMessageBox::Cancel, "Stop", {"Go on", "Stop"}},
        {"question_custom without default has none",
         [] { return message_box::question_custom(nullptr, "T", "x", "Go on", "Stop", QMessageBox::NoButton); },
         answer::reject, QMessageBox::Cancel, "", {"Go on", "Stop"}},
        {"critical with Ok: Ok is the default",
         [] { return message_box::critical(nullptr, "T", "x", QMessageBox::Ok, QMessageBox::NoButton); },
         answer::click, QMessageBox::Ok, "OK", {"OK"}, QMessageBox::Ok},
        {"critical_custom with default No",
         [] { return message_box::critical_custom(nullptr, "T", "x", "Retry", "Give up", QMessageBox::No); },
         answer::click, QMessageBox::Yes, "Give up", {"Retry", "Give up"}, QMessageBox::Yes},
        {"question_custom3: three texts, Cancel clicked",
         [] { return message_box::question_custom3(nullptr, "T", "x", "Save", "Discard", "Back", QMessageBox::Yes); },
         answer::click, QMessageBox::Cancel, "Save", {"Back", "Save", "Discard"}, QMessageBox::Cancel},
        {"question_custom4: four texts, No to All clicked",
         [] {
             // The fourth text belongs to NoToAll, and the box shows the third text, All, before
             // the second.
             return message_box::question_custom4(nullptr, "T", "x", "This", "Not this", "All", "None",
                                                  QMessageBox::NoButton);
         },
         answer::click, QMessageBox::NoToAll, "", {"This", "All", "Not this", "None"}, QMessageBox::NoToAll},
        {"question_custom4 ended without a click is Cancel",
         [] {
             // NoToAll as default marks the fourth text, None. Rejecting still gives Cancel,
             // although this box has no such button.
             return message_box::question_custom4(nullptr, "T", "x", "This", "Not this", "All", "None",
                                                  QMessageBox::NoToAll);
         },
         answer::reject, QMessageBox::Cancel, "None", {"This", "All", "Not this", "None"}},
    };
    for (const box_row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both variables are filled from inside the handler while show() runs, so they must be
        // declared outside it and live until the checks below.
        box_facts seen;
        bool answered = false;
        zo_test::on_next_box(
            [&](QMessageBox* box) {
                answered = true;
                switch (row.how) {
                case answer::escape: zo_test::press_key(box, Qt::Key_Escape); break;
                case answer::close: box->close(); break;
                case answer::reject: box->reject(); break;
                case answer::click_no: box->button(QMessageBox::No)->click(); break;
                case answer::click: box->button(row.click)->click(); break;
                }
            },
            &seen);
        EXPECT_EQ(row.show(), row.want_result);
        // If no box came up, seen would still hold its initial values; stopping here keeps the
        // checks below from reporting misleading differences.
        ASSERT_TRUE(answered);
        EXPECT_EQ(seen.title, "T");
        EXPECT_EQ(seen.text, "x");
        EXPECT_EQ(seen.default_text, row.want_default);
        EXPECT_EQ(seen.button_texts, row.want_buttons);
    }
}

TEST(message_box, box_and_icon_label_carry_the_dark_sheets)
{
    QString sheet;
    QString icon_sheet;
    // The sheets are copied while the box is open, since the helper returns only the result and no
    // box to look at afterwards.
    zo_test::on_next_box([&](QMessageBox* box) {
        sheet = box->styleSheet();
        // Looks the icon label up by the object name Qt gives it inside a message box. If it is
        // not found, icon_sheet stays empty and the comparison below fails without a crash.
        if (auto* icon = box->findChild<QLabel*>("qt_msgboxex_icon_label"))
            icon_sheet = icon->styleSheet();
        box->reject();
    });
    message_box::warning(nullptr, "T", "x");
    // The comparison is exact, so the rule inside the CSS comment counts as text although it
    // styles nothing.
    EXPECT_EQ(sheet.toStdString(),
              "* {background-color: rgb(47,47,47);color: rgb(198,213,210); }"
              "/*QAbstractButton { background-color: rgb(36,36,36);background-image: none;border-image: none; }*/"
              "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
              "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
              "QAbstractButton::pressed{border-style:none;border-width:3px;"
              "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"
              "QAbstractButton::hover{color:#f0f0f0;}"
              "QAbstractButton::disabled{color:rgba(129,136,133,50%);}");
    EXPECT_EQ(icon_sheet.toStdString(), "background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);");
}

// Three boxes are shown, the last one with logging off. A clicked button is logged by its visible
// text, "Go on", and a box ended without a click as Cancel. Quotes inside the message are logged
// unescaped.
TEST(message_box, log_results_logs_each_outcome_only_when_on)
{
    zo_test::message_capture capture;
    message_box::log_results = true;
    zo_test::click_on_next_box(QMessageBox::Yes);
    message_box::question_custom(nullptr, "Überschrift", "Text \"quoted\"", "Go on", "Stop");
    zo_test::on_next_box([](QMessageBox* box) { box->reject(); });
    message_box::information(nullptr, "T", "x");
    // The flag is static and outlives the test, so it has to be off again at the end or later
    // tests would log too.
    message_box::log_results = false;
    zo_test::click_on_next_box(QMessageBox::Ok);
    message_box::information(nullptr, "quiet", "x");

    EXPECT_EQ(capture.count_containing("Debug: MessageBox \"Überschrift\" \"Text \"quoted\"\": Go on"), 1);
    EXPECT_EQ(capture.count_containing("Debug: MessageBox \"T\" \"x\": Cancel"), 1);
    EXPECT_EQ(capture.count_containing("quiet"), 0);
}

} // namespace
