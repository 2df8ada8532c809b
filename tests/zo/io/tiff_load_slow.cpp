// A scan of real size near the TIFF byte bound: a 16-bit RGB negative of 9000 x 6000 as
// ImageMagick writes it in Deflate strips of 16 rows with the horizontal predictor, whose smooth
// gradient packs 324 MB of rows into some 380 KB (about 850 to 1, against Deflate's best of 1032),
// loads at its size on the FreeImage road and on Qt's. Some 15 s (label "slow").

#include "zo/core/exif_tag_map.h"
#include "zo/image/image_file_reader.h"
#include "zo/io/raw_decoder.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"
#include "support/image_load_fixtures.h"

#include <QDir>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(tiff_load_slow, a_16_bit_negative_of_9000_by_6000_in_deflate_strips_loads)
{
    zo::init_image_libraries();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("negative.tif"));
    ASSERT_TRUE(zo_test::run_image_tool(QStringLiteral("convert"),
                                        {"-size", "9000x6000", "gradient:#e8c8a0-#302418", "-depth", "16", "-compress",
                                         "zip", file}));
    {
        const zo::image_freeimage image(file, zo::exif_tag_map());
        EXPECT_EQ(QSize(image.width(), image.height()), QSize(9000, 6000));
    }
    EXPECT_EQ(zo::read_image_file_contained(file, 4, "test").size(), QSize(9000, 6000));
}

} // namespace
