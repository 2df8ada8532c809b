// The record's save with the metadata write-back, read back with the real ExifTool: the
// orientation reset, the source's tags and colour profile in the new file, the encoders' settings
// (JPEG quality and 4:2:2 subsampling, TIFF LZW), and the "_original" rule.

#include "zo/exif/exiftool.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include "support/stream_capture.h"
#include "support/image_load_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {


using freeimage_record = zo::image_unified<zo::image_freeimage>;

class save_with_tags : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // exiftool's values of the tags, one line each, "-" for a missing one; numbers with -n.
    static QString tag_values(const QString& file, const QStringList& tags, bool numbers)
    {
        QStringList arguments {QStringLiteral("-s3"), QStringLiteral("-f")};
        if (numbers)
            arguments << QStringLiteral("-n");
        for (const QString& tag : tags)
            arguments << QLatin1Char('-') + tag;
        QByteArray out;
        if (!zo_test::run_image_tool(QStringLiteral("exiftool"), arguments << file, &out))
            return QString();
        return QString::fromUtf8(out).trimmed();
    }

    static QByteArray icc_profile_in(const QString& file)
    {
        QByteArray out;
        zo_test::run_image_tool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), file}, &out);
        return out;
    }

    // A JPEG of 64 x 32 pixels with a wide-gamut profile, turned by its EXIF orientation 6
    // (rotate 90 CW), an Artist (a name on the write-back filter's list) and an XMP
    // AltTextAccessibility (one that passes); loaded into a record the way the image area does.
    void load_source()
    {
        cmsHPROFILE wide = zo_test::wide_gamut_profile("wide test gamut");
        ASSERT_TRUE(cmsSaveProfileToFile(wide, QFile::encodeName(path("wide.icc")).constData()));
        cmsCloseProfile(wide);
        profile = zo_test::read_bytes(path("wide.icc"));
        const QString jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("source.jpg"), 4, 2);
        ASSERT_TRUE(zo_test::exiftool_write(jpeg, {QStringLiteral("-ICC_Profile<=") + path("wide.icc"),
                                                   QStringLiteral("-Orientation#=6"), QStringLiteral("-Artist=Film Lab"),
                                                   QStringLiteral("-AltTextAccessibility=Film scan")}));
        ASSERT_TRUE(source.load(jpeg, false, false, true));
        ASSERT_EQ(source.width(), 32);
        ASSERT_EQ(source.tags.at(QStringLiteral("Orientation")), QStringLiteral("Rotate 90 CW"));
        const FIICCPROFILE* record = source.get_icc_profile();
        ASSERT_EQ(QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size)), profile);
    }

    zo_test::stdout_capture out; // the loader's profile lines
    QTemporaryDir dir;
    QByteArray profile;
    freeimage_record source;
};

TEST_F(save_with_tags, each_format_carries_the_tags_the_profile_and_the_upright_orientation)
{
    load_source();
    struct row {
        const char* file;
        QStringList tags;      // printed values
        const char* values;
    };
    const row rows[] = {
        {"out.jpg", {"Orientation", "AltTextAccessibility", "Artist", "YCbCrSubSampling"},
         "Horizontal (normal)\nFilm scan\n-\nYCbCr4:2:2 (2 1)"},
        {"out.tif", {"Orientation", "AltTextAccessibility", "Artist", "Compression"},
         "Horizontal (normal)\nFilm scan\n-\nLZW"},
        {"out.png", {"Orientation", "AltTextAccessibility", "Artist"}, "Horizontal (normal)\nFilm scan\n-"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        const QString file = path(QString::fromLatin1(r.file));
        ASSERT_TRUE(source.save(file, QString(), 95, 1, true, true, false));
        EXPECT_EQ(tag_values(file, r.tags, false).toStdString(), r.values);
        EXPECT_EQ(icc_profile_in(file), profile);
        EXPECT_EQ(tag_values(file, {"ImageWidth", "ImageHeight"}, true), QStringLiteral("32\n64"));
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("_original")));
    }
    QByteArray quality;
    ASSERT_TRUE(zo_test::run_image_tool(QStringLiteral("identify"), {"-format", "%Q", path("out.jpg")}, &quality));
    EXPECT_EQ(quality.trimmed().toStdString(), "95");
    // ExifTool rewrote the files in place; FreeImage still reads them whole.
    FIBITMAP* tiff = FreeImage_Load(FIF_TIFF, QFile::encodeName(path("out.tif")).constData(), 0);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(tiff), 32u);
    FreeImage_Unload(tiff);
}

