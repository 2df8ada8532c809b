// The product is developed straight into the bitmap that is written. What it writes must be what
// the plain road writes: the develop into an image of its own, copied into a bitmap that takes
// the scan's profile. Compared as decoded pixels, embedded profile and tags.

#include "mainwindow.h"

#include "zo/exif/exiftool.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"
#include "zo/views/widget_image_area.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A 16-bit negative with a wide-gamut profile of its own and a tag, as a scanner writes it.
QString write_negative(const QTemporaryDir& dir)
{
    zo::init_image_libraries();
    QFile adobe(QStringLiteral(":/data/icc/AdobeRGB1998.icc"));
    EXPECT_TRUE(adobe.open(QIODevice::ReadOnly));
    QByteArray profile = adobe.readAll();
    FIBITMAP* scan = FreeImage_AllocateT(FIT_RGB16, 77, 45);
    for (int y = 0; y < 45; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(scan, y));
        for (int x = 0; x < 77; ++x) {
            row[x].red = static_cast<WORD>(52000 - x * 300 + y * 17);
            row[x].green = static_cast<WORD>(36000 - y * 500 + (x ^ y) * 40);
            row[x].blue = static_cast<WORD>(22000 + x * 90 - y * 60);
        }
    }
    FreeImage_CreateICCProfile(scan, profile.data(), profile.size());
    const QString path = dir.path() + "/negative.tif";
    EXPECT_TRUE(FreeImage_Save(FIF_TIFF, scan, QFile::encodeName(path).constData(), TIFF_NONE));
    FreeImage_Unload(scan);
    EXPECT_TRUE(zo::exiftool::write_tags(path, {{QStringLiteral("Artist"), QStringLiteral("Ann")}}));
    return path;
}

// The tags of a written file, without those that name the file itself.
zo::exif_tag_map content_tags(const QString& path)
{
    zo::exif_tag_map tags = zo::exiftool::read_tags(path, false, false);
    for (auto it = tags.begin(); it != tags.end();) {
        if (it->first.startsWith(QLatin1String("File")) || it->first == QLatin1String("Directory"))
            it = tags.erase(it);
        else
            ++it;
    }
    return tags;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The profile an image was loaded with. A file that carries none is given an sRGB profile made
// as it loads, whose header holds the time it was made (bytes 24 to 35): that is blanked, or two
// loads a second apart would differ.
QByteArray embedded_profile(const zo::image_freeimage& image)
{
    const FIICCPROFILE* record = image.get_icc_profile();
    QByteArray bytes = record && record->data
                           ? QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size))
                           : QByteArray();
    constexpr int made_at = 24;
    constexpr int made_at_size = 12;
    if (bytes.size() >= made_at + made_at_size)
        bytes.replace(made_at, made_at_size, QByteArray(made_at_size, '\0'));
    return bytes;
}

} // namespace

TEST(mainwindow_product_road, writes_what_the_plain_road_writes)
{
    QTemporaryDir dir;
    QSettings().clear();
    MainWindow w;
    ASSERT_TRUE(w.load_image(write_negative(dir)));
    const int width = w.image_rotated_cropped.width();
    const int height = w.image_rotated_cropped.height();
    ASSERT_EQ(QSize(width, height), QSize(77, 45));

    for (const char* suffix : {"jpg", "png", "tif"}) {
        SCOPED_TRACE(suffix);
        const QString fast = dir.path() + "/fast." + suffix;
        ASSERT_TRUE(w.save_developed_image(fast));

        // The frame is as the product left it: the whole scan at one to one.
        zo::image_unified<zo::image_crossbreed> own(width, height);
        w.develop_pixels(own, true, true);
        zo::image_unified<zo::image_freeimage> copied(width, height);
        std::memcpy(copied.bits(), own.constBits(), static_cast<std::size_t>(width) * height * 4);
        copied.copy_icc_profile_from(w.image_area->image_original);
        const QString plain = dir.path() + "/plain." + suffix;
        ASSERT_TRUE(w.write_developed_image(copied, plain));

        const zo::image_freeimage fast_back(fast, zo::exif_tag_map());
        const zo::image_freeimage plain_back(plain, zo::exif_tag_map());
        ASSERT_EQ(fast_back.byte_count(), plain_back.byte_count());
        ASSERT_GT(fast_back.byte_count(), 0);
        EXPECT_EQ(std::memcmp(fast_back.bits(), plain_back.bits(), static_cast<std::size_t>(fast_back.byte_count())), 0);
        EXPECT_FALSE(embedded_profile(fast_back).isEmpty());
        EXPECT_EQ(embedded_profile(fast_back), embedded_profile(plain_back));
        EXPECT_EQ(content_tags(fast), content_tags(plain));
        // The same encoder given the same rows: a JPEG developed straight into 24-bit rows is the
        // file the 24-bit copy of the 32-bit product gave, byte for byte.
        EXPECT_EQ(file_bytes(fast), file_bytes(plain));
    }
}
