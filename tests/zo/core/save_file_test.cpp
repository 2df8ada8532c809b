// The file a save writes through: which leftovers of earlier saves it removes (only its own, of
// writers that are certainly gone), names that borrow long non-ASCII target names, and the
// earlier file's owner, group and mode on the new one.

#include "zo/core/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <utility>

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

class save_file_test : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    bool make(const QString& name, const QByteArray& bytes = "x") const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Saves bytes to name through zo::save_file.
    bool save(const QString& name, const QByteArray& bytes) const
    {
        zo::save_file file(path(name));
        if (!file.open())
            return false;
        file.device().write(bytes);
        return file.finish_writing() && file.commit();
    }
    // The boot part of this process's temporary names.
    QString this_boot() const
    {
        zo::save_file file(path("probe.tif"));
        if (!file.open())
            return QString();
        static const QRegularExpression boot(QStringLiteral("\\.zo-saving-([0-9a-f]{12})-"));
        return boot.match(file.temporary_path()).captured(1);
    }

    QTemporaryDir dir;
};

// Only what this program certainly left, and whose writer is certainly gone, goes at a save.
TEST_F(save_file_test, the_sweep_removes_only_abandoned_temporaries_of_its_own_form)
{
    QString boot = this_boot();
    EXPECT_EQ(boot.size(), 12);
    if (boot.isEmpty())
        boot = "000000000000";
    const QString other_boot = boot == "0123456789ab" ? "ba9876543210" : "0123456789ab";
    const QString ours = QStringLiteral(".a.tif.zo-saving-%1-4000000-abcdefgh.tif");
    const qint64 day_and_hour = 25 * 3600;

    struct row {
        const char* name;
        QString file;
        bool kept;
        qint64 age_s = 0;          // made this long ago
        bool locked = false;       // a live writer holds its lock (another pid namespace)
        bool other_user = false;   // owned by nobody (root only)
    };
    const row rows[] = {
        {"a user's file with the marker in its name", ".diary.zo-saving-2023-notes.txt", true},
        {"ExifTool's name beside a target", "photo.jpg_exiftool_tmp", true},
        {"the earlier form, a pid beyond this host's range", ".scan.tif.zo-saving-4000000-bb.tif", true},
        {"ours, this boot, its writer alive", ours.arg(boot).replace(".a.", ".alive."), true, 0, true},
        {"ours, this boot, its writer alive for days", ours.arg(boot).replace(".a.", ".slow."), true, day_and_hour, true},
        {"ours, this boot, its writer gone", ours.arg(boot), false},
        {"ExifTool's file beside it", ours.arg(boot) + "_exiftool_tmp", false},
        {"ours with one letter more", ours.arg(boot).replace("abcdefgh", "abcdefghi"), true},
        {"another machine's, fresh", ours.arg(other_boot), true},
        {"another machine's, a day old", ours.arg(other_boot).replace(".a.", ".old."), false, day_and_hour},
        {"ExifTool's beside one that is gone, fresh", ours.arg(boot).replace(".a.", ".gone.") + "_exiftool_tmp", true},
        {"ExifTool's beside one that is gone, a day old",
         ours.arg(boot).replace(".a.", ".gone_long.") + "_exiftool_tmp", false, day_and_hour},
        {"ours, this boot, another user's", ours.arg(boot).replace(".a.", ".theirs."), true, 0, false, true},
    };
    const bool root = ::geteuid() == 0;
    std::vector<int> locks;
    QStringList want;
    for (const row& r : rows) {
        if (r.other_user && !root)
            continue;
        ASSERT_TRUE(make(r.file)) << r.name;
        const QByteArray bytes = QFile::encodeName(path(r.file));
        if (r.age_s > 0) {
            const timespec times[2] = {{std::time(nullptr) - r.age_s, 0}, {std::time(nullptr) - r.age_s, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, bytes.constData(), times, 0), 0) << r.name;
        }
        if (r.locked) {
            locks.push_back(::open(bytes.constData(), O_RDWR));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX | LOCK_NB), 0) << r.name;
        }
        if (r.other_user)
            ASSERT_EQ(::chown(bytes.constData(), nobody, nogroup), 0) << r.name;
        if (r.kept)
            want << r.file;
    }
    // Names of the form that are no regular files: a folder, and a link to a file of the user's.
    ASSERT_TRUE(QDir(dir.path()).mkdir(ours.arg(boot).replace(".a.", ".folder.")));
    ASSERT_TRUE(make("victim", "someone's file"));
    ASSERT_TRUE(QFile::link(path("victim"), path(ours.arg(boot).replace(".a.", ".link."))));
    want << ours.arg(boot).replace(".a.", ".folder.") << ours.arg(boot).replace(".a.", ".link.") << "victim";

    // A save in progress in this process while another one starts.
    zo::save_file running(path("running.tif"));
    ASSERT_TRUE(running.open());
    want << QFileInfo(running.temporary_path()).fileName();

    ASSERT_TRUE(save("out.tif", "new"));
    want << "out.tif";
    want.sort();
    EXPECT_EQ(entries().join("\n").toStdString(), want.join("\n").toStdString());
    EXPECT_EQ(read("victim"), "someone's file");

    running.device().write("still mine");
    ASSERT_TRUE(running.finish_writing());
    EXPECT_TRUE(running.commit());
    EXPECT_EQ(read("running.tif"), "still mine");
    for (const int fd : locks)
        ::close(fd);
}

