// The remote commands, driven as a driving program would: raw frames written to a plain socket
// connected to the window's own server, the bytes that come back compared whole.

#include "mainwindow.h"

#include "support/file_size_limit.h"
#include "support/frame_dialogs.h"
#include "support/image_load_fixtures.h"
#include "support/ipc_test_support.h"
#include "support/message_capture.h"
#include "support/raw_dng_fixture.h"
#include "support/size_bomb_fixtures.h"

#include "zo/io/raw_decoder.h"
#include "zo/ipc/ipc_v2_response.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/spinbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

using ipc_test::qt_command_frame;
using ipc_test::qt_reply_frame;

const QString do_action = QStringLiteral("void MainWindow::ipc_do_action(const QVariantMap&)");
const QString load_files = QStringLiteral("void MainWindow::ipc_load_files(const QVariantMap&)");
const QString set_path_called = QStringLiteral("Debug: void MainWindow::ipc_set_path(const QVariantMap&) called");

// A window serving the remote commands on a free port, and a peer socket connected to it.
class remote : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<MainWindow>();
        // The program registers these three when started with "--enable-remote".
        window->ipc_server.register_void_command("DoAction", [this](QVariantMap a) { window->ipc_do_action(a); });
        window->ipc_server.register_void_command("SetPath", [this](QVariantMap a) { window->ipc_set_path(a); });
        window->ipc_server.register_void_command("LoadFiles", [this](QVariantMap a) { window->ipc_load_files(a); });
        const QString endpoint = ipc_test::listen_anywhere(window->ipc_server);
        ASSERT_FALSE(endpoint.isEmpty());
        port = zo::ipc_v2::port_from_endpoint(endpoint);
        peer.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(peer.waitForConnected(5000));
        ASSERT_TRUE(ipc_test::wait_until([this] { return window->ipc_server.is_connected(); }));
    }

    // Writes one command frame; its id.
    int send(const QString& command, const QVariantMap& args)
    {
        const int id = next_id++;
        peer.write(qt_command_frame(id, command, args));
        peer.flush();
        return id;
    }

    // The next `count` bytes from the window (fewer on time-out).
    QByteArray receive(int count) { return ipc_test::read_exactly(peer, count); }

    // Sends a command and waits for its reply, which must carry an invalid value.
    void run(const QString& command, const QVariantMap& args)
    {
        const int id = send(command, args);
        const QByteArray want = qt_reply_frame(id, QVariant());
        EXPECT_EQ(receive(want.size()).toHex(' '), want.toHex(' ')) << command.toStdString();
    }

    // Whatever else arrives within a short while.
    QByteArray rest()
    {
        ipc_test::spin(100);
        return peer.readAll();
    }

    QString write_scan(const QString& name)
    {
        QImage scan(48, 32, QImage::Format_RGB32);
        for (int y = 0; y < scan.height(); ++y)
            for (int x = 0; x < scan.width(); ++x)
                scan.setPixel(x, y, qRgb(140 + x * 2, 70 + y * 3, 40 + (x ^ y) % 30));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(scan.save(path));
        return path;
    }

    void set_export_location(const QString& path)
    {
        run("SetPath", {{"Name", "ExportLocation"}, {"Value", path}});
    }

    static QByteArray action_done(int id)
    {
        return qt_command_frame(id, QStringLiteral("ActionDone"), QVariantMap{{"Name", "Export"}});
    }

    // Runs act once, from a timer, while a job on the scan runs; the tick stops with the object.
    struct during_job {
        during_job(MainWindow& w, std::function<void()> act)
        {
            QObject::connect(&tick, &QTimer::timeout, [this, &w, act] {
                if (!done && w.image_job_running()) {
                    done = true;
                    act();
                }
            });
            tick.start(0);
        }
        QTimer tick;
        bool done = false;
    };

    // A valid TIFF whose checks before the decode last a few milliseconds (its 65,536 strips).
    QString write_slow_tiff(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(zo_test::write_bytes(path, zo_test::tiff_of_many_lzw_strips()));
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    QTcpSocket peer;
    quint16 port = 0;
    int next_id = 1;
};

