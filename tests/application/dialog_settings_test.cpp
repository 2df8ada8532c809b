/*
 * Checks the settings dialog's layout, the language it opens on and which ways of closing it store
 * a new one. The tests share the application's QSettings, so each puts "lang" into a known state
 * before it builds a dialog, which has to find that state when it picks its entry. The system
 * language can't be changed within a running process, so that case starts this same test program
 * again and judges the child by its exit code and output.
 */
#include "dialog_settings.h"

#include "support/frame_dialogs.h"
#include "support/test_env.h"

#include "zo/widgets/button_dark.h"
#include "zo/widgets/combobox.h"

#include <QGridLayout>
#include <QLabel>
#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// "lang" before the dialog: a code, or none stored.
void store_lang(const std::optional<QString>& code)
{
    QSettings s;
    // Clearing everything keeps a language stored by an earlier test or row from leaking into this
    // one; with no code given the key stays absent, which differs from an empty value.
    s.clear();
    if (code)
        s.setValue("lang", *code);
}

} // namespace

TEST(dialog_settings, as_built)
{
    store_lang(std::nullopt);
    dialog_settings d(nullptr);
    EXPECT_EQ(d.windowTitle(), "Settings");
    EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);

    auto* grid = qobject_cast<QGridLayout*>(d.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins(10, 10, 10, 10));
    EXPECT_EQ(grid->horizontalSpacing(), 5);
    EXPECT_EQ(grid->verticalSpacing(), 5);
    EXPECT_EQ(grid->columnStretch(1), 1);

    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Language");

    ASSERT_EQ(grid->itemAtPosition(0, 1)->widget(), d.language_box);
    ASSERT_EQ(d.language_box->count(), 2);
    EXPECT_EQ(d.language_box->itemText(0), "English");
    EXPECT_EQ(d.language_box->itemData(0).toString(), "en");
    EXPECT_EQ(d.language_box->itemText(1), "Deutsch");
    EXPECT_EQ(d.language_box->itemData(1).toString(), "de");
    EXPECT_FALSE(d.language_box->isEditable());

    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(d.language_box), &row, &column, &rows, &columns);
    // The rectangle holds grid cells, not pixels: x and y are column and row, width and height the
    // spans. The box starts at column 1 of row 0 and covers three columns; the button below starts
    // at column 0 and covers all four.
    EXPECT_EQ(QRect(column, row, columns, rows), QRect(1, 0, 3, 1));

    auto* ok = d.findChild<zo::button_dark*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "Ok");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->minimumHeight(), 22);
    grid->getItemPosition(grid->indexOf(ok), &row, &column, &rows, &columns);
    EXPECT_EQ(QRect(column, row, columns, rows), QRect(0, 1, 4, 1));

    // Fixed: the hint's height, its width one fifth wider.
    const QSize hint = d.sizeHint();
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    // The cast cuts off the fraction: a hint 203 wide gives 243.6 and so a width of 243.
    EXPECT_EQ(d.size(), QSize(static_cast<int>(hint.width() * 1.2f), hint.height()));
}

TEST(dialog_settings, opens_on_the_stored_language)
{
    struct row {
        const char* name;
        QString stored;
        const char* shown;
    };
    // A stored code has to match an entry's data exactly, case included; "fr" and "DE" match none,
    // so the box shows its first entry, English.
    const row rows[] = {
        {"de", "de", "Deutsch"},
        {"en", "en", "English"},
        {"not offered", "fr", "English"},
        {"case differs", "DE", "English"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        store_lang(r.stored);
        dialog_settings d(nullptr);
        EXPECT_EQ(d.language_box->currentText(), r.shown);
    }
}

// The system language is fixed when the process starts, so each row runs this test again in a
// child process with its own LANG and no "lang" stored.
TEST(dialog_settings, opens_on_the_system_language_when_none_is_stored)
{
    // The variable is both switch and expectation: unset, this is the parent that starts the
    // children; set, it is a child that checks one dialog against the text and returns, so
    // children never start more processes.
    const QByteArray expected = qgetenv("ZO_TEST_SETTINGS_DIALOG_SHOWS");
    if (!expected.isEmpty()) {
        store_lang(std::nullopt);
        dialog_settings d(nullptr);
        EXPECT_EQ(d.language_box->currentText(), QString::fromUtf8(expected));
        return;
    }
    struct row {
        const char* lang;
        const char* shown;
    };
    for (const row& r : {row{"de_DE.UTF-8", "Deutsch"}, row{"C.UTF-8", "English"}}) {
        SCOPED_TRACE(r.lang);
        QTemporaryDir home;
        QProcessEnvironment env = zo_test::child_environment(home.path());
        env.insert("LANG", r.lang);
        // LC_MESSAGES takes precedence over LANG, so one inherited from the caller could hide the
        // row's language.
        env.remove("LC_MESSAGES");
        env.insert("ZO_TEST_SETTINGS_DIALOG_SHOWS", r.shown);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=dialog_settings.opens_on_the_system_language_when_none_is_stored"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code alone isn't enough, as a filter that matches no test can also end with 0.
        // The filter above repeats this test's name, so renaming the test means changing both.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    }
}

TEST(dialog_settings, only_ok_stores_the_choice)
{
    // The stored value also tells the expected result: a code means the dialog was accepted, none
    // means it was rejected and "lang" must still be absent.
    struct row {
        const char* name;
        std::function<void(dialog_settings&)> close;
        std::optional<QString> stored;
    };
    const row rows[] = {
        {"Ok", [](dialog_settings& d) { d.findChild<zo::button_dark*>()->click(); }, QString("de")},
        {"Return", [](dialog_settings& d) { QTest::keyClick(&d, Qt::Key_Return); }, QString("de")},
        {"Escape", [](dialog_settings& d) { QTest::keyClick(&d, Qt::Key_Escape); }, std::nullopt},
        {"closed", [](dialog_settings& d) { d.close(); }, std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        store_lang(std::nullopt);
        dialog_settings d(nullptr);
        // Registered before exec(), which doesn't return until the dialog is closed. The captured
        // references stay valid because d and r outlive that call.
        zo_test::on_next_modal([&](QWidget*) {
            // Deutsch is picked in every row, the cancelled ones too, so a missing key afterwards
            // shows that changing the box stores nothing by itself.
            d.language_box->setCurrentIndex(1);
            r.close(d);
        });
        d.exec();
        EXPECT_EQ(d.result(), r.stored ? QDialog::Accepted : QDialog::Rejected);
        const QVariant lang = QSettings().value("lang");
        if (r.stored)
            EXPECT_EQ(lang.toString(), *r.stored);
        else
            EXPECT_FALSE(lang.isValid()) << lang.toString().toStdString();
    }
}
