// The record's full load with the real ExifTool reading the tags: orientation, file-kind flags,
// the colour space from EXIF, and what an event handled during the ExifTool wait sees.

#include "zo/exif/exiftool.h"
#include "zo/exif/tiff_directory_walk.h"
#include "zo/image/image_unified.h"
#include "zo/io/icc_profile_text.h"
#include "zo/io/image_freeimage.h"

#include "support/message_capture.h"
#include "support/stream_capture.h"
#include "support/image_load_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using zo_test::exiftool_write;
using zo_test::magick;
using zo_test::pattern_pixel;


using freeimage_record = zo::image_unified<zo::image_freeimage>;

class full_load : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString pattern_png(int width, int height) const
    {
        return zo_test::write_pattern_png(dir.path(), QStringLiteral("p%1x%2.png").arg(width).arg(height), width, height);
    }
    // A copy of `from` named `name` with the EXIF orientation number (1 to 8).
    QString oriented_copy(const QString& from, const QString& name, int exif) const
    {
        const QString to = path(name);
        QFile::remove(to);
        if (!QFile::copy(from, to) || !exiftool_write(to, {QStringLiteral("-Orientation#=%1").arg(exif)}))
            return QString();
        return to;
    }
    zo_test::stdout_capture out; // the loader's profile lines and the tone step's timings
    QTemporaryDir dir;
};

// Where pixel (x, y) of the upright image lies in the stored one, for the EXIF orientation
// numbers as the EXIF standard defines them (the stored image must be turned or mirrored so).
QPoint stored_position(int exif, int x, int y, int ws, int hs)
{
    switch (exif) {
    case 2: return {ws - 1 - x, y};          // mirror horizontal
    case 3: return {ws - 1 - x, hs - 1 - y}; // rotate 180
    case 4: return {x, hs - 1 - y};          // mirror vertical
    case 5: return {y, x};                   // mirror horizontal and rotate 270 CW
    case 6: return {y, hs - 1 - x};          // rotate 90 CW
    case 7: return {ws - 1 - y, hs - 1 - x}; // mirror horizontal and rotate 90 CW
    case 8: return {ws - 1 - y, x};          // rotate 270 CW
    default: return {x, y};
    }
}

QRgb bgra_at(const zo::image_freeimage& image, int x, int y)
{
    const unsigned char* p = image.scanline(y) + 4 * x;
    return qRgba(p[2], p[1], p[0], p[3]);
}

int red16_at(const zo::image_freeimage& image, int x, int y)
{
    std::uint16_t red = 0;
    std::memcpy(&red, image.scanline(y) + 8 * x, 2);
    return red;
}

TEST_F(full_load, every_orientation_turns_the_freeimage_store_upright)
{
    const int ws = 4;
    const int hs = 3;
    const QString png = pattern_png(ws, hs);
    const QString tiffs[] = {magick(png, {}, path("p8.tif")), magick(png, {"-depth", "16"}, path("p16.tif"))};
    std::vector<std::pair<QString, QStringList>> copies;
    for (const QString& tiff : tiffs) {
        for (int exif = 1; exif <= 8; ++exif) {
            const QString copy = path(QStringLiteral("o%1_%2").arg(exif).arg(QFileInfo(tiff).fileName()));
            ASSERT_TRUE(QFile::copy(tiff, copy));
            copies.push_back({copy, {QStringLiteral("-Orientation#=%1").arg(exif)}});
        }
    }
    ASSERT_TRUE(zo_test::exiftool_write_each(copies));
    for (const QString& tiff : tiffs) {
        for (int exif = 1; exif <= 8; ++exif) {
            SCOPED_TRACE(tiff.toStdString() + ", EXIF orientation " + std::to_string(exif));
            const QString file = path(QStringLiteral("o%1_%2").arg(exif).arg(QFileInfo(tiff).fileName()));
            freeimage_record image;
            ASSERT_TRUE(image.load(file, false, false, true));
            const bool swapped = exif >= 5;
            ASSERT_EQ(image.width(), swapped ? hs : ws);
            ASSERT_EQ(image.height(), swapped ? ws : hs);
            int wrong = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QPoint s = stored_position(exif, x, y, ws, hs);
                    const QRgb want = pattern_pixel(s.x(), s.y());
                    if (image.bytes_per_pixel() == 8)
                        wrong += red16_at(image, x, y) != qRed(want) * 257;
                    else
                        wrong += bgra_at(image, x, y) != want;
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_TRUE(image.is_tiff);
            EXPECT_FALSE(image.tags.at(QStringLiteral("Orientation")).isEmpty());
            // Turning never loses the profile or its transforms.
            EXPECT_EQ(zo::icc_profile_description(image.icc_profile), QStringLiteral("sRGB built-in"));
            EXPECT_NE(image.forward_transform(), nullptr);
        }
    }
}

