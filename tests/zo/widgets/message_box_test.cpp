#include "zo/widgets/message_box.h"

#include "support/frame_dialogs.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

using zo::message_box;
using zo_test::box_facts;

enum class answer { escape, close, reject, click_no };

struct box_row {
    const char* name;
    std::function<int()> show;
    answer how;
    int want_result;
    QString want_default; // text of the default button, empty for none
    QStringList want_buttons;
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
    };
    for (const box_row& row : rows) {
        SCOPED_TRACE(row.name);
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
                }
            },
            &seen);
        EXPECT_EQ(row.show(), row.want_result);
        ASSERT_TRUE(answered);
        EXPECT_EQ(seen.title, "T");
        EXPECT_EQ(seen.text, "x");
        EXPECT_EQ(seen.default_text, row.want_default);
        EXPECT_EQ(seen.button_texts, row.want_buttons);
    }
}

} // namespace
