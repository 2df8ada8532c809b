/*
 * Runs whole processes and judges them from outside, by how they end, what they print and what
 * they leave in the settings file. The driver binary takes an action from ZO_DRIVER and prints
 * "DRIVER key=value" facts that the tests look up by key, while the real program and a console
 * probe are matched by their log lines. Each run gets a temporary folder of its own as home, so
 * settings seeded before the start and read back after the end belong to that run. That order
 * matters: seed the file, run the process, wait for its end, then read its output and settings.
 */
#include "support/image_load_fixtures.h"
#include "support/process_runner.h"
#include "support/raw_dng_fixture.h"
#include "support/size_bomb_fixtures.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using zo_test::child_environment;
using zo_test::run_process;

// Stands for a clock stamp with milliseconds, such as 09:05:07.123. The patterns place it between
// a severity prefix and the message, so the form of the stamp is checked and its value is not.
const char* const time_re = "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d";

QString driver_value(const QByteArray& out, const QString& key)
{
    // The multi-line option lets ^ and $ match at each line of the output. The "=" straight after
    // the key keeps a key from matching a longer one that begins with it: "DRIVER lang=de" gives
    // "de" for "lang", while "prompt" does not match "prompt_title=". A value ends at its line's
    // end, which is why the driver writes a line break inside a text as backslash and n.
    const auto m = QRegularExpression("^DRIVER " + QRegularExpression::escape(key) + "=(.*)$",
                                      QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<none>");
}

// Covers the ordinary end: 300 ms after its report the driver closes the main window, and the
// process must then end by itself with code 0.
TEST(startup, closing_the_window_ends_with_code_0_and_stores_the_geometry)
{
    QTemporaryDir home;
    auto env = child_environment(home.path());
    env.insert("ZO_DRIVER", "close");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(driver_value(r.out, "window"), "shown");
    EXPECT_EQ(driver_value(r.out, "tooltip_delay"), "2000");
    EXPECT_EQ(driver_value(r.out, "fatal_title"), "Fatal error"); // no "lang": English system

    const QString ini = home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf";
    EXPECT_EQ(driver_value(r.out, "settings_file"), ini);
    // Opened by path and format, because a default QSettings would take its file from this test
    // process's own names. It is read after the child has ended, when the child's pending changes
    // have been written.
    QSettings stored(ini, QSettings::IniFormat);
    EXPECT_FALSE(stored.value("window_geometry").toByteArray().isEmpty());
}

// Counterpart of the test above: the driver calls QCoreApplication::quit() instead of closing the
// window. The missing geometry ties its storing to the window's close, not to the program's end.
TEST(startup, a_remote_style_quit_leaves_the_window_open_and_stores_no_geometry)
{
    QTemporaryDir home;
    auto env = child_environment(home.path());
    env.insert("ZO_DRIVER", "quit");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    QSettings stored(home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf", QSettings::IniFormat);
    // Asks for the key itself, since a key stored with an empty value would also be wrong here.
    EXPECT_FALSE(stored.contains("window_geometry"));
}

TEST(startup, german_translations_are_embedded)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/.config/Orvanta");
    {
        // The inner block ends this object before the child starts. QSettings writes pending
        // changes in its destructor at the latest, so the child finds "lang" in the file.
        QSettings s(home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf", QSettings::IniFormat);
        s.setValue("lang", "de");
    }
    auto env = child_environment(home.path());
    env.insert("ZO_DRIVER", "quit");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished);
    // The driver gets this text from tr("Fatal error") while it runs, so German here means that a
    // translation was installed in the process, not merely that the stored code was read.
    EXPECT_EQ(driver_value(r.out, "fatal_title"), "Nicht behebbarer Fehler");
}

// With an INI file under $PUBLIC, reads and writes both move there. The test checks the path in
// use, the values stored in it and, at the end, that no settings file appeared under the home
// folder.
TEST(startup, device_wide_ini_file_takes_all_settings)
{
    QTemporaryDir home, pub;
    const QString ini = pub.path() + "/Orvanta/Sarnel Zoze Dazaruvor.ini";
    QDir().mkpath(pub.path() + "/Orvanta");
    {
        // Opening for writing creates the file empty. Its presence is what makes the program
        // choose it; no content is needed.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString negative = pub.path() + "/negative.tif";
    // The pixels are left unset, as the test compares the path and not the picture.
    ASSERT_TRUE(QImage(4, 3, QImage::Format_RGB32).save(negative));
    auto env = child_environment(home.path());
    env.insert("PUBLIC", pub.path());
    env.insert("ZO_DRIVER", "close");
    const auto r = run_process(ZO_QMAIN_DRIVER, {negative}, env);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);

    const QString out = QString::fromUtf8(r.out);
    // The pattern covers the whole line, from severity to closing quote. The path is escaped
    // because its dots would otherwise match any character.
    EXPECT_TRUE(QRegularExpression(QString("^Info: ") + time_re + " Using device global configuration from '" +
                                   QRegularExpression::escape(ini) + "'$",
                                   QRegularExpression::MultilineOption)
                    .match(out)
                    .hasMatch())
        << out.toStdString();
    EXPECT_EQ(driver_value(r.out, "settings_file"), ini);
    EXPECT_EQ(driver_value(r.out, "loaded"), negative);

    QSettings stored(ini, QSettings::IniFormat);
    EXPECT_FALSE(stored.value("window_geometry").toByteArray().isEmpty());
    EXPECT_EQ(stored.value("loaded_image").toString(), negative);
    // Catches settings split between two places, for instance by a QSettings object created before
    // the device-wide file was chosen.
    EXPECT_FALSE(QFile::exists(home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf"));
}

// Negative case of the test above: PUBLIC is set but holds no INI file. The user's own file stays
// in use and the public folder must still be empty afterwards, so the program may not create the
// device-wide file itself.
TEST(startup, public_without_ini_file_changes_nothing)
{
    QTemporaryDir home, pub;
    auto env = child_environment(home.path());
    env.insert("PUBLIC", pub.path());
    env.insert("ZO_DRIVER", "close");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.out.contains("Using device global configuration")) << r.out.toStdString();
    EXPECT_EQ(driver_value(r.out, "settings_file"), home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf");
    EXPECT_TRUE(QDir(pub.path()).isEmpty());
}

// A settings file that is a FIFO would block the first read of the settings for ever; a folder
// in its place would be no better; a FIFO as the lock file beside it blocks the first write. Each
// is refused with a warning, the program starts with its defaults and what is there stays as it
// was. A regular lock file left behind by an earlier run is no reason to refuse anything (QSettings
// takes one over once it is older than half a minute).
TEST(startup, a_settings_file_or_lock_file_that_is_no_regular_file_is_refused)
{
    // What is put at the path under test before the start. Of the three, a regular file is the one
    // that must not be refused.
    enum class kind { fifo, folder, file };
    struct row {
        const char* name;
        bool device_wide;   // the INI file under $PUBLIC, else the user's own
        const char* suffix; // after the settings file's name
        kind what;
    };
    // Each row plants one obstacle. The two regular lock files are the control rows: the same
    // checks run on them with the expectation turned round, so a program that refused every lock
    // file would fail too.
    for (const row& r : {row{"settings file a FIFO", false, "", kind::fifo},
                         row{"settings file a folder", false, "", kind::folder},
                         row{"lock file a FIFO", false, ".lock", kind::fifo},
                         row{"lock file a folder", false, ".lock", kind::folder},
                         row{"device-wide lock file a FIFO", true, ".lock", kind::fifo},
                         row{"lock file a regular file", false, ".lock", kind::file},
                         row{"device-wide lock file a regular file", true, ".lock", kind::file}}) {
        SCOPED_TRACE(r.name);
        QTemporaryDir home, pub;
        const QString folder = r.device_wide ? pub.path() + "/Orvanta" : home.path() + "/.config/Orvanta";
        const QString settings_file = folder + (r.device_wide ? "/Sarnel Zoze Dazaruvor.ini" : "/Sarnel Zoze Dazaruvor.conf");
        // With an empty suffix this is the settings file itself, else the lock file beside it. The
        // row "device-wide lock file a FIFO" gives the .ini path under pub with ".lock" added.
        const QString path = settings_file + r.suffix;
        ASSERT_TRUE(QDir().mkpath(folder));
        // The device-wide file must exist for the program to choose it at all. Without it these
        // rows would test the user's own file instead.
        if (r.device_wide) {
            QFile ini(settings_file);
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        }
        switch (r.what) {
        case kind::fifo: ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
        case kind::folder: ASSERT_TRUE(QDir().mkdir(path)); break;
        case kind::file: {
            QFile left(path);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            // An hour back is well past the half minute after which the lock counts as stale. The
            // file has to be open while its time is set.
            ASSERT_TRUE(left.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
            break;
        }
        }
        auto env = child_environment(home.path());
        if (r.device_wide)
            env.insert("PUBLIC", pub.path());
        env.insert("ZO_DRIVER", "close");
        // A child stuck on a FIFO does not end by itself, so the time limit of 20 s turns the hang
        // into finished == false.
        const auto result = run_process(ZO_QMAIN_DRIVER, {}, env, 20000);
        if (!result.finished) {
            // Reports and goes on to the next row. An ASSERT would leave the test and hide the
            // results of the remaining rows.
            ADD_FAILURE() << "the program hangs\n" << result.err.toStdString();
            continue;
        }
        EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
        EXPECT_EQ(driver_value(result.out, "window"), "shown");
        const QString all = QString::fromUtf8(result.out + result.err);
        const bool refused = r.what != kind::file;
        // Compares in both directions: the warning must name the planted path when it is refused,
        // and must be absent for a regular lock file.
        EXPECT_EQ(all.contains("refuses the settings file " + path + ": it is not a regular file"), refused)
            << all.toStdString();
        // Refused: this run's settings went elsewhere. Else the closed window's geometry is stored.
        const QFileInfo kept(settings_file);
        // isFile() comes first for a reason: for a FIFO it is false, and && then keeps this
        // process from opening the FIFO and blocking on it. In the refused device-wide row the INI
        // file is regular, so the key is looked up and must be missing. In the control rows both
        // parts must hold.
        EXPECT_EQ(kept.isFile() && QSettings(settings_file, QSettings::IniFormat).contains("window_geometry"), !refused);
        if (refused) {
            const QFileInfo after(path);
            // Looked up anew after the run: the program may neither delete what was in its way nor
            // replace it with a regular file.
            EXPECT_TRUE(after.exists() && !after.isFile());
        }
    }
}

// A start whose stored image is `image`, closed once its window shows: its window must show.
zo_test::process_result start_with_stored_image(const QString& home, const QString& image)
{
    QDir().mkpath(home + "/.config/Orvanta");
    {
        // Scoped so that the stored path is in the file before the child starts.
        QSettings s(home + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf", QSettings::IniFormat);
        s.setValue("loaded_image", image);
    }
    auto env = child_environment(home);
    env.insert("ZO_DRIVER", "close");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env, 20000);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return a result. The callers therefore go on with the output even after a
    // failure here.
    EXPECT_TRUE(r.finished) << "the start hangs";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(driver_value(r.out, "window"), "shown");
    return r;
}

// A stored image whose header claims 60000 x 60000 pixels (a WBMP of 24 bytes, which the decoder
// read byte by byte into a bitmap of that size) is refused at the restore: the start goes on.
TEST(startup, a_stored_image_claiming_a_huge_size_is_refused_at_the_restore)
{
    QTemporaryDir home, files;
    const QString bomb = files.path() + "/bomb.wbmp";
    ASSERT_TRUE(zo_test::write_bytes(bomb, zo_test::file_claiming("wbmp", 60000, 60000)));
    const auto r = start_with_stored_image(home.path(), bomb);
    const QString all = QString::fromUtf8(r.out + r.err);
    // Two lines are wanted: one with the refusal, one saying that the load failed. That the window
    // shows all the same is checked in start_with_stored_image.
    EXPECT_TRUE(all.contains("refuses to load " + bomb)) << all.toStdString();
    EXPECT_TRUE(all.contains("could not load " + bomb)) << all.toStdString();
}

// A stored TIFF whose EXIF directory's Interop pointer leads back to its first directory is
// restored without its tags: ExifTool, which would follow the loop until its memory cap ends it,
// is not asked, and the window shows with the image.
TEST(startup, a_stored_tiff_whose_directories_loop_is_restored_without_asking_exiftool)
{
    QTemporaryDir home, files;
    const QString loop = files.path() + "/loop.tif";
    ASSERT_TRUE(zo_test::write_bytes(loop, zo_test::tiff_interop_loop(4, 3)));
    const auto r = start_with_stored_image(home.path(), loop);
    const QString all = QString::fromUtf8(r.out + r.err);
    EXPECT_TRUE(all.contains("Not sent to exiftool: its directories point back at each other ('" + loop + "')"))
        << all.toStdString();
    // Together with the line before, this shows that the tag reader was skipped and not started
    // and then cut off. The last check shows that the image itself did load.
    EXPECT_FALSE(all.contains("ran out of")) << all.toStdString();
    EXPECT_FALSE(all.contains("could not load " + loop)) << all.toStdString();
}

TEST(startup, the_program_binary_starts_and_keeps_running)
{
    // The real binary: it starts, shows its window and keeps running until told to stop.
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(child_environment(home.path()));
    p.start(ZO_APP_BINARY, QStringList());
    ASSERT_TRUE(p.waitForStarted(10000));
    // A false result is the wanted one: the program was still running when the 1.5 s were over.
    EXPECT_FALSE(p.waitForFinished(1500)) << p.readAllStandardError().toStdString();
    // On Unix this sends SIGTERM. How the program ends on it is left open, so the next line checks
    // that it ends and not its exit code.
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(10000));
}

// Runs the real program for a while with the arguments; the settings it stored come back.
struct program_run {
    QByteArray out, err;
    // Read from the settings file once the program has ended; empty when nothing was stored.
    QString loaded_image;
};

// When `awaited` is given, the run lasts until the settings name it as the loaded image (a busy
// machine may take seconds to start and load), else a fixed 2.5 s.
program_run run_program_briefly(const QString& home, const QStringList& arguments, const QString& awaited = QString())
{
    const QString settings_file = home + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf";
    // Builds a new QSettings for each call, so that changes the running program has made to the
    // file in the meantime are seen.
    const auto stored_image = [&] {
        return QSettings(settings_file, QSettings::IniFormat).value("loaded_image").toString();
    };
    QProcess p;
    p.setProcessEnvironment(child_environment(home));
    p.start(ZO_APP_BINARY, arguments);
    EXPECT_TRUE(p.waitForStarted(10000));
    // Settings reach their file from the event loop shortly after each change.
    if (awaited.isEmpty()) {
        EXPECT_FALSE(p.waitForFinished(2500)) << p.readAllStandardError().toStdString();
    } else {
        QElapsedTimer waited;
        waited.start();
        // waitForFinished(100) is both the pause between two looks at the file and the check that
        // the program has not ended. After 30 s the loop gives up without a failure of its own;
        // the caller then sees it, as loaded_image differs from the awaited path.
        while (stored_image() != awaited && waited.elapsed() < 30000)
            EXPECT_FALSE(p.waitForFinished(100)) << p.readAllStandardError().toStdString();
    }
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(10000));
    // Taken after the end of the process, so the output is complete.
    program_run run{p.readAllStandardOutput(), p.readAllStandardError(), QString()};
    run.loaded_image = stored_image();
    return run;
}

TEST(command_line, only_an_existing_file_as_the_first_argument_is_loaded)
{
    QTemporaryDir files;
    const QString negative = files.path() + "/negative.png";
    ASSERT_TRUE(QImage(8, 6, QImage::Format_RGB32).save(negative));
    struct row {
        const char* name;
        QStringList arguments;
        // The path that must end up stored, or empty when nothing may be loaded. It is also passed
        // on as the awaited image: an empty one makes the run last the fixed 2.5 s, as there is no
        // event to wait for when nothing should happen.
        QString want;
        bool remote;
    };
    // In the last row the file exists but comes second, after the switch, and so must not be
    // loaded.
    for (const row& r : {row{"a file", {negative}, negative, false},
                         row{"a folder", {files.path()}, QString(), false},
                         row{"a missing file", {files.path() + "/gone.png"}, QString(), false},
                         row{"remote mode and a file", {"--enable-remote", negative}, QString(), true}}) {
        SCOPED_TRACE(r.name);
        QTemporaryDir home;
        const program_run run = run_program_briefly(home.path(), r.arguments, r.want);
        EXPECT_EQ(run.loaded_image, r.want);
        const QString out = QString::fromUtf8(run.out);
        // Remote mode is announced twice on standard output, as a bare line and as a stamped debug
        // message. The ^ keeps the stamped line from passing for the bare one, so each form is
        // checked separately.
        EXPECT_EQ(out.contains(QRegularExpression("^Enabling IPC remote mode$", QRegularExpression::MultilineOption)),
                  r.remote)
            << out.toStdString();
        EXPECT_EQ(out.contains(QRegularExpression(QString("^Debug: ") + time_re + " Enabling IPC remote mode$",
                                                  QRegularExpression::MultilineOption)),
                  r.remote);
    }
}

// A camera raw file on which LibRaw aborts (it writes past a model name while it identifies the
// file), and one whose header claims 60000 x 60000 pixels, named on the command line: the
// program refuses each, says why in its log, and keeps running.
TEST(command_line, hostile_camera_raw_files_are_refused_and_the_program_keeps_running)
{
    QTemporaryDir files;
    struct row {
        const char* file;
        QByteArray bytes;
        const char* why;
    };
    // The last field is the part of the log that tells the two refusals apart: the decoder's end
    // by a signal, and a refusal based on the claimed size.
    const row rows[] = {
        {"overflow.3fr", zo_test::hasselblad_model_overflow(), "the raw decoder ended by signal 6"},
        {"huge.dng", zo_test::raw_tiff_header(60000, 60000, "Hasselblad", "Q", "Q"), "refuses to load"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        const QString file = files.path() + "/" + r.file;
        ASSERT_TRUE(zo_test::write_bytes(file, r.bytes));
        QTemporaryDir home;
        QProcess p;
        p.setProcessEnvironment(child_environment(home.path()));
        p.start(ZO_APP_BINARY, {file});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray log;
        QElapsedTimer waited;
        waited.start();
        // The order of the conditions counts: waitForFinished(100) is reached last and gives the
        // program time to write before the body collects the output. If the program ends early it
        // returns true, the loop stops and the check for Running below fails.
        while (!log.contains("could not load " + file.toUtf8()) && waited.elapsed() < 30000 && !p.waitForFinished(100))
            log += p.readAllStandardError() + p.readAllStandardOutput();
        EXPECT_EQ(p.state(), QProcess::Running) << log.toStdString();
        // Nothing more is read after the loop, so the reason has to have arrived no later than the
        // read that brought the "could not load" line.
        EXPECT_TRUE(log.contains(r.why)) << log.toStdString();
        p.terminate();
        EXPECT_TRUE(p.waitForFinished(10000));
    }
}

TEST(command_line, a_channel_that_cannot_listen_is_reported)
{
    // Whoever holds the port, the program's listen fails and says why, without a box.
    QTcpServer holder;
    (void)holder.listen(QHostAddress::LocalHost, 3891);
    QTemporaryDir home;
    // No image is awaited, so the helper watches the program for 2.5 s and also checks that the
    // failed listen does not end it.
    const program_run run = run_program_briefly(home.path(), {"--enable-remote"});
    const QString err = QString::fromUtf8(run.err);
    // The \S after the colon demands that some reason follows; its wording is left open.
    EXPECT_TRUE(QRegularExpression(QString("^Critical: ") + time_re + " .*could not listen on port 3891: \\S",
                                   QRegularExpression::MultilineOption)
                    .match(err)
                    .hasMatch())
        << err.toStdString();
}

TEST(console, fatal_message_on_the_main_thread_shows_the_box_then_ends)
{
    QTemporaryDir home;
    // The probe prints a "BOX" line with title and text on standard output, which lets the test
    // check a message box without a screen.
    const auto r = run_process(ZO_CONSOLE_PROBE, {"fatal-main"}, child_environment(home.path()));
    ASSERT_TRUE(r.finished);
    // Ending by a signal and ending with a code other than 0 both count; what is ruled out is a
    // normal end with code 0.
    EXPECT_NE(r.status == QProcess::NormalExit && r.exit_code == 0, true);
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(QRegularExpression(QString("^Fatal: ") + time_re + " main gave up$",
                                   QRegularExpression::MultilineOption)
                    .match(err)
                    .hasMatch())
        << err.toStdString();
    EXPECT_TRUE(r.out.contains("BOX title=Fatal error text=Probe App encountered a fatal error and must be "
                               "terminated:\nmain gave up"))
        << r.out.toStdString();
}

// Same probe, but the message comes from a second thread. Qt allows widgets on the main thread
// only, so the message must reach standard error and the process must end without a box.
TEST(console, fatal_message_on_a_worker_thread_gets_no_box)
{
    QTemporaryDir home;
    const auto r = run_process(ZO_CONSOLE_PROBE, {"fatal-worker"}, child_environment(home.path()));
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.status == QProcess::NormalExit && r.exit_code == 0);
    EXPECT_TRUE(r.err.contains("Fatal: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(" worker gave up\n"));
    EXPECT_FALSE(r.out.contains("BOX"));
}

TEST(console, a_message_during_static_destruction_is_still_printed)
{
    QTemporaryDir home;
    // The pattern below is used without the multi-line option, so ^ and $ enclose the whole
    // output: these two messages in this order and nothing else.
    const auto r = run_process(ZO_CONSOLE_PROBE, {"static-exit"}, child_environment(home.path()));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    // Qt's own pattern store may already be gone by then, so the time is optional.
    EXPECT_TRUE(QRegularExpression(QString("^Info: ") + time_re + " first message\nWarning: (" + time_re +
                                   " )?late message at exit\n$")
                    .match(QString::fromUtf8(r.out))
                    .hasMatch())
        << r.out.toStdString();
}

} // namespace

namespace {

// The settings reach the file when s is destroyed on return, so call this before the child is
// started.
void store_lang(const QString& home, const QString& code)
{
    QDir().mkpath(home + "/.config/Orvanta");
    QSettings s(home + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf", QSettings::IniFormat);
    s.setValue("lang", code);
}

TEST(language, an_empty_lang_follows_the_system_language)
{
    struct row { const char* lang_env; const char* want; };
    // German and French are followed; the other languages fall back to English. That includes
    // Italian, although the next test shows that a stored "it" does select Italian texts. No
    // settings file is written here, so the language comes from LANG.
    for (const row& r : {row{"de_DE.UTF-8", "de"}, row{"fr_FR.UTF-8", "fr"}, row{"en_GB.UTF-8", "en"},
                         row{"it_IT.UTF-8", "en"}, row{"es_ES.UTF-8", "en"}, row{"ko_KR.UTF-8", "en"}}) {
        SCOPED_TRACE(r.lang_env);
        QTemporaryDir home;
        auto env = child_environment(home.path());
        env.insert("LANG", r.lang_env);
        env.insert("ZO_DRIVER", "quit");
        const auto result = run_process(ZO_QMAIN_DRIVER, {}, env);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(driver_value(result.out, "lang"), r.want);
    }
}

TEST(language, stored_codes_choose_the_embedded_toolkit_texts)
{
    // The buttons field joins the texts of the save, clear and network buttons with "|", in the
    // order in which the driver reports them.
    struct row { const char* code; const char* log_title; const char* buttons; };
    // The Italian row keeps the English "Network report" among translated texts: a text without a
    // translation is shown as it stands in the source.
    for (const row& r : {row{"de", "Anwendungsprotokoll", "Speichern|Leeren|Netzwerkbericht"},
                         row{"it", "Registro della Applicazione", "Salva nel disco|Pulisci il registro|Network report"},
                         row{"en", "Application Log", "Save to disk|Clear log|Network report"}}) {
        SCOPED_TRACE(r.code);
        QTemporaryDir home;
        store_lang(home.path(), r.code);
        auto env = child_environment(home.path());
        env.insert("ZO_DRIVER", "quit");
        const auto result = run_process(ZO_QMAIN_DRIVER, {}, env);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(driver_value(result.out, "lang"), r.code);
        EXPECT_EQ(driver_value(result.out, "log_title"), QString::fromUtf8(r.log_title));
        EXPECT_EQ(driver_value(result.out, "log_buttons"), QString::fromUtf8(r.buttons));
    }
}

TEST(language, the_restart_prompt_in_german_and_its_two_answers)
{
    // The result is what the prompt's function returns: true stands for quitting. After "continue"
    // the driver closes the window itself 100 ms later, which is why the geometry is stored in
    // that row.
    struct row { const char* answer; const char* result; bool geometry_stored; };
    for (const row& r : {row{"quit", "true", false}, row{"continue", "false", true}}) {
        SCOPED_TRACE(r.answer);
        QTemporaryDir home;
        store_lang(home.path(), "de");
        auto env = child_environment(home.path());
        env.insert("ZO_DRIVER", "prompt");
        env.insert("ZO_ANSWER", r.answer);
        const auto result = run_process(ZO_QMAIN_DRIVER, {}, env);
        ASSERT_TRUE(result.finished) << result.out.toStdString();
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(driver_value(result.out, "prompt_title"), QString::fromUtf8("Anwendungssprache geändert"));
        EXPECT_EQ(driver_value(result.out, "prompt_text"),
                  QString::fromUtf8("Die Sprache der Benutzeroberfläche wurde geändert.\\nDie Anwendung muss neu "
                                    "gestartet werden um die neue Sprache zu verwenden."));
        // The Yes button means to go on working and the No button to quit, so the driver clicks No
        // when ZO_ANSWER is "quit".
        EXPECT_EQ(driver_value(result.out, "prompt_yes"), "Weiterarbeiten");
        EXPECT_EQ(driver_value(result.out, "prompt_no"), "Anwendung jetzt Beenden");
        EXPECT_EQ(driver_value(result.out, "prompt_result"), r.result);
        // "Quit now" ends the loop with the window still open: it is never closed, so no geometry.
        QSettings stored(home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf", QSettings::IniFormat);
        EXPECT_EQ(stored.contains("window_geometry"), r.geometry_stored);
    }
}

TEST(log_window, shows_what_was_written_before_and_never_holds_the_program)
{
    QTemporaryDir home, pub;
    QDir().mkpath(pub.path() + "/Orvanta");
    {
        // The INI file is there to make the program write its line about the device-wide
        // configuration, which is looked for below in the console output and in the log tab.
        QFile f(pub.path() + "/Orvanta/Sarnel Zoze Dazaruvor.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto env = child_environment(home.path());
    env.insert("PUBLIC", pub.path());
    env.insert("ZO_DRIVER", "log");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env, 15000);
    // The driver opens the log window a second time before it closes the main one. If the open log
    // window kept the event loop alive, the run would hit its 15 s limit and fail here.
    ASSERT_TRUE(r.finished) << r.out.toStdString();
    EXPECT_EQ(r.exit_code, 0);
    // The marker was printed before the log window was opened, so finding it in the tab shows that
    // output is collected from the log's creation on, not from the first showing.
    EXPECT_EQ(driver_value(r.out, "tab_has_marker"), "1");
    // That line is written before the log exists, so it reaches only the console.
    EXPECT_TRUE(r.out.contains("Using device global configuration"));
    EXPECT_EQ(driver_value(r.out, "tab_has_device_line"), "0");
    EXPECT_EQ(driver_value(r.out, "alive_after_log_close"), "1");
    // Each line reaches the console once, hooked or not.
    EXPECT_EQ(r.out.count("DRIVER marker-before-show\n"), 1);
}

TEST(log_window, streams_are_hooked_once_per_process_and_given_back)
{
    QTemporaryDir home;
    const auto r = run_process(ZO_CONSOLE_PROBE, {"log-lifecycle"}, child_environment(home.path()));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    // Qt's own warnings (the offscreen platform's) may come in between.
    const QString out = QString::fromUtf8(r.out).remove(QRegularExpression("^Warning: [^\n]*\n",
                                                                           QRegularExpression::MultilineOption));
    // Anchored to the whole remaining output, so a line lost or printed twice while the streams
    // are hooked or given back breaks the match. The last line says that a second log in the same
    // process captures nothing.
    EXPECT_TRUE(QRegularExpression("^one\nInfo: " + QString(time_re) + " through the handler\ntwo\nthree\n"
                                   "later log captured: no\n$")
                    .match(out)
                    .hasMatch())
        << r.out.toStdString();
    // Compared exactly and without removing anything: both lines must arrive once, in order, with
    // nothing else on standard error.
    EXPECT_EQ(r.err, "err one\nerr two\n");
}

} // namespace