// Each row: one command, the lines the window must log (each whole), and what must hold after.
TEST_F(remote, commands_and_their_failures)
{
    const QString scan = write_scan("scan.png");
    const QString second = write_scan("second.png");
    const QString fifo = dir.filePath("fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct row {
        const char* name;
        QString command;
        QVariantMap args;
        QStringList lines;
        std::function<bool(MainWindow&)> holds;
    };
    const auto nothing_loaded = [](MainWindow& w) { return w.loaded_image().isEmpty(); };
    const auto scan_loaded = [scan](MainWindow& w) { return w.loaded_image() == scan; };
    const row rows[] = {
        {"an action in the wrong case", "DoAction", {{"Name", "export"}},
         {"Warning: " + do_action + ": Unknown action 'export' called"}, {}},
        {"an action without a name", "DoAction", {{"name", "Export"}},
         {"Warning: " + do_action + ": Invalid IPC message format. Does not contain \"Name\" key!"}, {}},
        {"minimise", "DoAction", {{"Name", "MinimizeWindow"}},
         {"Debug: " + do_action + ": 'MinimizeWindow' called"},
         [](MainWindow& w) { return w.windowState() == Qt::WindowMinimized; }},
        {"files as an empty list", "LoadFiles", {{"Files", QStringList()}},
         {"Info: " + load_files + ": Loading exterior images"}, nothing_loaded},
        {"files as a number", "LoadFiles", {{"Files", 5}},
         {"Warning: " + load_files + ": Can't load exterior images. Can't convert \"Files\" argument to "
                                     "QStringList. It's type name is 'int'"},
         nothing_loaded},
        {"no files at all", "LoadFiles", {{"Paths", scan}}, {}, nothing_loaded},
        // Opened by the decoder, a FIFO would hold the channel for ever.
        {"a FIFO", "LoadFiles", {{"Files", QStringList{fifo}}},
         {"Info: " + load_files + ": Loading exterior images",
          "Warning: " + load_files + ": Can't load \"" + fifo + "\": it is not an existing regular file"},
         nothing_loaded},
        {"files as one string", "LoadFiles", {{"Files", scan}},
         {"Info: " + load_files + ": Loading exterior images"}, scan_loaded},
        {"a list: only the first is loaded", "LoadFiles", {{"Files", QVariantList{second, scan}}},
         {"Info: " + load_files + ": Loading exterior images"},
         [second](MainWindow& w) { return w.loaded_image() == second; }},
        {"an unknown path name", "SetPath", {{"Name", "Exportlocation"}, {"Value", "/tmp/x.png"}},
         {set_path_called, "Warning: Unknown path name for SetPath IPC Call: \"Exportlocation\""},
         [](MainWindow& w) { return !w.export_location && !w.output_folder; }},
        {"a path without its value", "SetPath", {{"Name", "OutputFolder"}},
         {set_path_called, "Warning: Invalid IPC message format. Does not contain \"Name\" and \"Value\" keys!"},
         [](MainWindow& w) { return !w.output_folder; }},
        {"the output folder is only recorded", "SetPath", {{"Name", "OutputFolder"}, {"Value", "somewhere"}},
         {set_path_called, "Debug: IPC: Setting output folder"},
         [](MainWindow& w) { return w.output_folder == QString("somewhere"); }},
        {"restore", "DoAction", {{"Name", "RestoreWindow"}},
         {"Debug: " + do_action + ": 'RestoreWindow' called"},
         [](MainWindow& w) { return w.windowState() == Qt::WindowActive; }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo_test::message_capture log;
        run(r.command, r.args);
        // The handlers' lines, not those of the channel or of loading.
        QStringList own;
        for (const QString& line : log.messages())
            if (line.contains("MainWindow::ipc_") || line.contains("IPC"))
                own.append(line);
        EXPECT_EQ(own.join('\n').toStdString(), r.lines.join('\n').toStdString());
        if (r.holds) {
            EXPECT_TRUE(r.holds(*window));
        }
        // No action here ends in "ActionDone".
        EXPECT_TRUE(rest().isEmpty());
    }
}

TEST_F(remote, export_replies_first_holds_later_commands_and_then_sends_action_done)
{
    const QString scan = write_scan("scan.png");
    const QString out = dir.filePath("out.png");
    run("LoadFiles", {{"Files", QStringList{scan}}});
    set_export_location(out);
    ASSERT_EQ(window->export_location, out);

    // Sent together: the export's reply, its save, "ActionDone" (the window's first command),
    // and only then the command that came in behind it.
    const int first = next_id;
    next_id += 2;
    peer.write(qt_command_frame(first, "DoAction", QVariantMap{{"Name", "Export"}}) +
               qt_command_frame(first + 1, "DoAction", QVariantMap{{"Name", "MinimizeWindow"}}));
    const QByteArray want = qt_reply_frame(first, QVariant()) + action_done(1) + qt_reply_frame(first + 1, QVariant());
    EXPECT_EQ(receive(want.size()).toHex(' '), want.toHex(' '));
    EXPECT_TRUE(QImage(out).size() == QSize(48, 32));
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);

    // The second export is the window's second command; each response goes once answered.
    run("DoAction", {{"Name", "Export"}});
    EXPECT_EQ(receive(action_done(2).size()).toHex(' '), action_done(2).toHex(' '));
    EXPECT_EQ(window->ipc_server.findChildren<zo::ipc_v2_response*>().size(), 2);
    peer.write(qt_reply_frame(1, QVariant()) + qt_reply_frame(2, QVariant()));
    EXPECT_TRUE(ipc_test::wait_until(
        [this] { return window->ipc_server.findChildren<zo::ipc_v2_response*>().isEmpty(); }));
}

