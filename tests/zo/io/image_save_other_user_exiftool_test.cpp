// Saves of an ordinary user, run by the save probe in a child that drops from root to uid 65534
// (nobody), with the real ExifTool: a write-protected file is refused, the earlier file's mode
// comes only after the tags went in, and the group stays where the user is a member of it (its
// bits go where it can't).

#include "zo/core/save_file.h"

#include "support/image_load_fixtures.h"
#include "support/other_user_process.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = zo_test::other_uid;
constexpr gid_t nogroup = zo_test::other_gid;
constexpr gid_t users = zo_test::other_second_gid;

QString tag_values(const QString& file)
{
    return zo_test::exiftool_numbers(file, {"Orientation", "AltTextAccessibility"});
}

TEST(save_as_another_user, write_protection_mode_and_group_of_the_earlier_file)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    if (!zo_test::has_other_user())
        GTEST_SKIP() << "no second user (uid 65534) on this machine";
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath("nobody's");
    ASSERT_TRUE(QDir(dir.path()).mkdir("nobody's"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody, nogroup), 0);

    struct row {
        const char* name;
        gid_t gid;
        mode_t mode;
        bool saved;
        gid_t want_gid;
        mode_t want_mode;
    };
    const row rows[] = {
        {"one's own write-protected file", nogroup, 0444, false, nogroup, 0444},
        {"one's own write-only file: the tags go in before the mode", nogroup, 0200, true, nogroup, 0200},
        {"a file of a group one is in", users, 0664, true, users, 0664},
        // The group's bits were the earlier group's, not one's own group's.
        {"a file of a group one is not in", 0, 0664, true, nogroup, 0604},
        {"a file for a group one is not in to read", 0, 0640, true, nogroup, 0600},
    };
    const QByteArray earlier = "the earlier export";
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString target = QDir(folder).filePath("out.tif");
        const QByteArray name = QFile::encodeName(target);
        ASSERT_TRUE(zo_test::write_bytes(target, earlier));
        ASSERT_EQ(::chown(name.constData(), nobody, r.gid), 0);
        ASSERT_EQ(::chmod(name.constData(), r.mode), 0);

        zo_test::other_user_process probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", folder);
        environment.remove("XDG_RUNTIME_DIR");
        probe.setProcessEnvironment(environment);
        probe.start(ZO_SAVE_PROBE, {target});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), r.saved ? 0 : 1) << out.toStdString();

        struct stat s {};
        ASSERT_EQ(::lstat(name.constData(), &s), 0);
        EXPECT_EQ(s.st_uid, nobody);
        EXPECT_EQ(s.st_gid, r.want_gid);
        EXPECT_EQ(s.st_mode & 07777, r.want_mode);
        if (r.saved) {
            EXPECT_EQ(tag_values(target), "1\nSaved by the probe");
        } else {
            EXPECT_TRUE(out.endsWith(
                QStringLiteral("failure %1").arg(static_cast<int>(zo::save_failure::write_protected))))
                << out.toStdString();
            EXPECT_EQ(zo_test::read_bytes(target), earlier);
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"out.tif"});
        ASSERT_TRUE(QFile::remove(target));
    }
}

} // namespace