// JPEGs are turned in every store; TIFFs in the Qt-read stores come upright from Qt's reader and
// are not turned a second time.
TEST_F(full_load, the_qt_read_stores_turn_jpegs_and_leave_tiffs_to_qt)
{
    const QString jpeg = oriented_copy(zo_test::write_block_jpeg(dir.path(), QStringLiteral("blocks.jpg"), 3, 2), QStringLiteral("turned.jpg"), 6);
    const QString tiff = oriented_copy(magick(pattern_png(3, 2), {}, path("small.tif")), QStringLiteral("turned.tif"), 6);
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_FALSE(tiff.isEmpty());
    {
        zo::image_unified<zo::image_crossbreed> image;
        ASSERT_TRUE(image.load(jpeg, false, false, true));
        ASSERT_EQ(image.size(), QSize(32, 48));
        // Upright (x, y) in blocks of 16 comes from stored block (y, 1 - x).
        for (int by = 0; by < 3; ++by) {
            for (int bx = 0; bx < 2; ++bx) {
                const QRgb got = image.pixel(bx * 16 + 8, by * 16 + 8);
                const QRgb want = pattern_pixel(by, 1 - bx);
                EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)), 8) << bx << "," << by;
            }
        }
    }
    {
        zo::image_unified<zo::image_crossbreed> image;
        ASSERT_TRUE(image.load(tiff, false, false, true));
        ASSERT_EQ(image.size(), QSize(2, 3));
        EXPECT_EQ(image.pixel(0, 0), pattern_pixel(0, 1));
        zo::image_unified<zo::image_simple<4, unsigned char>> simple;
        ASSERT_TRUE(simple.load(tiff, false, false, true));
        EXPECT_EQ(simple.width, 2);
        EXPECT_EQ(simple.height, 3);
    }
}

TEST_F(full_load, flags_follow_the_suffix_and_camera_raw_files_get_the_tone_step)
{
    const QString tiff = magick(pattern_png(3, 2), {"-depth", "16"}, path("source.tif"));
    const QString jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("source.jpg"), 1, 1);
    struct row { const char* name; QString from; bool jpeg, tiff, raw; };
    const row rows[] = {
        {"UPPER.JPG", jpeg, true, false, false},
        {"scan.jpeg", jpeg, true, false, false},
        {"scan.TIFF", tiff, false, true, false},
        {"camera.CR2", tiff, false, false, true},
        {"camera.cr2.bak", tiff, false, false, false},
        {"no_suffix", jpeg, false, false, false},
    };
    std::vector<std::pair<QString, QStringList>> copies;
    for (const row& r : rows) {
        ASSERT_TRUE(QFile::copy(r.from, path(QString::fromLatin1(r.name))));
        copies.push_back({path(QString::fromLatin1(r.name)), {QStringLiteral("-Orientation#=6")}});
    }
    ASSERT_TRUE(zo_test::exiftool_write_each(copies));
    freeimage_record image; // one image receives file after file, as in the image area
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(image.load(path(QString::fromLatin1(r.name)), false, false, true));
        EXPECT_EQ(image.is_jpeg, r.jpeg);
        EXPECT_EQ(image.is_tiff, r.tiff);
        EXPECT_EQ(image.is_raw, r.raw);
        EXPECT_EQ(image.tags.at(QStringLiteral("Orientation")), QStringLiteral("Rotate 90 CW"));
        if (r.raw) {
            // Raw files come out of their decoder upright: no second turn. Gamma 1/2.2 and the
            // 0.1 % stretch change the pixels.
            EXPECT_EQ(image.width(), 3);
            EXPECT_NE(red16_at(image, 0, 0), qRed(pattern_pixel(0, 0)) * 257);
        } else {
            EXPECT_EQ(image.width(), r.jpeg || QString::fromLatin1(r.name) == "no_suffix" ? 16 : 2);
        }
    }
    // After the raw file, the last (a JPEG without suffix) had no tone step.
    EXPECT_FALSE(image.is_raw);
}

TEST_F(full_load, the_orientation_entry_always_exists)
{
    freeimage_record image;
    ASSERT_TRUE(image.load(pattern_png(2, 2), false, false, true));
    EXPECT_EQ(image.tags.at(QStringLiteral("Orientation")), QString());
    EXPECT_EQ(image.tags.at(QStringLiteral("FileType")), QStringLiteral("PNG"));

    EXPECT_FALSE(image.load(path("missing.jpg"), false, false, true));
    EXPECT_FALSE(image.is_valid());
    EXPECT_TRUE(image.is_jpeg);
    EXPECT_EQ(image.tags.count(QStringLiteral("Orientation")), 1u);
    EXPECT_EQ(image.tags.count(QStringLiteral("FileType")), 0u);
}

TEST_F(full_load, adobe_rgb_from_the_exif_colour_space)
{
    const QString jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("adobe.jpg"), 2, 2);
    ASSERT_TRUE(exiftool_write(jpeg, {"-ColorSpace#=65535", "-InteropIndex=R03"}));
    freeimage_record image;
    ASSERT_TRUE(image.load(jpeg, false, false, true));
    EXPECT_EQ(image.tags.at(QStringLiteral("ColorSpace")), QStringLiteral("Uncalibrated"));
    EXPECT_EQ(zo::icc_profile_description(image.icc_profile), QStringLiteral("Compatible with Adobe RGB (1998)"));
    EXPECT_NE(out.text().find("AdobeRGB profile detected\n"), std::string::npos);
}

