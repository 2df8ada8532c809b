// The bridge against the stand-in script: command bytes, framing of real pipe output, and
// every way a command can go wrong (no answer, a dead process, text that would add arguments).

#include "zo/exif/exiftool.h"
#include "zo/exif/exiftool_worker.h"

#include "exif_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using zo_exif_test::bridge_session;
using zo_exif_test::fake_exiftool;
using zo_exif_test::message_capture;
using zo_exif_test::without_seal;

// The lines of the last command in the stand-in's log: between the last two "-execute" lines.
QStringList last_command(const QStringList& log)
{
    int end = log.size();
    while (end > 0 && !log[end - 1].startsWith(QLatin1String("-execute")))
        --end;
    int start = end - 1;
    while (start > 0 && !log[start - 1].startsWith(QLatin1String("-execute")))
        --start;
    QStringList lines = log.mid(qMax(0, start), end - 1 - qMax(0, start));
    lines.removeAll(QStringLiteral("#started"));
    return without_seal(lines);
}

struct parse_row {
    const char* name;
    QByteArray reply;
    exif_tag_map want;
};

TEST(exiftool_parse_reply, lines_become_keys_and_values)
{
    const parse_row rows[] = {
        {"windows line end", "-Make=Canon\r\n", {{"Make", "Canon"}}},
        {"empty value", "-Comment=\n", {{"Comment", ""}}},
        {"value with equals signs", "-Note=a=b=c\n", {{"Note", "a=b=c"}}},
        {"blank and odd lines", "\n\nhello\n-A=1\n   \n", {{"A", "1"}}},
        {"later line wins", "-A=1\n-A=2\n", {{"A", "2"}}},
        {"NUL ends the text", QByteArray("-A=1\n-B=2\0-C=3\n", 15), {{"A", "1"}, {"B", "2"}}},
        {"blanks around the key go, the value keeps its own", "- Key  =  v w  \r\n", {{"Key", "  v w  "}}},
        {"only one CR goes", "-A=x\r\r\n", {{"A", "x\r"}}},
        {"group prefix", "-IFD0:Artist=Ann\n", {{"IFD0:Artist", "Ann"}}},
        {"utf-8 value", "-Artist=J\xc3\xb6rg\n", {{"Artist", QString::fromUtf8("J\xc3\xb6rg")}}},
        {"null reply", QByteArray(), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(zo::exiftool::parse_reply(row.reply), row.want);
    }
}

TEST(exiftool_bridge, commands_reach_exiftool_line_by_line)
{
    bridge_session session(fake_exiftool());
    const QString file = QDir(session.folder()).filePath(QStringLiteral("a b.jpg"));

    struct command_row {
        const char* name;
        std::function<void()> call;
        QStringList lines;
    };
    const command_row rows[] = {
        {"read", [&] { (void)zo::exiftool::read_tags(file, false, false); }, {file, ""}},
        {"read with groups", [&] { (void)zo::exiftool::read_tags(file, true, false); }, {"-G1", file, ""}},
        {"read selected", [&] { (void)zo::exiftool::read_selected_tags(file, {"Make", "IFD0:Model"}); },
         {"-Make", "-IFD0:Model", file, ""}},
        // ExifTool drops one blank after "=", so each value goes out behind one.
        {"write sorts keys", [&] { (void)zo::exiftool::write_tags(file, {{"make", "2"}, {"Orientation#", "1"}, {"Artist", " x=y "}}); },
         {"", file, "-overwrite_original_in_place", "-m", "-Artist=  x=y ", "-Orientation#= 1", "-make= 2", ""}},
        {"write nothing", [&] { (void)zo::exiftool::write_tags(file, {}); },
         {"", file, "-overwrite_original_in_place", "-m", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.call();
        EXPECT_EQ(last_command(session.fake_log()), row.lines);
    }
}

TEST(exiftool_bridge, paths_go_out_absolute)
{
    bridge_session session(fake_exiftool());
    for (const QString& relative : {QStringLiteral("photo.jpg"), QStringLiteral("-overwrite_original"),
                                   QStringLiteral("#comment.jpg"), QStringLiteral(" blank.jpg")}) {
        SCOPED_TRACE(relative.toStdString());
        (void)zo::exiftool::read_tags(relative, false, false);
        EXPECT_EQ(last_command(session.fake_log()), QStringList({QDir::current().absoluteFilePath(relative), ""}));
    }
}

TEST(exiftool_bridge, command_numbers_count_up_and_frame_each_reply)
{
    bridge_session session(fake_exiftool());
    zo::exiftool_worker_init();
    const zo::exif_response_ptr first = zo::exiftool::start_task("-ver\n");
    const zo::exif_response_ptr second = zo::exiftool::start_task("a\nb\n");
    EXPECT_EQ(second->id, first->id + 1);
    ASSERT_TRUE(second->wait(10000));
    ASSERT_TRUE(first->wait(10000));
    EXPECT_EQ(first->data, "-Id=" + QByteArray::number(first->id) + "\n-Args=2\n");
    EXPECT_EQ(second->data, "-Id=" + QByteArray::number(second->id) + "\n-Args=3\n");
    const QStringList log = session.fake_log();
    EXPECT_TRUE(log.contains("-execute" + QString::number(first->id)));
    EXPECT_TRUE(log.contains("-execute" + QString::number(second->id)));
}

TEST(exiftool_bridge, reply_in_pieces_completes_once_and_whole)
{
    std::atomic<int> ready_count{0};      // outlive the session: the handle may emit until it ends
    std::atomic<int> finished_count{0};
    bridge_session session(fake_exiftool(), "chunked");
    zo::exiftool_worker_init();
    const zo::exif_response_ptr response = zo::exiftool::start_task("x.jpg\n");
    QObject::connect(response.get(), &zo::exif_response::ready, [&] { ++ready_count; });
    QObject::connect(response.get(), &zo::exif_response::finished, [&] { ++finished_count; });
    ASSERT_TRUE(response->wait(10000));
    const QString trap = QStringLiteral("a {ready%1}").arg(response->id);
    EXPECT_EQ(zo::exiftool::parse_reply(response->data),
              (exif_tag_map{{"Make", "Fake"}, {"Comment", trap}, {"Model", "Z"}}));

    // The next command is framed just as well: nothing of the last one was left behind.
    EXPECT_EQ(zo::exiftool::read_tags(QStringLiteral("/y.jpg"), false, false).size(), 3u);
    // Counted only now: wait() returns once the reply is in, while the I/O thread may still be
    // emitting; by the next reply it has long finished with this handle.
    EXPECT_EQ(ready_count.load(), 1);
    EXPECT_EQ(finished_count.load(), 1);
}

TEST(exiftool_bridge, warnings_behind_the_reply_are_logged_whole_before_the_command_returns)
{
    // The stand-in prints each warning well after its ready line, in two pieces: a command that
    // returned on its reply alone would leave its warning to the next command's log, or to none.
    bridge_session session(fake_exiftool(), "late_stderr");
    zo::exiftool_worker_init();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        message_capture capture;
        const zo::exif_response_ptr response = zo::exiftool::start_task("/a.jpg\n");
        ASSERT_TRUE(response->wait(30000));
        const QStringList warnings = capture.messages().filter(QString("exiftool: Warning:"));
        EXPECT_EQ(warnings, QStringList({QString("Warning: exiftool: Warning: late for %1").arg(response->id)}));
    }
}

TEST(exiftool_bridge, time_out_gives_empty_results_and_the_queue_moves_on)
{
    bridge_session session(fake_exiftool(), "silent", 300);
    EXPECT_TRUE(zo::exiftool::read_tags(QStringLiteral("/a.jpg"), false, false).empty());
    EXPECT_FALSE(zo::exiftool::write_tags(QStringLiteral("/a.jpg"), {{"Artist", "x"}}));

    // The stuck process is stopped when a caller gives up on it; the next command gets a new
    // one, which answers (given time enough on a loaded machine).
    bridge_session::set_fake_mode("echo");
    zo::exiftool::set_reply_timeout_ms(30000);
    const exif_tag_map tags = zo::exiftool::read_tags(QStringLiteral("/c.jpg"), false, false);
    EXPECT_EQ(tags.count("Id"), 1u);
}

TEST(exiftool_bridge, wait_without_time_reports_the_time_out)
{
    QStringList seen;   // outlives the session: stopping the bridge fails the handle
    bridge_session session(fake_exiftool(), "silent");
    zo::exiftool_worker_init();
    const zo::exif_response_ptr response = zo::exiftool::start_task("/b.jpg\n");
    QObject::connect(response.get(), &zo::exif_response::error,
                     [&](zo::exif_error code) { seen << QStringLiteral("error %1").arg(static_cast<int>(code)); });
    QObject::connect(response.get(), &zo::exif_response::finished, [&] { seen << "finished"; });
    EXPECT_FALSE(response->wait(0));
    EXPECT_EQ(seen, QStringList({"error 0", "finished"}));
    EXPECT_FALSE(response->is_aborted.load());   // a time-out alone does not abandon the command
}

TEST(exiftool_bridge, process_killed_in_flight_fails_the_command_at_once)
{
    bridge_session session(fake_exiftool(), "silent");
    zo::exiftool_worker_init();
    const zo::exif_response_ptr response = zo::exiftool::start_task("/a.jpg\n");
    bridge_session::set_fake_mode("echo");
    ASSERT_GT(zo_exif_test::kill_only_child(), 0);
    EXPECT_FALSE(response->wait(30000));
    EXPECT_TRUE(response->is_failed.load());   // failed, not timed out

    const exif_tag_map tags = zo::exiftool::read_tags(QStringLiteral("/b.jpg"), false, false);
    EXPECT_EQ(tags.count("Id"), 1u);
}

TEST(exiftool_bridge, a_process_that_keeps_dying_is_restarted_a_bounded_number_of_times)
{
    bridge_session session(fake_exiftool(), "die");
    zo::exiftool_worker_init();
    for (int i = 0; i < zo::exiftool_worker::max_restarts + 3; ++i) {
        SCOPED_TRACE(i);
        const zo::exif_response_ptr response = zo::exiftool::start_task("/a.jpg\n");
        EXPECT_FALSE(response->wait(30000));
        EXPECT_TRUE(response->is_failed.load());
    }
    EXPECT_EQ(session.fake_log().count(QStringLiteral("#started")), 1 + zo::exiftool_worker::max_restarts);
}

// Running out of memory is the file's doing: each such command fails with its own code, and a row
// of such files does not use up the restarts that a broken ExifTool gets.
TEST(exiftool_bridge, a_process_that_runs_out_of_memory_is_restarted_for_every_command)
{
    bridge_session session(fake_exiftool(), "out_of_memory");
    zo::exiftool_worker_init();
    const int files = zo::exiftool_worker::max_restarts + 2;
    for (int i = 0; i < files; ++i) {
        SCOPED_TRACE(i);
        const zo::exif_response_ptr response = zo::exiftool::start_task(QByteArray("/heavy") + QByteArray::number(i) + "\n");
        EXPECT_FALSE(response->wait(30000));
        EXPECT_TRUE(response->is_out_of_memory.load());
    }
    bridge_session::set_fake_mode("echo");
    EXPECT_EQ(zo::exiftool::read_tags(QStringLiteral("/plain.jpg"), false, false).count("Id"), 1u);
    EXPECT_EQ(session.fake_log().count(QStringLiteral("#started")), 1 + files);
}

// Running out of memory belongs to the command it happened in. A command whose heap came near the
// cap and that completed marks nothing: when the same process later ends for another reason, with
// the heap freed or still held, that command fails as an ended process and its file stays
// readable. A heap that grows near the cap in the command that dies is still running out.
TEST(exiftool_bridge, running_out_of_memory_is_told_of_the_command_it_happened_in)
{
    struct row {
        const char* mode;
        bool first_read;         // the first file's tags come back
        bool second_exhausting;  // the second read counts as running out of memory
    };
    const row rows[] = {
        {"heavy_then_die", true, false},
        {"heavy_kept_then_die", true, false},
        {"grow_and_die", false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode);
        bridge_session session(fake_exiftool(), r.mode);
        const QString first = zo_exif_test::make_jpeg(session.folder(), QStringLiteral("first.jpg"));
        const QString second = zo_exif_test::make_jpeg(session.folder(), QStringLiteral("second.jpg"));
        const QString exhausting = QStringLiteral("exiftool ran out of memory on '%1'");
        message_capture capture;

        EXPECT_EQ(zo::exiftool::read_tags(first, false, false).count("Id"), r.first_read ? 1u : 0u);
        EXPECT_TRUE(zo::exiftool::read_tags(second, false, false).empty());
        EXPECT_EQ(capture.count_containing(exhausting.arg(first)), r.first_read ? 0 : 1);
        EXPECT_EQ(capture.count_containing(exhausting.arg(second)), r.second_exhausting ? 1 : 0);
        EXPECT_EQ(capture.count_containing(QStringLiteral("ended while command")), r.second_exhausting ? 0 : 1);

        // Only a file that exhausted ExifTool is kept from it.
        bridge_session::set_fake_mode("echo");
        EXPECT_EQ(zo::exiftool::read_tags(second, false, false).count("Id"), r.second_exhausting ? 0u : 1u);
    }
}

TEST(exiftool_bridge, text_with_line_breaks_or_nul_is_never_sent)
{
    bridge_session session(fake_exiftool());
    const QString file = QDir(session.folder()).filePath(QStringLiteral("a.jpg"));
    const QString evil = file + QStringLiteral("\n-Artist=evil\n-overwrite_original");

    struct refusal_row {
        const char* name;
        std::function<bool()> refused;
    };
    const refusal_row rows[] = {
        {"read, LF in path", [&] { return zo::exiftool::read_tags(evil, false, false).empty(); }},
        {"read, CR in path", [&] { return zo::exiftool::read_tags(file + "\r-x", false, false).empty(); }},
        {"read, NUL in path", [&] { return zo::exiftool::read_tags(file + QChar(0) + "x", false, false).empty(); }},
        {"read selected, LF in name", [&] { return zo::exiftool::read_selected_tags(file, {"Make", "A\n-B"}).empty(); }},
        {"write, LF in path", [&] { return !zo::exiftool::write_tags(evil, {{"A", "1"}}); }},
        {"write, LF in key", [&] { return !zo::exiftool::write_tags(file, {{"A\n-B", "1"}}); }},
        {"write, CR in value", [&] { return !zo::exiftool::write_tags(file, {{"A", "1\r-B=2"}}); }},
        {"write, NUL in value", [&] { return !zo::exiftool::write_tags(file, {{"A", QString("1") + QChar(0)}}); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        message_capture capture;
        EXPECT_TRUE(row.refused());
        EXPECT_EQ(capture.count_containing(QStringLiteral("holds a line break or NUL character")), 1);
    }
    EXPECT_TRUE(session.fake_log().isEmpty());   // nothing reached the process, not even a start
}

TEST(exiftool_bridge, handles_are_freed_once_both_sides_are_done)
{
    bridge_session session(fake_exiftool());
    zo::exiftool_worker_init();
    zo::exif_response_ptr response = zo::exiftool::start_task("/a.jpg\n");
    ASSERT_TRUE(response->wait(10000));
    const std::weak_ptr<zo::exif_response> watch = response;
    response.reset();
    QElapsedTimer clock;
    clock.start();
    while (!watch.expired() && clock.elapsed() < 5000)
        QThread::msleep(1);
    EXPECT_TRUE(watch.expired());
}

TEST(exiftool_bridge, shutdown_stops_the_process_and_a_later_call_starts_a_new_one)
{
    bridge_session session(fake_exiftool());
    EXPECT_EQ(zo::exiftool::read_tags(QStringLiteral("/a.jpg"), false, false).count("Id"), 1u);
    ASSERT_EQ(zo_exif_test::child_processes().size(), 1u);
    {
        message_capture capture;
        // What the application emits on its way out.
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        EXPECT_EQ(capture.count_containing(QStringLiteral("Process finished on iteration 0")), 1);
        // Once from the slot, and once more as the worker is destroyed, with nothing left to stop.
        EXPECT_EQ(capture.count_containing(QStringLiteral("Did 0 iterations, state: 0")), 2);
        EXPECT_EQ(capture.count_containing(QStringLiteral("static void zo::exiftool::shutdown(): Worker shutdown: Ok")), 1);
    }
    EXPECT_TRUE(zo_exif_test::child_processes().empty());

    EXPECT_EQ(zo::exiftool::read_tags(QStringLiteral("/b.jpg"), false, false).count("Id"), 1u);
    EXPECT_EQ(session.fake_log().count(QStringLiteral("#started")), 2);
}

TEST(exiftool_bridge, a_second_init_starts_nothing)
{
    bridge_session session(fake_exiftool());
    zo::exiftool_worker_init();
    zo::exiftool_worker_init();
    EXPECT_EQ(zo_exif_test::child_processes().size(), 1u);
}

TEST(exiftool_bridge, missing_program_fails_every_command_without_waiting)
{
    bridge_session session(QStringLiteral("/nonexistent/exiftool"));
    message_capture capture;
    zo::exiftool_worker_init();
    EXPECT_EQ(capture.count_containing(QStringLiteral("exiftool: Executable '/nonexistent/exiftool' does not exist...")), 1);
    EXPECT_EQ(capture.count_containing(QStringLiteral("bool zo::exiftool_worker::start(): Could not start exiftool")), 1);
    EXPECT_EQ(capture.count_containing(QStringLiteral("void zo::exiftool_worker_init(): Worker started: Failed")), 1);

    const zo::exif_response_ptr response = zo::exiftool::start_task("/a.jpg\n");
    EXPECT_FALSE(response->wait(30000));
    EXPECT_TRUE(response->is_failed.load());
    EXPECT_TRUE(zo::exiftool::read_tags(QStringLiteral("/a.jpg"), false, false).empty());
}

} // namespace