// The temporary name borrows the target's name cut in the file system's bytes, and leaves room
// for ExifTool's "_exiftool_tmp" beside it.
TEST_F(save_file_test, long_non_ascii_names_fit_the_file_system)
{
    struct row {
        const char* name;
        QString file;
    };
    const row rows[] = {
        {"78 CJK characters, 238 bytes", QString(78, QChar(0x5199)) + ".tif"},
        {"251 ASCII letters", QString(251, 'a') + ".tif"},
        {"62 characters of four bytes", QString::fromUcs4(std::u32string(62, U'\U0001F39E').c_str()) + ".tif"},
        {"two-byte letters and a long suffix", QString(100, QChar(0x00E9)) + ".tiff_backup"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_LE(QFile::encodeName(r.file).size(), 255);
        zo::save_file file(path(r.file));
        ASSERT_TRUE(file.open()) << file.error_string().toStdString();
        const QString temporary = QFileInfo(file.temporary_path()).fileName();
        const QByteArray bytes = QFile::encodeName(temporary);
        EXPECT_LE(bytes.size() + int(sizeof("_exiftool_tmp")) - 1, 255);
        EXPECT_EQ(QFile::decodeName(bytes), temporary);   // no character cut in two
        EXPECT_TRUE(temporary.endsWith("." + QFileInfo(r.file).suffix()));
        EXPECT_TRUE(make(temporary + "_exiftool_tmp"));
        ASSERT_TRUE(QFile::remove(path(temporary + "_exiftool_tmp")));
        file.device().write("long");
        ASSERT_TRUE(file.finish_writing());
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(read(r.file), "long");
    }
}

// As root: the new file is the earlier file's owner's, with its mode less the special bits. A
// file that root may write is replaced, as an open for writing would write it.
TEST_F(save_file_test, the_new_file_keeps_the_earlier_owner_and_mode_without_special_bits)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting another user's ownership needs root";
    struct row {
        const char* name;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        mode_t want;
    };
    const row rows[] = {
        {"nobody's private file", nobody, nogroup, 0600, 0600},
        {"nobody's setuid program", nobody, nogroup, 04755, 0755},
        {"a shared file with setgid and sticky bits", 0, 100, 03775, 0775},
        {"root's read-only file", 0, 0, 0444, 0444},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(make("earlier.tif", "earlier"));
        const QByteArray name = QFile::encodeName(path("earlier.tif"));
        ASSERT_EQ(::chown(name.constData(), r.uid, r.gid), 0);
        ASSERT_EQ(::chmod(name.constData(), r.mode), 0);
        ASSERT_TRUE(save("earlier.tif", "new"));
        EXPECT_EQ(read("earlier.tif"), "new");
        struct stat s {};
        ASSERT_EQ(::lstat(name.constData(), &s), 0);
        EXPECT_EQ(s.st_uid, r.uid);
        EXPECT_EQ(s.st_gid, r.gid);
        EXPECT_EQ(s.st_mode & 07777, r.want);
        ASSERT_TRUE(QFile::remove(path("earlier.tif")));
    }

    // A hard link is split: the saved name gets the new file, the other keeps the earlier one.
    ASSERT_TRUE(make("shared.tif", "earlier"));
    ASSERT_EQ(::link(QFile::encodeName(path("shared.tif")).constData(), QFile::encodeName(path("other.tif")).constData()), 0);
    ASSERT_TRUE(save("shared.tif", "new"));
    EXPECT_EQ(read("shared.tif"), "new");
    EXPECT_EQ(read("other.tif"), "earlier");
}

