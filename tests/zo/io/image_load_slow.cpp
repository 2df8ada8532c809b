// Large photographs near the file rule's reach load at their size on both roads, in the decoder
// process and within its limits: a 108-megapixel JPEG of a noisy scene takes well under a byte a
// pixel, far more than the rule asks (a byte per 1024 pixels); a 24-megapixel progressive JPEG
// of ten scans, as cameras and editors write them, has FreeImage's header read walk its scans.
// Making and decoding them takes some 30 s and 2 GB (label "slow").

#include "zo/image/image_file_reader.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/raw_decoder.h"
#include "support/process_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A scene of width x height pixels: smooth gradients with noise of +-12 levels, written as a PPM
// row by row (so the test never holds it whole) and coded by cjpeg at quality 90 with `options`.
QString noisy_scene_jpeg(const QString& folder, int width, int height, const QStringList& options = {})
{
    const QString ppm = folder + QStringLiteral("/scene.ppm");
    QFile out(ppm);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write("P6\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n");
    QRandomGenerator noise(17);
    std::vector<char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int base[3] = {x * 200 / width + 20, y * 200 / height + 20, (x + y) * 100 / (width + height) + 60};
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x) * 3 + c] = static_cast<char>(base[c] + noise.bounded(-12, 13));
        }
        if (out.write(row.data(), static_cast<qint64>(row.size())) != static_cast<qint64>(row.size()))
            return {};
    }
    out.close();
    const QString jpeg = folder + QStringLiteral("/scene.jpg");
    const zo_test::process_result coded = zo_test::run_process(
        QStringLiteral("cjpeg"), QStringList{QStringLiteral("-quality"), QStringLiteral("90")} + options + QStringList{QStringLiteral("-outfile"), jpeg, ppm},
        QProcessEnvironment::systemEnvironment(), 120000);
    QFile::remove(ppm);
    return coded.finished && coded.exit_code == 0 ? jpeg : QString();
}

} // namespace

TEST(large_photographs, a_108_megapixel_noisy_scene_loads_at_its_size_on_both_roads)
{
    QTemporaryDir dir;
    const QString jpeg = noisy_scene_jpeg(dir.path(), 12000, 9000);
    ASSERT_FALSE(jpeg.isEmpty());
    const qint64 bytes = QFileInfo(jpeg).size();
    // About 0.4 bytes a pixel, as a camera's noisy JPEG: 1024 pixels a byte is far off.
    EXPECT_GT(bytes, 12000LL * 9000 / 20);
    {
        const zo::image_freeimage image(jpeg, exif_tag_map());
        EXPECT_EQ(image.width(), 12000);
        EXPECT_EQ(image.height(), 9000);
    }
    const QImage read = zo::read_image_file_contained(jpeg, 4, "test");
    EXPECT_EQ(read.size(), QSize(12000, 9000));
}

TEST(large_photographs, a_24_megapixel_progressive_jpeg_of_ten_scans_loads_on_both_roads)
{
    QTemporaryDir dir;
    const QString jpeg = noisy_scene_jpeg(dir.path(), 6000, 4000, {QStringLiteral("-progressive")});
    ASSERT_FALSE(jpeg.isEmpty());
    {
        const zo::image_freeimage image(jpeg, exif_tag_map());
        EXPECT_EQ(image.width(), 6000);
        EXPECT_EQ(image.height(), 4000);
    }
    EXPECT_EQ(zo::read_image_file_contained(jpeg, 4, "test").size(), QSize(6000, 4000));
}
