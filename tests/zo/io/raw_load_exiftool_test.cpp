// A camera raw file through the record's full load with the real ExifTool reading its tags:
// LibRaw turns it upright from its orientation, and the load must not turn it again.

#include "zo/exif/exiftool.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include "support/stream_capture.h"
#include "support/raw_dng_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {


using freeimage_record = zo::image_unified<zo::image_freeimage>;

TEST(raw_full_load, a_turned_dng_is_turned_once_and_gets_the_tone_step)
{
    // A DNG under the name of another camera raw format is decoded as raw all the same.
    for (const char* name : {"turned.DNG", "renamed.nef"}) {
    SCOPED_TRACE(name);
    QTemporaryDir dir;
    zo_test::raw_dng_options options;
    options.orientation = 6; // rotate 90 CW
    const QString file = zo_test::write_raw_dng(dir.path(), QString::fromLatin1(name), options);
    zo_test::stdout_capture out;

    freeimage_record image;
    ASSERT_TRUE(image.load(file, false, false, true));
    EXPECT_TRUE(image.is_raw);
    EXPECT_EQ(image.tags.at(QStringLiteral("Orientation")), QStringLiteral("Rotate 90 CW"));
    // The active area is 74 x 70; LibRaw's turn makes it 70 x 74, a second turn would undo it.
    ASSERT_EQ(image.bytes_per_pixel(), 8);
    ASSERT_EQ(image.width(), 70);
    ASSERT_EQ(image.height(), 74);

    // The same pixels as the decoder's, with the tone step and nothing else.
    freeimage_record decoded;
    decoded.is_raw = true;
    ASSERT_TRUE(decoded.load(file, true, false, true));
    ASSERT_EQ(decoded.width(), image.width());
    for (int y = 0; y < image.height(); ++y)
        ASSERT_EQ(std::memcmp(image.scanline(y), decoded.scanline(y), std::size_t(image.width()) * 8), 0) << "row " << y;
    }
}

} // namespace