TEST_F(save_with_tags, the_orientation_and_tag_switches)
{
    load_source();
    struct row {
        const char* name;
        bool copy_tags;
        bool reset_orientation;
        const char* values;   // Orientation, AltTextAccessibility
    };
    const row rows[] = {
        {"tags and reset", true, true, "1\nFilm scan"},
        {"tags, no reset: the source's orientation never follows", true, false, "-\nFilm scan"},
        {"reset only", false, true, "1\n-"},
        {"neither", false, false, "-\n-"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = path(QStringLiteral("switch.jpg"));
        QFile::remove(file);
        ASSERT_TRUE(source.save(file, QString(), -1, 1, r.copy_tags, r.reset_orientation, false));
        EXPECT_EQ(tag_values(file, {"Orientation", "AltTextAccessibility"}, true).toStdString(), r.values);
    }
    ASSERT_TRUE(source.save(path("skipped.jpg"), QString(), -1, 1, true, true, true));
    EXPECT_EQ(tag_values(path("skipped.jpg"), {"Orientation", "AltTextAccessibility"}, true), QStringLiteral("-\n-"));
}

TEST_F(save_with_tags, the_qt_written_stores_get_the_tags_too)
{
    load_source();
    zo::image_unified<zo::image_crossbreed> developed(source);
    developed.tags = source.tags;
    ASSERT_TRUE(developed.save(path("c.jpg"), QString(), 90, 1, true, true, false));
    EXPECT_EQ(tag_values(path("c.jpg"), {"Orientation", "AltTextAccessibility"}, true), QStringLiteral("1\nFilm scan"));
    zo::image_unified<zo::image_simple<1, unsigned char>> grey(4, 4);
    std::fill_n(grey.data, 16, static_cast<unsigned char>(128));
    ASSERT_TRUE(grey.save(path("g.png"), -1, 1, true, true, false));
    EXPECT_EQ(tag_values(path("g.png"), {"Orientation"}, true), QStringLiteral("1"));
}

// ExifTool writes in place, so a file named like its backup was there before and is the user's.
TEST_F(save_with_tags, a_file_named_like_the_backup_stays)
{
    freeimage_record image(8, 8);
    ASSERT_TRUE(zo_test::write_bytes(path("kept.jpg_original"), "user's own file"));
    ASSERT_TRUE(image.save(path("kept.jpg"), QString(), 90, 1, true, true, false));
    EXPECT_EQ(tag_values(path("kept.jpg"), {"Orientation"}, true), QStringLiteral("1"));
    EXPECT_EQ(zo_test::read_bytes(path("kept.jpg_original")), "user's own file");
}

// A format ExifTool can't write keeps its pixels: the save still succeeds.
TEST_F(save_with_tags, a_refused_metadata_write_keeps_the_pixels)
{
    freeimage_record image(8, 8);
    const zo_test::load_warning_capture warnings;
    ASSERT_TRUE(image.save(path("plain.bmp"), QString(), -1, 1, true, true, false));
    FIBITMAP* bmp = FreeImage_Load(FIF_BMP, QFile::encodeName(path("plain.bmp")).constData(), 0);
    ASSERT_NE(bmp, nullptr);
    FreeImage_Unload(bmp);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {"plain.bmp"});
}

// A name of 238 bytes, 78 CJK characters and ".tif": the temporary file beside it, and ExifTool's beside
// that, fit the file system's 255 bytes, and the tags go in.
TEST_F(save_with_tags, a_long_non_ascii_name_gets_its_tags)
{
    freeimage_record image(8, 8);
    image.tags[QStringLiteral("AltTextAccessibility")] = QStringLiteral("Long name");
    const QString file = path(QString(78, QChar(0x5199)) + QStringLiteral(".tif"));
    ASSERT_EQ(QFile::encodeName(QFileInfo(file).fileName()).size(), 238);
    ASSERT_TRUE(image.save(file, QString(), -1, 1, true, true, false));
    EXPECT_EQ(tag_values(file, {"Orientation", "AltTextAccessibility"}, true), QStringLiteral("1\nLong name"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
}

} // namespace