// Where a remote export may write: checked when the location is set, and again at the export.
TEST_F(remote, the_export_location_must_be_a_safe_image_file_name)
{
    const QString scan = write_scan("scan.png");
    run("LoadFiles", {{"Files", QStringList{scan}}});
    const QString other = write_scan("other.png");
    const QString link = dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(other, link));
    QDir(dir.path()).mkdir("sub");

    struct row {
        const char* name;
        QString path;
        const char* problem;   // nullptr: taken
    };
    const row rows[] = {
        {"relative", "out.png", "it is not an absolute path"},
        {"a name the save does not write", dir.filePath("out.txt"), "its suffix is not one of"},
        {"no suffix", dir.filePath("out"), "its suffix is not one of"},
        {"a missing folder", dir.filePath("missing/out.png"), "its folder does not exist"},
        {"a symbolic link", link, "it is a symbolic link"},
        {"the loaded scan", scan, "it is the loaded image itself"},
        {"the loaded scan by another road", dir.filePath("sub/../scan.png"), "it is the loaded image itself"},
        {"an existing image", other, nullptr},
        {"a new file in upper case", dir.filePath("sub/OUT.TIF"), nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        set_export_location(dir.filePath("sub/earlier.png"));
        ASSERT_TRUE(window->export_location);
        zo_test::message_capture log;
        set_export_location(r.path);
        if (r.problem) {
            // The earlier location goes as well: nothing may land where the driver no longer wants it.
            EXPECT_FALSE(window->export_location);
            EXPECT_EQ(log.count_containing("Not using \"" + r.path + "\" as the export location: " + r.problem), 1)
                << log.messages().join('\n').toStdString();
        } else {
            EXPECT_EQ(window->export_location, r.path);
        }
    }

    // Taken while another image was loaded, then loaded itself: the export writes nothing.
    set_export_location(other);
    QFile original(other);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    run("LoadFiles", {{"Files", QStringList{other}}});
    zo_test::message_capture log;
    run("DoAction", {{"Name", "Export"}});
    EXPECT_EQ(receive(action_done(1).size()).toHex(' '), action_done(1).toHex(' '));
    EXPECT_EQ(log.count_containing("Not exporting to \"" + other + "\": it is the loaded image itself"), 1);
    QFile after(other);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

// A disk that fills up, or a link put at the location after the export was checked: the export
// fails and leaves what was there, and the driver still hears that it is over.
TEST_F(remote, a_full_disk_or_a_late_link_fails_the_export_and_keeps_what_was_there)
{
    run("LoadFiles", {{"Files", QStringList{write_scan("scan.png")}}});
    const QString out = dir.filePath("out.tif");
    const QByteArray earlier = "the export before";
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    file.close();
    set_export_location(out);
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    zo_test::message_capture log;
    {
        zo_test::file_size_limit limit(1024);   // the TIFF is larger
        ASSERT_TRUE(limit.ok());
        run("DoAction", {{"Name", "Export"}});
        EXPECT_EQ(receive(action_done(1).size()).toHex(' '), action_done(1).toHex(' '));
    }
    EXPECT_EQ(log.count_containing("Could not save \"" + out + "\""), 1) << log.messages().join('\n').toStdString();
    QFile after(out);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), earlier);
    after.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    // The link comes while the image is developed, after the location was checked.
    ASSERT_TRUE(QFile::remove(out));
    const QString victim = write_scan("victim.png");
    QFile victim_file(victim);
    ASSERT_TRUE(victim_file.open(QIODevice::ReadOnly));
    const QByteArray victim_bytes = victim_file.readAll();
    victim_file.close();
    QTimer::singleShot(0, [&] { ASSERT_TRUE(QFile::link(victim, out)); });
    EXPECT_FALSE(window->export_to_location(out));
    EXPECT_EQ(QFileInfo(out).symLinkTarget(), victim);
    ASSERT_TRUE(victim_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim_file.readAll(), victim_bytes);
}

