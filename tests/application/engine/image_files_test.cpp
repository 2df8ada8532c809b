// Listing a folder's image files by name pattern.

#include "engine/image_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

// The listing comes in the file system's order: compare it sorted.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(image_files, the_listed_suffixes_in_any_case_and_only_matching_folders_are_entered)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* name : {"a.jpg", "B.PNG", "c.jpeg", "d.tiff", "e.TIF", "f.bmp", "notes.txt", "g.webp", "h.png.txt"})
        touch(d + "/" + name);
    ASSERT_TRUE(QFile::link(d + "/a.jpg", d + "/link.png"));
    // A folder counts only when its own name matches: "roll.tif" is entered, "sub" is not.
    ASSERT_TRUE(QDir(d).mkpath("roll.tif/inner.jpg"));
    ASSERT_TRUE(QDir(d).mkpath("sub"));
    touch(d + "/roll.tif/x.png");
    touch(d + "/roll.tif/inner.jpg/z.bmp");
    touch(d + "/sub/y.png");
    ASSERT_TRUE(QFile::link(d + "/roll.tif", d + "/linked.tif"));

    const QStringList flat = {d + "/B.PNG", d + "/a.jpg", d + "/c.jpeg", d + "/d.tiff", d + "/e.TIF", d + "/f.bmp"};
    EXPECT_EQ(sorted(engine::scan_image_files(d, false)), flat);
    EXPECT_EQ(sorted(engine::scan_image_files(d, true)),
              sorted(flat + QStringList{d + "/roll.tif/x.png", d + "/roll.tif/inner.jpg/z.bmp"}));
    // A relative folder gives absolute paths too.
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(d + "/roll.tif"));
    EXPECT_EQ(engine::scan_image_files(".", false), QStringList{d + "/roll.tif/x.png"});
    ASSERT_TRUE(QDir::setCurrent(was));

    EXPECT_TRUE(engine::scan_image_files(d + "/missing", true).isEmpty());
    EXPECT_TRUE(engine::scan_image_files(d + "/a.jpg", true).isEmpty()) << "a file is no folder";
}

// The recursive listing of each folder, sorted, as a user whom file permissions bind. Root reads
// every file and folder whatever its permissions, so as root the listing runs in a child that
// drops to user nobody and hands it back through a pipe. Empty when that child failed.
std::optional<std::vector<QStringList>> scans_bound_by_permissions(const QStringList& folders)
{
    const auto scan_all = [&] {
        std::vector<QStringList> lists;
        for (const QString& folder : folders)
            lists.push_back(sorted(engine::scan_image_files(folder, true)));
        return lists;
    };
    if (::geteuid() != 0)
        return scan_all();
    constexpr uid_t nobody = 65534;
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        QByteArray text;   // each list's paths on lines of their own, then a NUL
        for (const QStringList& list : scan_all())
            text += list.join('\n').toUtf8() + '\0';
        ::_exit(::write(fds[1], text.constData(), text.size()) == text.size() ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<int>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::vector<QStringList> lists;
    QList<QByteArray> parts = text.split('\0');
    parts.removeLast();   // what follows the last NUL
    for (const QByteArray& part : parts)
        lists.push_back(part.isEmpty() ? QStringList() : QString::fromUtf8(part).split('\n'));
    return lists;
}

TEST(image_files, unreadable_files_and_folders_are_left_out)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // Others may enter the folder and read what it holds unless a permission below says no.
    ASSERT_TRUE(QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::ExeOther));
    touch(d + "/open.png");
    touch(d + "/locked.png");
    ASSERT_TRUE(QDir(d).mkpath("closed.jpg"));
    touch(d + "/closed.jpg/inside.png");
    ASSERT_TRUE(QFile::setPermissions(d + "/open.png", QFileDevice::ReadOwner | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(d + "/locked.png", QFileDevice::Permissions()));
    ASSERT_TRUE(QFile::setPermissions(d + "/closed.jpg", QFileDevice::Permissions()));
    const auto lists = scans_bound_by_permissions({d, d + "/closed.jpg"});
    QFile::setPermissions(d + "/closed.jpg", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(lists) << "the listing as another user failed";
    ASSERT_EQ(lists->size(), 2u);
    EXPECT_EQ(lists->at(0).join(", ").toStdString(), (d + "/open.png").toStdString());
    EXPECT_EQ(lists->at(1).join(", ").toStdString(), "");
}

} // namespace