// The full load waits for ExifTool while events run; an event handled meanwhile sees the previous
// image whole: its pixels with its own tags and flags.
TEST_F(full_load, an_event_during_the_exiftool_wait_sees_the_previous_image)
{
    freeimage_record image;
    ASSERT_TRUE(image.load(zo_test::write_block_jpeg(dir.path(), QStringLiteral("first.jpg"), 1, 1), false, false, true));
    // The real ExifTool behind a pipe that holds each ready line back for a moment: otherwise the
    // reply may be in before the load starts waiting, no event runs in between, and the case
    // this test is about never happens.
    const QString slow = path(QStringLiteral("slow_exiftool.sh"));
    {
        QFile script(slow);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexiftool \"$@\" | while IFS= read -r line; do\n"
                     "  case \"$line\" in \"{ready\"*) sleep 0.3 ;; esac\n"
                     "  printf '%s\\n' \"$line\"\ndone\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    zo::exiftool::shutdown_if_running();
    zo::exiftool::set_program(slow);
    const auto restore = qScopeGuard([] {
        zo::exiftool::shutdown_if_running();
        zo::exiftool::set_program(QString());
    });
    const QString second = magick(pattern_png(5, 3), {}, path("second.tif"));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        seen = true;
        EXPECT_TRUE(image.is_jpeg);
        EXPECT_FALSE(image.is_tiff);
        EXPECT_EQ(image.width(), 16);
        EXPECT_EQ(image.tags.at(QStringLiteral("FileType")), QStringLiteral("JPEG"));
    });
    ASSERT_TRUE(image.load(second, false, false, true));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(image.is_tiff);
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(image.tags.at(QStringLiteral("FileType")), QStringLiteral("TIFF"));
}

// A TIFF whose EXIF directory's Interop pointer leads back to the first directory never reaches
// ExifTool, which would follow it until its memory cap ends it: the pixels load without the tags
// and the log says why, each time the file is opened.
TEST_F(full_load, a_tiff_whose_directories_loop_loads_its_pixels_without_asking_exiftool)
{
    const QString loop = path(QStringLiteral("loop.tif"));
    ASSERT_TRUE(zo_test::write_bytes(loop, zo_test::tiff_interop_loop(4, 3)));
    const zo_test::message_capture messages;

    freeimage_record image;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(image.load(loop, false, false, true));
        EXPECT_EQ(image.width(), 4);
        EXPECT_EQ(image.height(), 3);
        EXPECT_TRUE(image.is_tiff);
        EXPECT_EQ(image.tags.count(QStringLiteral("FileType")), 0u);
    }
    EXPECT_EQ(messages.count_containing(
                  QStringLiteral("Not sent to exiftool: its directories point back at each other ('%1')").arg(loop)),
              2);
    EXPECT_EQ(messages.count_containing(QStringLiteral("ran out of")), 0);

    ASSERT_TRUE(image.load(zo_test::write_block_jpeg(dir.path(), QStringLiteral("next.jpg"), 1, 1), false, false, true));
    EXPECT_EQ(image.tags.at(QStringLiteral("FileType")), QStringLiteral("JPEG"));
}

// ExifTool runs out of memory on the tags of a TIFF whose directories loop behind more pages
// than the bridge's walk reads. The pixels load without the tags, the log says why, the next
// file's tags come from a new ExifTool, and the same file opened again does not cost ExifTool
// again.
TEST_F(full_load, a_tiff_whose_tags_exhaust_exiftool_loads_its_pixels_without_them)
{
    const QString loop = path(QStringLiteral("loop.tif"));
    ASSERT_TRUE(zo_test::write_bytes(loop, zo_test::tiff_interop_loop_after_pages(4, 3, zo::tiff_walk_most_directories)));
    const zo_test::message_capture messages;

    freeimage_record image;
    ASSERT_TRUE(image.load(loop, false, false, true));
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 3);
    EXPECT_TRUE(image.is_tiff);
    EXPECT_EQ(image.tags.count(QStringLiteral("FileType")), 0u);
    EXPECT_EQ(messages.count_containing(QStringLiteral("exiftool ran out of memory on '%1'").arg(loop)), 1);

    ASSERT_TRUE(image.load(zo_test::write_block_jpeg(dir.path(), QStringLiteral("next.jpg"), 1, 1), false, false, true));
    EXPECT_EQ(image.tags.at(QStringLiteral("FileType")), QStringLiteral("JPEG"));

    ASSERT_TRUE(image.load(loop, false, false, true));
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.tags.count(QStringLiteral("FileType")), 0u);
    EXPECT_EQ(messages.count_containing(QStringLiteral("ran out of memory on '%1' before").arg(loop)), 1);
}

} // namespace
