// The stain remover's debug images, saved through the image record with the real ExifTool: the
// three files, their contents, and the folder text taken as a plain prefix.

#include "zo/filters/stain_remover.h"

#include "filter_test_images.h"
#include "support/stream_capture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace filters_test;

// Edge pixels: the single one at (1, 1) is removed with size 2; the pair at (4, 0)..(4, 1) stays.
zo::image_unified<s4> edge_image()
{
    return make_image<s4>(6, 3, [](int x, int y) {
        const bool edge = (x == 1 && y == 1) || (x == 4 && y <= 1);
        return edge ? 0xFF00FF00u : 0xFF000000u;
    });
}

// The grey levels of a saved 8-bit file, row by row.
std::vector<int> grey_levels(const QString& path)
{
    const QImage image(path);
    std::vector<int> levels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            levels.push_back(qGray(image.pixel(x, y)));
    return levels;
}

TEST(stain_remover_debug_images, the_mask_the_result_and_their_difference)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto image = edge_image();
    std::string printed;
    {
        zo_test::stdout_capture capture;
        zo::apply_stain_remover(image, 2, true, true, dir.path() + QLatin1Char('/'));
        printed = capture.text();
    }
    const std::size_t first_saving = printed.find("1 saving");
    ASSERT_NE(first_saving, std::string::npos) << printed;
    EXPECT_NE(printed.find("3 saving", first_saving), std::string::npos) << printed;

    const std::vector<int> mask = {0, 0, 0, 0, 255, 0,  0, 255, 0, 0, 255, 0,  0, 0, 0, 0, 0, 0};
    const std::vector<int> result = {127, 127, 127, 127, 127, 127,  127, 0, 127, 127, 127, 127,  127, 127, 127, 127, 127, 127};
    const std::vector<int> diff = {127, 127, 127, 127, 255, 127,  127, 0, 127, 127, 255, 127,  127, 127, 127, 127, 127, 127};
    EXPECT_EQ(grey_levels(dir.filePath("stain_input_mask.png")), mask);
    EXPECT_EQ(grey_levels(dir.filePath("stain_result_mask.png")), result);
    EXPECT_EQ(grey_levels(dir.filePath("stain_diff.png")), diff);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary or _original file is left";
    EXPECT_EQ(pixel_at(image, 1, 1), 0xFF000000u);
    EXPECT_EQ(pixel_at(image, 4, 1), 0xFF00FF00u);
}

TEST(stain_remover_debug_images, a_folder_text_without_separator_is_a_name_prefix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto image = edge_image();
    zo::apply_stain_remover(image, 2, false, false, dir.filePath("scan_"));
    for (const char* name : {"scan_stain_input_mask.png", "scan_stain_result_mask.png", "scan_stain_diff.png"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name;
}

} // namespace