// After a load that failed, the window still shows the image before: an export to the location
// would write that one under the name meant for the new one.
TEST_F(remote, after_a_failed_load_exports_to_the_location_write_nothing_until_a_load_succeeds)
{
    const QString first = write_scan("first.png");
    const QString out = dir.filePath("out.png");
    run("LoadFiles", {{"Files", QStringList{first}}});
    set_export_location(out);

    struct row {
        const char* name;
        QString load;
        bool written;
        bool by_remote = true;   // false: taken in by the window's own road (menu, strip, keys)
    };
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    const row rows[] = {
        {"a missing file", dir.filePath("missing.png"), false},
        {"a file that is no image", broken.fileName(), false},
        {"an empty list loads nothing and keeps the hold", QString(), false},
        {"an image taken in by another road", first, true, false},
        {"a missing file again", dir.filePath("missing.png"), false},
        {"a later remote load that succeeds", first, true},
    };
    int done = 1;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(out);
        if (r.by_remote) {
            run("LoadFiles", {{"Files", r.load.isEmpty() ? QStringList() : QStringList{r.load}}});
        } else {
            ASSERT_TRUE(window->load_image(r.load));
        }
        zo_test::message_capture log;
        run("DoAction", {{"Name", "Export"}});
        EXPECT_EQ(receive(action_done(done).size()).toHex(' '), action_done(done).toHex(' '));
        ++done;
        EXPECT_EQ(QFile::exists(out), r.written);
        EXPECT_EQ(log.count_containing("Not exporting to \"" + out + "\": the last image \"LoadFiles\" named was not "
                                       "loaded"),
                  r.written ? 0 : 1);
    }
}

TEST_F(remote, a_cancelled_interactive_export_still_sends_action_done)
{
    run("LoadFiles", {{"Files", QStringList{write_scan("scan.png")}}});
    bool cancelled = false;
    zo_test::on_next_modal([&cancelled](QWidget* dialog) {
        cancelled = true;
        dialog->close();
    });
    run("DoAction", {{"Name", "Export"}});
    EXPECT_EQ(receive(action_done(1).size()).toHex(' '), action_done(1).toHex(' '));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"scan.png"});
}

} // namespace

