/*
 * Drives the application log through its public members: it writes to std::cout and std::cerr or
 * calls add_data, lets flush_captured move captured text into the tabs, then compares the stored
 * text of a tab with what its view shows. Captured text waits while the window is hidden, so tests
 * of the streams open the window before they flush. One installed log is shared by the whole
 * process and keeps its text between tests, which therefore compare only what was added. The other
 * tests build a log of their own, which the streams do not reach. Message boxes are answered by a
 * helper set up before the click.
 */
#include "zo/frame/application_log.h"

#include "support/frame_dialogs.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

namespace {

using zo::application_log;

// Key of the tab that holds the program's own text; tabs of other names are created by add_data.
QString app_name()
{
    return QCoreApplication::applicationName();
}

// The process-wide, installed log, shown and drained so a test sees only its own text.
application_log& shown_instance()
{
    // Repeated calls keep the first instance, so a test can run alone or after others.
    application_log::create(qApp);
    application_log* log = application_log::instance();
    // Has to come before the flush, because a hidden window leaves captured text waiting and it
    // would then turn up in the test.
    log->open_log_window();
    log->flush_captured();
    return *log;
}

// Tests on the shared log read this before they write and cut that many characters off afterwards,
// since the text of earlier tests is still in the tab.
QString app_text(const application_log& log)
{
    return log.tabs_by_name().value(app_name()).text;
}

TEST(application_log, text_written_while_hidden_is_shown_complete_and_in_order_when_shown)
{
    application_log::create(qApp);
    application_log* log = application_log::instance();
    ASSERT_NE(log, nullptr);
    log->window->hide();
    log->flush_captured();
    const QString before = app_text(*log);

    // The bytes c3 a4 are one character in UTF-8, so the captured bytes must be decoded and not
    // taken over one by one.
    std::cout << "hidden line one \xc3\xa4" << std::endl;
    std::cerr << "hidden line two" << std::endl;
    log->flush_captured();
    EXPECT_EQ(app_text(*log), before); // waits while the window is hidden

    log->open_log_window();
    // There is no flush_captured here: after opening, the log has to bring in the waiting text by
    // itself.
    ASSERT_TRUE(zo_test::wait_until([&] { return app_text(*log).contains("hidden line two"); }));
    const QString added = app_text(*log).mid(before.size());
    EXPECT_LT(added.indexOf(QString::fromUtf8("hidden line one \xc3\xa4\n")), added.indexOf("hidden line two\n"));
    EXPECT_TRUE(log->tabs_by_name().value(app_name()).view->toPlainText().contains("hidden line two"));
}

TEST(application_log, create_and_install_happen_once)
{
    application_log::create(qApp);
    application_log* first = application_log::instance();
    application_log::create(qApp);
    EXPECT_EQ(application_log::instance(), first);
    // Installing the installed log again must leave its single "help" command as it is.
    first->install();
    EXPECT_EQ(first->commands().count("help"), 1u);

    // A second object never hooks the streams again: nothing written reaches it.
    application_log other;
    // As this call does not take effect, the object also gets no "help" command, which is checked
    // last.
    other.install();
    other.open_log_window();
    std::cout << "only for the first log" << std::endl;
    other.flush_captured();
    EXPECT_FALSE(other.tabs_by_name().value(app_name()).text.contains("only for the first log"));
    EXPECT_TRUE(other.commands().empty());
}

// One thread writes while the test thread flushes, so a line could get lost or be taken twice
// between the two.
TEST(application_log, a_write_from_another_thread_during_ticks_is_shown_exactly_once)
{
    application_log& log = shown_instance();
    const QString before = app_text(log);
    const int lines = 300;
    std::thread writer([] {
        for (int i = 0; i < lines; ++i)
            std::cout << "worker line " << i << std::endl;
    });
    // With a single writer the last line comes after the other 299, so seeing it means that the
    // rest was handed over too. A timeout is only an EXPECT, so the join below is still reached;
    // destroying a joinable thread would end the process.
    EXPECT_TRUE(zo_test::wait_until([&] {
        log.flush_captured(); // ticks while the writer is busy
        return app_text(log).contains(QString("worker line %1\n").arg(lines - 1));
    }));
    writer.join();
    log.flush_captured();

    const QString added = app_text(log).mid(before.size());
    int from = 0;
    for (int i = 0; i < lines; ++i) {
        const QString line = QString("worker line %1\n").arg(i);
        // Searching from the end of the previous line checks the order as well; the second search,
        // from behind the match to the end, finds repeats.
        const int at = added.indexOf(line, from);
        ASSERT_GE(at, 0) << i;
        EXPECT_EQ(added.indexOf(line, at + line.size()), -1) << "shown twice: " << i;
        from = at + line.size();
    }
}

TEST(application_log, help_lists_visible_commands_in_name_order)
{
    application_log& log = shown_instance();
    // Both commands go into the shared log. The list below is compared as one block, so another
    // visible command sorting before "zap" would break it. Names are listed in lower case, and the
    // third argument keeps "secret" out.
    log.register_command("Zap", [](const QString&) {});
    log.register_command("secret", [](const QString&) {}, true);
    const QString before = app_text(log);
    log.filter_line->setText("help");
    log.run_command();
    EXPECT_TRUE(log.filter_line->text().isEmpty());
    // The list is looked for only after a flush, like other captured text.
    log.flush_captured();
    EXPECT_TRUE(app_text(log).mid(before.size()).contains("List of commands:\n    help\n    zap\n"))
        << app_text(log).mid(before.size()).toStdString();
}

TEST(application_log, clear_only_on_yes_and_captured_text_survives_it)
{
    application_log& log = shown_instance();
    std::cout << "shown before clearing" << std::endl;
    log.flush_captured();
    // From here on new output stays captured, so clearing meets both kinds of text: the first line
    // in the tab and the second still waiting.
    log.window->hide();
    std::cout << "captured but not yet shown" << std::endl;

    struct row { const char* name; QMessageBox::StandardButton answer; bool cleared; };
    // "No" has to come first: after "Yes" the tab is empty and could not show that its text was
    // kept.
    for (const row& r : {row{"No keeps everything", QMessageBox::No, false}, row{"Yes clears", QMessageBox::Yes, true}}) {
        SCOPED_TRACE(r.name);
        zo_test::box_facts seen;
        // Set up before the click, because the box is opened and answered inside click() and the
        // facts are read right after it.
        zo_test::click_on_next_box(r.answer, &seen);
        log.clear_button->click();
        EXPECT_EQ(seen.title, "Clear application logs");
        EXPECT_EQ(seen.text, "Do you really want to clear the application logs?");
        EXPECT_EQ(seen.default_text, "");
        EXPECT_EQ(app_text(log).isEmpty(), r.cleared);
        EXPECT_EQ(log.tabs_by_name().value(app_name()).view->toPlainText().isEmpty(), r.cleared);
    }
    log.open_log_window();
    log.flush_captured();
    // The waiting line must now be the very first text, so nothing cleared has come back in front
    // of it.
    EXPECT_TRUE(app_text(log).startsWith("captured but not yet shown\n")) << app_text(log).toStdString();
}

TEST(application_log, filter_keeps_matching_lines_in_any_case)
{
    application_log log;
    log.open_log_window();
    QString text;
    // Sixty lines that do not match make the unfiltered text taller than the view, which the
    // scroll checks at the end need.
    for (int i = 0; i < 60; ++i)
        text += QString("info line %1\n").arg(i);
    text += "Warning: disk\n\nWARN twice\nwarnings end\n";
    log.add_data(app_name(), text);
    QTextEdit* view = log.tabs_by_name().value(app_name()).view;

    log.filter_line->setText("warn");
    // "warn" matches anywhere in a line; the empty line goes too, while the newline after the last
    // match stays.
    EXPECT_EQ(view->toPlainText(), "Warning: disk\nWARN twice\nwarnings end\n");
    // The filter also applies to text that arrives later: "more info" is hidden but still stored,
    // as clearing the filter shows.
    log.add_data(app_name(), "more info\nlast warn\n");
    EXPECT_EQ(view->toPlainText(), "Warning: disk\nWARN twice\nwarnings end\nlast warn\n");

    // Starts at the top, so that ending at the maximum proves that clearing the filter scrolled
    // down.
    view->verticalScrollBar()->setValue(0);
    log.filter_line->clear();
    EXPECT_EQ(view->toPlainText(), text + "more info\nlast warn\n");
    // Lets pending layout work finish, so that the scroll range belongs to the full text.
    QCoreApplication::processEvents();
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

TEST(application_log, markup_in_a_line_is_shown_as_written)
{
    application_log log;
    // add_data fills the view at once even though this window was never opened; only captured text
    // waits for the window.
    log.add_data(app_name(), "<b>not bold</b>");
    EXPECT_EQ(log.tabs_by_name().value(app_name()).view->toPlainText(), "<b>not bold</b>");
}

TEST(application_log, new_text_does_not_scroll_while_the_view_has_focus)
{
    application_log log;
    log.open_log_window();
    // A widget gets keyboard focus only in the active window; where the platform grants none, the
    // test is skipped.
    QApplication::setActiveWindow(log.window);
    QTextEdit* view = log.tabs_by_name().value(app_name()).view;
    view->setFocus();
    if (!zo_test::wait_until([&] { return view->hasFocus(); }, 1000))
        GTEST_SKIP() << "no keyboard focus on this platform";
    for (int i = 0; i < 80; ++i)
        log.add_data(app_name(), QString("line %1").arg(i));
    view->verticalScrollBar()->setValue(0);
    log.add_data(app_name(), "one more");
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    log.filter_line->setText("line"); // a refresh scrolls down even with focus
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

TEST(application_log, commands_match_the_longest_prefix_case_blind)
{
    application_log log;
    QString ran, args;
    // A log that is not installed has no commands, so this "help" is the first one registered.
    log.register_command("help", [&](const QString& a) { ran = "help"; args = a; });
    log.register_command("HelpMe", [&](const QString& a) { ran = "helpme"; args = a; });
    log.register_command("HELP", [&](const QString&) { ran = "second help"; }); // first one stays

    struct row { const char* line; const char* ran; const char* args; const char* left; };
    // Both names fit "HelpMe Now" and the longer wins, leaving " Now" as arguments with its blank
    // and its case. "helpm" is too short for "helpme", so "help" runs with "m". "hel" fits no
    // name, and the line stays in the field.
    const row rows[] = {
        {"HELP", "help", "", ""},
        {"help foo", "help", " foo", ""},
        {"helpx", "help", "x", ""},
        {"HelpMe Now", "helpme", " Now", ""},
        {"helpm", "help", "m", ""},
        {"hel", "", "", "hel"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        // Without the reset, the row that runs nothing would still hold the values of the row
        // before.
        ran.clear();
        args.clear();
        log.filter_line->setText(r.line);
        log.run_command();
        EXPECT_EQ(ran, r.ran);
        EXPECT_EQ(args, r.args);
        EXPECT_EQ(log.filter_line->text(), r.left);
    }
}

TEST(application_log, tab_bar_shows_only_with_a_second_tab_and_window_never_quits)
{
    application_log log;
    // Needed for the first check to mean anything: in a hidden window the tab bar would count as
    // not visible in any case.
    log.open_log_window();
    EXPECT_FALSE(log.tabs->tabBar()->isVisible());
    log.add_data("second", "text");
    EXPECT_TRUE(log.tabs->tabBar()->isVisible());
    // Qt leaves windows without this attribute out when it looks for the last open window, so an
    // open log does not keep the program running.
    EXPECT_FALSE(log.window->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(log.window->windowTitle(), "Application Log");
}

TEST(application_log, network_report_lines)
{
    application_log log;
    const QString report = log.network_report();
    // Interfaces differ between machines, so only the form of a line is checked: a header, a tab
    // with flags joined by "|" (or with none), or a tab with an address and its prefix length. The
    // "%" allows IPv6 scope names such as fe80::1%eth0.
    const QRegularExpression line_re("^(Interface: .+ \\(.*\\) HW: .*|\\t((IsUp|IsRunning|CanBroadcast|IsLoopBack|"
                                     "IsPointToPoint|CanMulticast)(\\|(IsUp|IsRunning|CanBroadcast|IsLoopBack|"
                                     "IsPointToPoint|CanMulticast))*)?|\\tAddress: [0-9a-fA-F:.%a-z]+/\\d+)$");
    for (const QString& line : report.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line_re.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(report.isEmpty() || report.endsWith('\n'));
    // The blank after "lo" keeps names like "lo0" out. Where this interface exists its address is
    // known, so real values can be compared.
    if (report.contains("Interface: lo ")) {
        EXPECT_TRUE(report.contains(QRegularExpression("Interface: lo \\(lo\\) HW: [0-9A-F:]*\\n\\tIsUp\\|IsRunning\\|"
                                                       "IsLoopBack[^\\n]*\\n\\tAddress: 127\\.0\\.0\\.1/8\\n")))
            << report.toStdString();
    }
}

TEST(application_log, each_network_button_press_opens_a_modal_report_window)
{
    application_log log;
    log.network_button->click();
    // Works only if the first click returned with its window still open. click() is a direct call,
    // so the modal window does not block it as it would a mouse press.
    log.network_button->click();
    QList<QTextEdit*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<QTextEdit*>(w); view && view->isVisible())
            windows << view;
    }
    ASSERT_EQ(windows.size(), 2);
    for (QTextEdit* view : windows) {
        EXPECT_EQ(view->windowTitle(), "Network report");
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_EQ(view->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(view->lineWrapMode(), QTextEdit::NoWrap);
        EXPECT_EQ(view->toPlainText(), log.network_report());
        EXPECT_TRUE(view->testAttribute(Qt::WA_DeleteOnClose));
        // The window deletes itself on closing, so the test must not delete it.
        view->close();
    }
}

TEST(application_log, system_report_layout)
{
    application_log log;
    // The program's text comes first without a heading; the other tabs follow by name, alpha
    // before zeta although it was added later.
    log.add_data(app_name(), "app text");
    log.add_data("zeta", "zeta text");
    log.add_data("alpha", "alpha text");
    const QString report = log.system_report();
    const QString separator(80, '-');

    const QStringList head = report.split('\n').mid(0, 4);
    ASSERT_EQ(head.size(), 4);
    EXPECT_EQ(head[0], "Application: Sarnel Zoze Dazaruvor (1.0.0)");
    EXPECT_EQ(head[1], "Installed at: " + QCoreApplication::applicationDirPath());
    EXPECT_TRUE(head[2].startsWith("Date: ")) << head[2].toStdString();
    EXPECT_EQ(head[3], separator);
    // The extra one skips the newline after the fourth line, which join() does not add at the end.
    const QString rest = report.mid(head.join('\n').size() + 1);
    EXPECT_EQ(rest, log.network_report() + separator + "\n\napp text\n\n" + separator + "\nApplication: alpha\nalpha text"
                        "\n\n" + separator + "\nApplication: zeta\nzeta text");

    // Without any text the report stops after the separator and two newlines.
    application_log only_app;
    EXPECT_TRUE(only_app.system_report().endsWith(separator + "\n\n"));
}

// A file that accepts only part of what it is given, as on a full disk.
class short_file : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    // Reports half as accepted, rounded down: of 101 bytes, 50. The count expected in the warning
    // fits a report passed on in a single write.
    qint64 writeData(const char* data, qint64 len) override { return QSaveFile::writeData(data, len / 2); }
};

// Gives each test a new log and a desktop folder looked up through the private home. Removing
// user-dirs.dirs afterwards undoes a redirected desktop, which would otherwise carry over to later
// tests; it does no harm if the file does not exist.
class save_log : public ::testing::Test {
protected:
    void TearDown() override { QFile::remove(user_dirs()); }

    static QString user_dirs() { return zo_test::private_home() + "/.config/user-dirs.dirs"; }
    static QString desktop() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

    static QStringList logs_on_desktop() { return QDir(desktop()).entryList({"*.log"}, QDir::Files); }

    application_log log;
};

TEST_F(save_log, writes_the_report_to_the_desktop_and_says_so)
{
    QDir(desktop()).removeRecursively(); // a missing desktop folder is made
    log.add_data(app_name(), "saved text");
    zo_test::box_facts seen;
    zo_test::click_on_next_box(QMessageBox::Ok, &seen);
    log.save_button->click();

    const QStringList files = logs_on_desktop();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Sarnel Zoze Dazaruvor Log \\d+\\.log$").match(files[0]).hasMatch())
        << files[0].toStdString();
    const QString path = desktop() + "/" + files[0];
    EXPECT_EQ(seen.title, "Application logs saved");
    EXPECT_EQ(seen.text, "The application logs were saved to\n" + path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("Application: Sarnel Zoze Dazaruvor (1.0.0)\n"));
    EXPECT_TRUE(bytes.endsWith("\n\nsaved text"));
    QFile::remove(path);
}

TEST_F(save_log, a_desktop_that_cannot_be_made_gives_the_first_warning_and_no_success_box)
{
    // A plain file stands where a folder is needed, so creating blocker/Desktop fails whatever
    // permissions the user has.
    const QString blocker = zo_test::private_home() + "/blocker";
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(zo_test::private_home() + "/.config");
    {
        // The inner scope closes the file, so its content is on disk before desktop() reads it.
        QFile dirs(user_dirs());
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(("XDG_DESKTOP_DIR=\"" + blocker + "/Desktop\"\n").toUtf8());
    }
    // If the redirect were not picked up, the save below would go to the usual desktop and
    // succeed.
    ASSERT_EQ(desktop(), blocker + "/Desktop");

    int boxes = 0;
    zo_test::box_facts seen;
    const auto close_box = [&](QMessageBox* box) {
        ++boxes;
        box->button(QMessageBox::Ok)->click();
    };
    zo_test::on_next_box(close_box, &seen);
    EXPECT_EQ(log.save_log(), "");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(seen.title, "Failed to save application logs");
    // The path is escaped because characters such as dots have a meaning of their own in the
    // pattern.
    EXPECT_TRUE(QRegularExpression("^Can't save the application logs to\n" + QRegularExpression::escape(blocker) +
                                   "/Desktop/Sarnel Zoze Dazaruvor Log \\d+\\.log\n\nYou might not have write "
                                   "permission or the disk might be full\\.$")
                    .match(seen.text)
                    .hasMatch())
        << seen.text.toStdString();

    // Through the button: the warning, and no "saved" box after it.
    zo_test::on_next_box(close_box);
    log.save_button->click();
    EXPECT_EQ(boxes, 2);
    zo_test::on_next_box(close_box, nullptr, 300);
    // The condition is never true, so this waits the full 400, longer than the 300 given to the
    // watcher, and a late box would still be counted.
    zo_test::wait_until([] { return false; }, 400);
    EXPECT_EQ(boxes, 2);
    QFile::remove(blocker);
}

TEST_F(save_log, a_short_write_is_a_failure_and_leaves_no_file)
{
    QDir().mkpath(desktop());
    // Logs left by an earlier run would make the check for an empty folder fail.
    for (const QString& f : logs_on_desktop())
        QFile::remove(desktop() + "/" + f);
    log.set_file_factory([](const QString& path) { return std::make_unique<short_file>(path); });
    // The warning counts bytes, so the length is taken from the UTF-8 form and not from the number
    // of characters.
    const QByteArray report = log.system_report().toUtf8();

    zo_test::box_facts seen;
    zo_test::click_on_next_box(QMessageBox::Ok, &seen);
    EXPECT_EQ(log.save_log(), "");
    EXPECT_EQ(seen.title, "Failed to save application logs");
    EXPECT_TRUE(seen.text.startsWith("Failed to write the complete application logs to\n" + desktop() + "/"));
    EXPECT_TRUE(seen.text.endsWith(QString("\n\nCould only write %1/%2 bytes. The disk might be full.")
                                       .arg(report.size() / 2)
                                       .arg(report.size())))
        << seen.text.toStdString();
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed save must
    // not produce the final name.
    EXPECT_TRUE(logs_on_desktop().isEmpty());
    EXPECT_TRUE(QDir(desktop()).entryList(QDir::Files | QDir::Hidden).isEmpty()); // no temporary left
}

} // namespace