// The new pixels are the owner's alone until the commit, whatever the earlier file allows; the
// commit gives the earlier file's mode, or a new file's usual one (0666 less the umask).
TEST_F(save_file_test, the_temporary_is_private_until_the_commit_gives_the_file_its_mode)
{
    struct row {
        const char* name;
        int earlier;   // the earlier file's mode; -1: there is none
        mode_t mask;   // the umask
        mode_t want;
    };
    const row rows[] = {
        {"a private file", 0600, 022, 0600},
        {"a file for its group", 0640, 022, 0640},
        {"a file for everyone to read", 0644, 022, 0644},
        {"a file for its group to write", 0664, 022, 0664},
        {"a new file", -1, 027, 0640},
    };
    const mode_t before = ::umask(022);
    const auto restore = qScopeGuard([before] { ::umask(before); });
    const auto mode_of = [](const QString& file) {
        struct stat s {};
        return ::lstat(QFile::encodeName(file).constData(), &s) == 0 ? (s.st_mode & 07777) : mode_t(07777);
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QByteArray name = QFile::encodeName(path("out.tif"));
        if (r.earlier >= 0) {
            ASSERT_TRUE(make("out.tif", "earlier"));
            ASSERT_EQ(::chmod(name.constData(), static_cast<mode_t>(r.earlier)), 0);
        }
        ::umask(r.mask);
        zo::save_file file(path("out.tif"));
        ASSERT_TRUE(file.open());
        const QString temporary = file.temporary_path();
        EXPECT_EQ(mode_of(temporary), 0600u);
        file.device().write("new");
        ASSERT_TRUE(file.finish_writing());
        EXPECT_EQ(mode_of(temporary), 0600u);
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(mode_of(path("out.tif")), r.want);
        EXPECT_EQ(read("out.tif"), "new");
        ::umask(022);
        ASSERT_TRUE(QFile::remove(path("out.tif")));
    }
}

// In a folder with a default access list the kernel gives a new file its bits from the list, not
// from the umask: a new file saved there gets what any program's new file gets (here the group
// entry's write bit, which the umask alone would take away).
TEST_F(save_file_test, a_new_file_in_a_folder_with_a_default_access_list_gets_the_folders_mode)
{
    const auto entry = [](std::uint16_t tag, std::uint16_t perm) {
        QByteArray e(8, '\xff');
        e[0] = char(tag & 0xFF), e[1] = char(tag >> 8), e[2] = char(perm), e[3] = 0;
        return e;
    };
    // Owner rwx, owning group r-x, the list's mask rwx, others r-x; version 2, little-endian.
    const QByteArray list = QByteArray("\x02\0\0\0", 4) + entry(0x01, 7) + entry(0x04, 5) + entry(0x10, 7) + entry(0x20, 5);
    const QByteArray folder = QFile::encodeName(dir.path());
    if (::setxattr(folder.constData(), "system.posix_acl_default", list.constData(), list.size(), 0) != 0)
        GTEST_SKIP() << "the file system takes no access lists";
    const mode_t before = ::umask(077);
    const auto restore = qScopeGuard([before] { ::umask(before); });
    const auto bits_of = [](const QString& file) {
        struct stat s {};
        char acl[256] = {};
        const QByteArray name = QFile::encodeName(file);
        const ssize_t n = ::getxattr(name.constData(), "system.posix_acl_access", acl, sizeof acl);
        return std::make_pair(::lstat(name.constData(), &s) == 0 ? (s.st_mode & 07777) : mode_t(07777),
                              QByteArray(acl, static_cast<int>(std::max<ssize_t>(0, n))));
    };
    const int reference = ::open(QFile::encodeName(path("reference")).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(reference, 0);
    ::close(reference);
    ASSERT_EQ(bits_of(path("reference")).first, 0664u);

    zo::save_file file(path("out.tif"));
    ASSERT_TRUE(file.open());
    EXPECT_EQ(bits_of(file.temporary_path()).first & 077, 0u);
    file.device().write("new");
    ASSERT_TRUE(file.finish_writing());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(bits_of(path("out.tif")), bits_of(path("reference")));
}

// A tag writer that puts a file of its own at the temporary name (as ExifTool does when its copy
// back fails) fails the save: the file there is not the one written, locked and given the
// earlier file's mode, and the earlier file stays.
TEST_F(save_file_test, a_temporary_replaced_before_the_commit_fails_the_save)
{
    ASSERT_TRUE(make("earlier.tif", "earlier"));
    ASSERT_EQ(::chmod(QFile::encodeName(path("earlier.tif")).constData(), 0600), 0);
    zo::save_file file(path("earlier.tif"));
    ASSERT_TRUE(file.open());
    file.device().write("new");
    ASSERT_TRUE(file.finish_writing());
    ASSERT_TRUE(make("copy", "new, by another writer"));
    ASSERT_EQ(::rename(QFile::encodeName(path("copy")).constData(), QFile::encodeName(file.temporary_path()).constData()), 0);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(read("earlier.tif"), "earlier");
    EXPECT_EQ(entries(), QStringList({"earlier.tif"}));
}

// A program started while a save is open (ExifTool, started by the save's own tag write) holds
// nothing of it: neither its lock, which would keep the file from the sweep once this process
// was gone, nor a dropped file's space.
TEST_F(save_file_test, a_program_started_during_a_save_holds_nothing_of_it)
{
    zo::save_file file(path("out.tif"));
    ASSERT_TRUE(file.open());
    QProcess child;
    child.start("sh", {"-c", "ls -l /proc/self/fd/"});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QString fds = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_FALSE(fds.contains(QFileInfo(file.temporary_path()).fileName())) << fds.toStdString();
}

} // namespace
