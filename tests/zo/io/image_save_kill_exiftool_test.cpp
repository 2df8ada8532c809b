// A save killed midway, in a child process: before the first byte of the pixels reached the
// file, in the middle of them, and while ExifTool had the tags to write. The target must be the
// earlier file every time, and the next save into the folder must clear what the killed one left
// and nothing else. Until the commit, nobody but the owner may read what the save wrote.

#include "zo/core/save_file.h"
#include "zo/exif/exiftool.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include "support/image_load_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>

namespace {

QStringList everything_in(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString tag_values(const QString& file)
{
    return zo_test::exiftool_numbers(file, {"Orientation", "AltTextAccessibility"});
}

TEST(save_killed, leaves_the_earlier_file_and_the_next_save_clears_what_was_left)
{
    struct row {
        const char* name;
        const char* file_limit;   // the probe is ended by SIGXFSZ when a file passes it
        bool tags_pending;        // killed once ExifTool has the write command, not answering
    };
    const row rows[] = {
        {"before the first byte", "1", false},
        {"in the middle of the pixels", "100000", false},
        {"while the tags are written", nullptr, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString target = QDir(dir.path()).filePath("out.tif");
        const QByteArray earlier = "the earlier export";
        ASSERT_TRUE(zo_test::write_bytes(target, earlier));
        // Named like ExifTool's temporary file of the target, but no save leaves one there:
        // the user's.
        const QByteArray users = "the user's own file";
        ASSERT_TRUE(zo_test::write_bytes(target + "_exiftool_tmp", users));

        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QTemporaryDir tools;
        const QString exiftool_log = QDir(tools.path()).filePath("log");
        if (r.file_limit)
            environment.insert("ZO_PROBE_FILE_LIMIT", r.file_limit);
        if (r.tags_pending) {
            ASSERT_TRUE(QFile::link(ZO_FAKE_EXIFTOOL, QDir(tools.path()).filePath("exiftool")));
            environment.insert("PATH", tools.path() + ":" + environment.value("PATH"));
            environment.insert("ZO_FAKE_EXIFTOOL_MODE", "silent");
            environment.insert("ZO_FAKE_EXIFTOOL_LOG", exiftool_log);
        }
        probe.setProcessEnvironment(environment);
        probe.start(ZO_SAVE_PROBE, {target});
        ASSERT_TRUE(probe.waitForStarted());
        if (r.tags_pending) {
            // The write command's last line: the saver now waits for ExifTool.
            QElapsedTimer waited;
            waited.start();
            while (!zo_test::read_bytes(exiftool_log).contains("-execute") && waited.elapsed() < 20000)
                QThread::msleep(5);
            ASSERT_TRUE(zo_test::read_bytes(exiftool_log).contains("-overwrite_original_in_place"));
            ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
        }
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(zo_test::read_bytes(target), earlier);
        if (r.tags_pending) {
            // What a real ExifTool killed in the middle leaves beside the temporary file.
            const QStringList left = QDir(dir.path()).entryList({".out.tif.zo-saving-*"}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(left.size(), 1);
            ASSERT_TRUE(zo_test::write_bytes(QDir(dir.path()).filePath(left[0] + "_exiftool_tmp"), "half"));
        }

        // The next save into the folder, by this process with the real ExifTool.
        zo::image_unified<zo::image_freeimage> next(40, 30);
        next.tags[QStringLiteral("AltTextAccessibility")] = QStringLiteral("The next save");
        ASSERT_TRUE(next.save(target, QString(), -1, 1, true, true, false));
        EXPECT_EQ(everything_in(dir.path()), QStringList({"out.tif", "out.tif_exiftool_tmp"}));
        EXPECT_EQ(zo_test::read_bytes(target + "_exiftool_tmp"), users);
        EXPECT_EQ(tag_values(target), "1\nThe next save");
    }

    // Not killed: the new file in place, with its tags, and nothing beside it.
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("out.tif");
    ASSERT_TRUE(zo_test::write_bytes(target, "the earlier export"));
    QProcess probe;
    probe.start(ZO_SAVE_PROBE, {target});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(tag_values(target), "1\nSaved by the probe");
    EXPECT_EQ(everything_in(dir.path()), QStringList{"out.tif"});
}

// A file's permission bits; 07777 when there is none.
mode_t mode_of(const QString& file)
{
    struct stat s {};
    return ::lstat(QFile::encodeName(file).constData(), &s) == 0 ? (s.st_mode & 07777) : mode_t(07777);
}

// The new pixels are the owner's alone while ExifTool writes the tags, in the temporary file and
// in the copy that ExifTool makes beside it by its own umask, also when the save is killed there;
// the commit gives the earlier file's mode, or a new file's usual one.
TEST(save_private, the_temporary_and_exiftools_copy_are_private_until_the_commit)
{
    struct row {
        const char* name;
        int earlier;   // the earlier file's mode; -1: there is none
        bool killed;   // killed while ExifTool has its copy
        mode_t want;
    };
    const row rows[] = {
        {"over a file for its group", 0640, false, 0640},
        {"a new file", -1, false, 0644},
        {"killed while the tags are written", 0644, true, 0644},
    };
    const mode_t before = ::umask(022);
    const auto restore = qScopeGuard([before] { ::umask(before); });
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        QTemporaryDir tools;
        const QString target = QDir(dir.path()).filePath("out.tif");
        const QByteArray earlier = "the earlier export";
        if (r.earlier >= 0) {
            ASSERT_TRUE(zo_test::write_bytes(target, earlier));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(r.earlier)), 0);
        }
        ASSERT_TRUE(QFile::link(ZO_FAKE_EXIFTOOL, QDir(tools.path()).filePath("exiftool")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", tools.path() + ":" + environment.value("PATH"));
        environment.insert("ZO_FAKE_EXIFTOOL_MODE", "slow_write");   // 2 s with its copy
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(ZO_SAVE_PROBE, {target});
        ASSERT_TRUE(probe.waitForStarted());

        QString temporary;
        QString copy;
        QElapsedTimer waited;
        waited.start();
        while (copy.isEmpty() && probe.state() == QProcess::Running && waited.elapsed() < 20000) {
            for (const QString& name : QDir(dir.path()).entryList({".out.tif.zo-saving-*"}, QDir::Files | QDir::Hidden))
                (name.endsWith("_exiftool_tmp") ? copy : temporary) = QDir(dir.path()).filePath(name);
            if (copy.isEmpty())
                QThread::msleep(5);
        }
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(mode_of(temporary), 0600u);
        EXPECT_EQ(mode_of(copy), 0600u);
        if (r.killed)
            ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
        ASSERT_TRUE(probe.waitForFinished(30000));
        if (r.killed) {
            EXPECT_EQ(zo_test::read_bytes(target), earlier);
            const QStringList left = QDir(dir.path()).entryList({".out.tif.zo-saving-*"}, QDir::Files | QDir::Hidden);
            EXPECT_FALSE(left.isEmpty());
            for (const QString& name : left)
                EXPECT_EQ(mode_of(QDir(dir.path()).filePath(name)), 0600u) << name.toStdString();
        } else {
            EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(probe.exitCode(), 0) << probe.readAll().toStdString();
            EXPECT_EQ(mode_of(target), r.want);
            EXPECT_EQ(everything_in(dir.path()), QStringList{"out.tif"});
        }
    }
}

// An ExifTool that is still rewriting the new file when the reply's time-out ends the wait, or
// that ends in the middle: the save fails once ExifTool has ended, and keeps the earlier file;
// nothing is left beside it.
TEST(save_stopped, a_tag_write_past_its_time_out_fails_and_keeps_the_earlier_file)
{
    QTemporaryDir dir;
    QTemporaryDir tools;
    const QString target = QDir(dir.path()).filePath("out.tif");
    const QByteArray earlier = "the earlier export";
    ASSERT_TRUE(zo_test::write_bytes(target, earlier));
    const QString pid_file = QDir(tools.path()).filePath("pid");
    zo::exiftool::shutdown_if_running();
    zo::exiftool::set_program(ZO_FAKE_EXIFTOOL);
    zo::exiftool::set_reply_timeout_ms(300);
    qputenv("ZO_FAKE_EXIFTOOL_MODE", "slow_write");
    qputenv("ZO_FAKE_EXIFTOOL_PID", QFile::encodeName(pid_file));
    const auto restore = qScopeGuard([] {
        zo::exiftool::shutdown_if_running();
        zo::exiftool::set_program(QString());
        zo::exiftool::set_reply_timeout_ms(60000);
        qunsetenv("ZO_FAKE_EXIFTOOL_MODE");
        qunsetenv("ZO_FAKE_EXIFTOOL_PID");
    });

    zo::image_unified<zo::image_freeimage> image(40, 30);
    image.tags[QStringLiteral("AltTextAccessibility")] = QStringLiteral("Never in time");
    EXPECT_FALSE(image.save(target, QString(), -1, 1, true, true, false));
    EXPECT_EQ(zo::last_save_failure(), zo::save_failure::metadata_timeout);
    // Ended and reaped, not merely told to stop.
    const pid_t fake = static_cast<pid_t>(zo_test::read_bytes(pid_file).trimmed().toInt());
    ASSERT_GT(fake, 0);
    EXPECT_TRUE(::kill(fake, 0) != 0 && errno == ESRCH);
    EXPECT_EQ(zo_test::read_bytes(target), earlier);
    EXPECT_EQ(everything_in(dir.path()), QStringList{"out.tif"});

    // An ExifTool that ends while it has the write may have left the file half rewritten too.
    qputenv("ZO_FAKE_EXIFTOOL_MODE", "die");
    zo::exiftool::shutdown_if_running();
    EXPECT_FALSE(image.save(target, QString(), -1, 1, true, true, false));
    EXPECT_EQ(zo::last_save_failure(), zo::save_failure::other);
    EXPECT_EQ(zo_test::read_bytes(target), earlier);
    EXPECT_EQ(everything_in(dir.path()), QStringList{"out.tif"});

    // A tag write answered in time goes through as before.
    qputenv("ZO_FAKE_EXIFTOOL_MODE", "slow_write");
    zo::exiftool::shutdown_if_running();
    zo::exiftool::set_reply_timeout_ms(20000);
    EXPECT_TRUE(image.save(target, QString(), -1, 1, true, true, false));
    EXPECT_EQ(zo_test::read_bytes(target).left(10), "rewritten ");
    EXPECT_EQ(everything_in(dir.path()), QStringList{"out.tif"});
}

// A save of another pid namespace in the same folder (another container, a sandbox): its pid
// means nothing here, and its file must survive the sweep of a save of this process meanwhile.
TEST(save_meanwhile, a_save_in_another_pid_namespace_keeps_its_file)
{
    QTemporaryDir dir;
    QTemporaryDir tools;
    const QString target = QDir(dir.path()).filePath("out.tif");
    const QString exiftool_log = QDir(tools.path()).filePath("log");
    ASSERT_TRUE(QFile::link(ZO_FAKE_EXIFTOOL, QDir(tools.path()).filePath("exiftool")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", tools.path() + ":" + environment.value("PATH"));
    environment.insert("ZO_FAKE_EXIFTOOL_MODE", "slow_write");   // 2 s at the tags
    environment.insert("ZO_FAKE_EXIFTOOL_LOG", exiftool_log);

    // In the new namespace the probe gets pid 32760, which no process here is likely to have.
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start("unshare", {"--pid", "--fork", "--mount-proc", "sh", "-c",
                            "echo 32759 > /proc/sys/kernel/ns_last_pid; \"$0\" \"$1\"; exit $?", ZO_SAVE_PROBE, target});
    ASSERT_TRUE(probe.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!zo_test::read_bytes(exiftool_log).contains("-execute") && probe.state() == QProcess::Running &&
           waited.elapsed() < 20000)
        QThread::msleep(5);
    if (probe.state() != QProcess::Running) {
        GTEST_SKIP() << "no pid namespace here: " << probe.readAllStandardError().toStdString();
    }
    const QStringList theirs = QDir(dir.path()).entryList({".out.tif.zo-saving-*.tif"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_TRUE(theirs[0].contains("-32760-")) << theirs[0].toStdString();

    zo::image_unified<zo::image_freeimage> mine(8, 8);
    ASSERT_TRUE(mine.save(QDir(dir.path()).filePath("mine.tif"), QString(), -1, 1, true, true, true));

    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAll().toStdString();
    EXPECT_EQ(everything_in(dir.path()), QStringList({"mine.tif", "out.tif"}));
}

} // namespace
