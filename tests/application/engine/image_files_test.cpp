// Listing a folder's image files by name pattern.

#include "engine/image_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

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

TEST(image_files, unreadable_files_and_folders_are_left_out)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file and folder whatever its permissions";
    QTemporaryDir dir;
    const QString d = dir.path();
    touch(d + "/open.png");
    touch(d + "/locked.png");
    ASSERT_TRUE(QDir(d).mkpath("closed.jpg"));
    touch(d + "/closed.jpg/inside.png");
    ASSERT_TRUE(QFile::setPermissions(d + "/locked.png", QFileDevice::Permissions()));
    ASSERT_TRUE(QFile::setPermissions(d + "/closed.jpg", QFileDevice::Permissions()));
    EXPECT_EQ(engine::scan_image_files(d, true), QStringList{d + "/open.png"});
    EXPECT_TRUE(engine::scan_image_files(d + "/closed.jpg", true).isEmpty());
    QFile::setPermissions(d + "/closed.jpg", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
