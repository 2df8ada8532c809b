/*
 * Covers the language codes, the stored language, the restart prompt and the opening of the help
 * page. These meet in the "lang" setting: the prompt compares it with the code it is given, and
 * the help page is picked by it, so tests that store it also remove it. Prompts are answered by
 * handlers armed before the blocking call. Help pages are written to a temporary folder, and a
 * recorder registered for file URLs takes the place of the browser.
 */
#include "zo/frame/language.h"

#include "support/frame_dialogs.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(language, tables_hold_the_fixed_codes)
{
    EXPECT_EQ(zo::language_code(QLocale(QLocale::German)), "de");
    EXPECT_EQ(zo::language_code(QLocale(QLocale::English)), "en");
    EXPECT_EQ(zo::language_code(QLocale(QLocale::French)), "fr");
    // The code is "kr", although the ISO 639-1 code that QLocale::name() starts with is "ko";
    // deriving codes from the locale's name would fail here. A language outside the table, such as
    // Italian, gives an empty string.
    EXPECT_EQ(zo::language_code(QLocale(QLocale::Korean)), "kr");
    EXPECT_EQ(zo::language_code(QLocale(QLocale::Italian)), "");
    EXPECT_TRUE(zo::offered_locales.contains(QLocale(QLocale::German, QLocale::AnyCountry)));
    EXPECT_TRUE(zo::offered_locales.contains(QLocale(QLocale::English, QLocale::AnyCountry)));
}

TEST(language, a_stored_code_is_returned_unchanged)
{
    // "it" has no entry in the code table and "xx-anything" is no language code at all; both must
    // come back, so the reader does not check the stored text against the table.
    for (const char* code : {"de", "it", "xx-anything"}) {
        SCOPED_TRACE(code);
        QSettings().setValue("lang_test_key", QString(code));
        EXPECT_EQ(zo::language_from_settings("lang_test_key"), code);
    }
    QSettings().remove("lang_test_key");
}

} // namespace

namespace {

using zo_test::box_facts;

// The prompt's outcomes short of quitting; "Quit now" ends the event loop and is tested with a
// whole process (tests/process).
struct prompt_row {
    const char* name;
    // Acts on the open box in place of the user and is expected to close it.
    std::function<void(QMessageBox*)> answer;
};

TEST(language_prompt, only_quit_now_quits_and_escape_or_close_mean_continue)
{
    // The stored "de" differs from the "en" passed below, which is what makes the prompt appear.
    QSettings().setValue("lang", "de");
    const prompt_row rows[] = {
        {"Continue working clicked", [](QMessageBox* box) { zo_test::button_with_text(box, "Continue working")->click(); }},
        {"Escape", [](QMessageBox* box) { zo_test::press_key(box, Qt::Key_Escape); }},
        {"window closed", [](QMessageBox* box) { box->close(); }},
        {"Return on the default button", [](QMessageBox* box) { zo_test::press_key(box, Qt::Key_Return); }},
    };
    for (const prompt_row& row : rows) {
        SCOPED_TRACE(row.name);
        box_facts seen;
        bool still_open = false;
        zo_test::on_next_box(
            [&](QMessageBox* box) {
                row.answer(box);
                // If the answer left the box open, Yes is clicked so that the modal call can
                // return. The test then fails on still_open instead of hanging.
                still_open = box->isVisible();
                if (still_open)
                    box->button(QMessageBox::Yes)->click();
            },
            &seen);
        EXPECT_FALSE(zo::ask_restart_on_language_change(nullptr, "en"));
        EXPECT_FALSE(still_open);
        EXPECT_EQ(seen.title, "Application language changed");
        EXPECT_EQ(seen.text, "The application language has been changed.\n"
                             "The application needs to be restarted to use the new language.");
        EXPECT_EQ(seen.button_texts, (QStringList{"Continue working", "Quit now"}));
        EXPECT_EQ(seen.default_text, "Continue working");
    }
    QSettings().remove("lang");
}

TEST(language_prompt, an_unchanged_language_shows_nothing)
{
    QSettings().setValue("lang", "de");
    bool shown = false;
    // The handler refers to the local shown, so it must have expired before the test ends: the
    // wait of 400 below outlasts its limit of 300. Should a box appear after all, closing it keeps
    // the test from blocking.
    zo_test::on_next_modal([&](QWidget* modal) {
        shown = true;
        modal->close();
    }, 300);
    EXPECT_FALSE(zo::ask_restart_on_language_change(nullptr, "de"));
    zo_test::wait_until([] { return false; }, 400); // let the watcher give up
    EXPECT_FALSE(shown);
    // The comparison is exact: another case is another code.
    QSettings().setValue("lang", "DE");
    zo_test::click_on_next_box(QMessageBox::Yes);
    EXPECT_FALSE(zo::ask_restart_on_language_change(nullptr, "de"));
    QSettings().remove("lang");
}

// Stands in for the browser: QDesktopServices hands file URLs to it.
class url_recorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler finds this slot by its name through the meta-object, hence Q_OBJECT, the slots
    // section and the moc include at the end.
    void open(const QUrl& url) { urls << url; }
};

