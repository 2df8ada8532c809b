/*
 * Loads a small synthetic scan into a MainWindow and checks what saving the developed picture
 * produces. One test compares the developed pixels with a second develop through develop_pixels
 * and with the written PNG read back. The others call save_developed_image and look at both its
 * return value and the file system, so a refusal that still leaves a file fails. Each test clears
 * QSettings before it builds the window, which restores stored values during construction, and
 * works in its own temporary directory.
 */
#include "mainwindow.h"

#include "zo/io/image_freeimage.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A small negative-like scan with every row different, so a shifted or flipped copy shows.
QString write_scan(const QTemporaryDir& dir)
{
    QImage scan(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x)
            scan.setPixel(x, y, qRgb(120 + x, 60 + y * 2, 30 + (x ^ y) % 40));
    const QString path = dir.path() + "/scan.png";
    EXPECT_TRUE(scan.save(path));
    return path;
}

} // namespace

TEST(mainwindow_saving, the_product_is_the_whole_scan_developed_at_one_to_one)
{
    QTemporaryDir dir;
    QSettings().clear();
    MainWindow w;
    ASSERT_TRUE(w.load_image(write_scan(dir)));
    const QSize scan = w.image_rotated_cropped.size();
    ASSERT_EQ(scan, QSize(96, 64));

    const auto developed = w.develop_full_size();
    ASSERT_EQ(developed.width(), 96);
    ASSERT_EQ(developed.height(), 64);

    // The same develop through the kernel's own entry, frame as left by the product.
    zo::image_unified<zo::image_crossbreed> reference(96, 64);
    w.develop_pixels(reference, true, true);
    // A raw comparison of 24576 bytes: 4 bytes per pixel leave no padding at the row ends.
    EXPECT_EQ(std::memcmp(developed.bits(), reference.constBits(), 96 * 64 * 4), 0);

    // Written as PNG, it decodes to those pixels (alpha opaque).
    const QString png = dir.path() + "/out.png";
    ASSERT_TRUE(w.write_developed_image(developed, png));
    const QImage back = QImage(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), QSize(96, 64));
    EXPECT_EQ(std::memcmp(back.constBits(), reference.constBits(), 96 * 64 * 4), 0);
}

TEST(mainwindow_saving, names_the_writer_cannot_take_write_nothing)
{
    QTemporaryDir dir;
    QSettings().clear();
    MainWindow w;
    ASSERT_TRUE(w.load_image(write_scan(dir)));
    // An ordinary file called plain, so that "/plain/x.png" in the table has a parent that cannot
    // hold files.
    QFile plain(dir.path() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    struct row {
        const char* name;
        bool written;
    };
    const row rows[] = {
        {"/x.tagra", true},          // offered with ".tga": written as TGA
        {"/x.TGA", true},
        {"/x.txt", false},
        {"/x", false},
        {"/missing/x.png", false},
        {"/plain/x.png", false},     // under a regular file
    };
    for (const row& r : rows) {
        const QString path = dir.path() + r.name;
        EXPECT_EQ(w.save_developed_image(path), r.written) << r.name;
        EXPECT_EQ(QFile::exists(path), r.written) << r.name;
    }
    // The format is named because ".tagra" is not a suffix QImage knows.
    EXPECT_EQ(QImage(dir.path() + "/x.tagra", "TGA").size(), QSize(96, 64));
}

TEST(mainwindow_saving, nothing_developed_writes_nothing)
{
    QTemporaryDir dir;
    QSettings().clear();
    MainWindow w;
    const QString path = dir.path() + "/x.png";
    EXPECT_FALSE(w.save_developed_image(path));
    EXPECT_FALSE(QFile::exists(path));
}