namespace {

// While a load the user started runs its waits, commands that arrive meanwhile wait for it and
// then run in order: the "LoadFiles" sent during it is the image shown at the end, and the
// "Export" after it writes that image, not the one the user's load brought in.
TEST_F(remote, commands_during_a_load_wait_for_it_and_run_in_order)
{
    const QString strips = write_slow_tiff("strips.tif");
    const QString scan = write_scan("scan.png");
    const QString out = dir.filePath("out.png");
    set_export_location(out);
    const int load_id = next_id;
    const int export_id = next_id + 1;
    next_id += 2;
    const during_job send_both(*window, [&] {
        peer.write(qt_command_frame(load_id, "LoadFiles", QVariantMap{{"Files", QStringList{scan}}}) +
                   qt_command_frame(export_id, "DoAction", QVariantMap{{"Name", "Export"}}));
        peer.flush();
    });
    ASSERT_TRUE(window->load_image(strips, true));
    ASSERT_TRUE(send_both.done);
    EXPECT_EQ(QFileInfo(window->loaded_image()).fileName(), "strips.tif");

    const QByteArray want = qt_reply_frame(load_id, QVariant()) + qt_reply_frame(export_id, QVariant()) + action_done(1);
    EXPECT_EQ(receive(want.size()).toHex(' '), want.toHex(' '));
    EXPECT_EQ(QFileInfo(window->loaded_image()).fileName(), "scan.png");
    EXPECT_EQ(QImage(out).size(), QSize(48, 32));
}

// A load that passes the checks and fails a second into its decode (a camera raw whose decoder
// runs out of time) puts the angle back on the image it took it from; the "LoadFiles" that came
// during it then starts upright.
TEST_F(remote, a_failed_load_puts_back_only_its_own_angle)
{
    const QString scan = write_scan("scan.png");
    const QString other = write_scan("other.png");
    const QString raw = zo_test::write_raw_dng(dir.path(), QStringLiteral("scan.dng"));
    run("LoadFiles", {{"Files", QStringList{scan}}});
    window->spinbox_angle->setValue(5.0);

    const int id = next_id++;
    const during_job send_load(*window, [&] {
        peer.write(qt_command_frame(id, "LoadFiles", QVariantMap{{"Files", QStringList{other}}}));
        peer.flush();
    });
    zo::set_raw_decoder_fault_for_tests(QStringLiteral("loop"));
    zo::set_raw_decoder_time_limits_for_tests(0, 1000);
    {
        const zo_test::message_capture quiet;
        EXPECT_FALSE(window->load_image(raw, false));
    }
    zo::set_raw_decoder_fault_for_tests(QString());
    zo::set_raw_decoder_time_limits_for_tests(0, 0);
    ASSERT_TRUE(send_load.done);
    EXPECT_EQ(QFileInfo(window->loaded_image()).fileName(), "scan.png");
    EXPECT_EQ(window->spinbox_angle->value(), 5.0);

    EXPECT_EQ(receive(qt_reply_frame(id, QVariant()).size()).toHex(' '), qt_reply_frame(id, QVariant()).toHex(' '));
    EXPECT_EQ(QFileInfo(window->loaded_image()).fileName(), "other.png");
    EXPECT_EQ(window->spinbox_angle->value(), 0.0);
}

// A connection made while a command's load runs does not cut off the connection that sent it:
// the reply reaches its sender, and the new connection is taken afterwards.
TEST_F(remote, a_connection_made_during_a_load_waits_for_the_reply_of_the_one_before)
{
    const QString strips = write_slow_tiff("strips.tif");
    const QString scan = write_scan("scan.png");
    QTcpSocket second;
    const during_job connect_second(*window, [&] { second.connectToHost(QHostAddress::LocalHost, port); });
    const int id = send("LoadFiles", {{"Files", QStringList{strips}}});
    const QByteArray reply = qt_reply_frame(id, QVariant());
    EXPECT_EQ(receive(reply.size()).toHex(' '), reply.toHex(' '));
    ASSERT_TRUE(connect_second.done);
    EXPECT_EQ(QFileInfo(window->loaded_image()).fileName(), "strips.tif");

    ASSERT_TRUE(second.state() == QAbstractSocket::ConnectedState || second.waitForConnected(5000));
    second.write(qt_command_frame(1, "LoadFiles", QVariantMap{{"Files", QStringList{scan}}}));
    second.flush();
    EXPECT_EQ(ipc_test::read_exactly(second, qt_reply_frame(1, QVariant()).size()).toHex(' '),
              qt_reply_frame(1, QVariant()).toHex(' '));
    EXPECT_EQ(QFileInfo(window->loaded_image()).fileName(), "scan.png");
}

} // namespace