class help_page : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        // Starts without the folder, so that its existence after a test shows whether open_help
        // made it.
        QDir(zo::help_folder()).removeRecursively();
    }
    void TearDown() override
    {
        // The recorder dies with the fixture, so its registration, which is global, has to end
        // first.
        QDesktopServices::unsetUrlHandler("file");
        QSettings().remove("lang");
    }
    void write_page(const QString& code, const QByteArray& bytes)
    {
        QFile f(pages.filePath("help_" + code + ".html"));
        // A failed ASSERT leaves this helper but not the calling test, which carries on with the
        // failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QString page_template() const { return pages.filePath("help_%1.html"); }

    url_recorder recorder;
    QTemporaryDir pages;
};

TEST_F(help_page, falls_back_to_english_and_writes_into_a_private_folder)
{
    QSettings().setValue("lang", "de");
    // sizeof - 1 drops the literal's terminator but keeps the zero byte in the middle and the text
    // after it; without a length, QByteArray would stop at that zero byte.
    static const char page[] = "<p>StXrg+C, CtXrl+V, \xc3\xbc</p>\0after the zero byte";
    write_page("en", QByteArray(page, sizeof(page) - 1));
    zo::open_help(page_template());

    const QString written = zo::help_folder() + "/sarnelzozedazaruvor_help_en.html";
    ASSERT_EQ(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(written)});
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The copy has lost the X in both key names, keeps the two-byte UTF-8 character and ends
    // before the zero byte.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QString::fromUtf8("<p>Strg+C, Ctrl+V, \xc3\xbc</p>"));

    // Inside the user's own home, never the shared temporary folder, and closed to others.
    EXPECT_TRUE(written.startsWith(zo_test::private_home() + "/")) << written.toStdString();
    EXPECT_EQ(QFileInfo(zo::help_folder()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST_F(help_page, uses_the_page_of_the_language_when_there_is_one)
{
    QSettings().setValue("lang", "de");
    write_page("en", "english");
    write_page("de", "deutsch StXrg");
    zo::open_help(page_template());
    const QString written = zo::help_folder() + "/sarnelzozedazaruvor_help_de.html";
    ASSERT_EQ(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(written)});
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "deutsch Strg");
}

// Global because a QtMessageHandler is a plain function pointer, and a lambda that captures cannot
// become one.
QStringList g_warnings;

TEST_F(help_page, a_missing_page_warns_and_opens_nothing)
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg)
            g_warnings << m;
    });
    zo::open_help(page_template());
    // Put back before the expectations, since the handler above swallows every message that is not
    // a warning.
    qInstallMessageHandler(previous);
    const QString file = pages.filePath("help_en.html");
    EXPECT_EQ(g_warnings, QStringList{"Could not open help file for language \"en\" with template \"" + page_template() +
                                      "\" resulting in \"" + file + "\""});
    EXPECT_TRUE(recorder.urls.isEmpty());
    // SetUp removed the folder, so a missing page must not lead to its creation.
    EXPECT_FALSE(QDir(zo::help_folder()).exists());
}

} // namespace

#include "language_test.moc"
