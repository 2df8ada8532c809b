// The frame finder's debug image, saved through the image record with the real ExifTool: the
// painted edge image of the frame path per store, the unpainted one of the angle path, and the
// folder text taken as a plain prefix.

#include "zo/filters/edge_finder.h"

#include "zo/filters/edge_image.h"
#include "zo/filters/stain_remover.h"

#include "edge_finder_scans.h"
#include "filter_test_images.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace filters_test;

// Two dark squares on a bright base: the rectangle spans both (and the lit pixels one beyond
// their corners), so its outline crosses pixels that are not lit.
const QRect square_a(QPoint(40, 40), QPoint(99, 99));
const QRect square_b(QPoint(200, 150), QPoint(279, 229));
const QRect both(QPoint(39, 39), QPoint(280, 230));

zo::edge_finder_options debug_options(const QString& folder)
{
    zo::edge_finder_options options;
    options.log_timing = false;
    options.debug_folder = folder;
    return options;
}

template <typename Impl>
class edge_finder_debug_image : public ::testing::Test {};
TYPED_TEST_SUITE(edge_finder_debug_image, stores);

TYPED_TEST(edge_finder_debug_image, lit_pixels_and_the_outline_of_the_frame_path)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto scan = frames_image<TypeParam>(320, 260, 200, 40, {square_a, square_b});
    const zo::edge_finder::info found =
        zo::edge_finder::find_edges(scan, debug_options(dir.path() + QLatin1Char('/')), nullptr);
    ASSERT_EQ(found.rect, both);

    const QImage saved(dir.filePath("edges.png"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"edges.png"});
    struct spot {
        const char* name;
        int x;
        int y;
    };
    const spot lit{"lit corner of a square", 40, 40};
    const spot outline{"outline away from the squares", 280, 39};
    const spot dark{"inside, away from the squares", 150, 120};
    if constexpr (is_one_byte<TypeParam>) {
        EXPECT_EQ(qGray(saved.pixel(lit.x, lit.y)), 127);
        EXPECT_EQ(qGray(saved.pixel(outline.x, outline.y)), 255);
        EXPECT_EQ(qGray(saved.pixel(dark.x, dark.y)), 0);
    } else {
        // The simple store paints without alpha, the others opaque.
        const QRgb alpha = std::is_same<TypeParam, s4>::value ? 0u : 0xFF000000u;
        const QImage argb = saved.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(argb.pixel(lit.x, lit.y), alpha | 0x00FFFF00u) << lit.name;
        EXPECT_EQ(argb.pixel(outline.x, outline.y), alpha | 0x0000FFFFu) << outline.name;
        EXPECT_EQ(argb.pixel(dark.x, dark.y), 0xFF000000u) << dark.name;
    }
}

TEST(edge_finder_debug_image, the_angle_path_saves_the_edge_image_unpainted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto scan = frames_image<f>(320, 260, 200, 40, {square_a, square_b});
    float angle = 99.0f;
    zo::edge_finder::find_edges(scan, debug_options(dir.path() + QLatin1Char('/')), &angle);
    const QImage saved = QImage(dir.filePath("edges.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(saved.isNull());
    int lit = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            const QRgb p = saved.pixel(x, y);
            ASSERT_EQ(qAlpha(p), 255);
            ASSERT_EQ(qRed(p), qBlue(p)) << "grey edge values, no yellow or cyan at " << x << ", " << y;
            lit += (p & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(qRed(saved.pixel(280, 39)), 0) << "no outline";
}

// The finder works on copies of its own kind; its edge image must still be, pixel for pixel, the
// one the steps give on the scan's own store. A grainy frame turned off the pixel grid, of odd
// size, so that the blurs round in every way and the bands and vector widths split unevenly.
TEST(edge_finder_debug_image, the_angle_path_edge_image_equals_the_steps_on_the_scans_store)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int width = 701;
    const int height = 523;
    const QRect frame(QPoint(90, 60), QPoint(610, 462));
    const auto scan = make_image<f>(width, height, [&](int x, int y) {
                          const std::uint32_t grain = (static_cast<std::uint32_t>(x) * 2654435761u
                                                       ^ static_cast<std::uint32_t>(y) * 40503u) >> 27;
                          const std::uint32_t level = (frame.contains(x, y) ? 150 : 40) + grain;
                          return grey(level, 0xFF);
                      }).rotated(2.0f, true);

    const zo::image_rows scan_rows = zo::rows_of(scan);
    zo::edge_finder_options options = debug_options(dir.path() + QLatin1Char('/'));
    zo::image_unified<f> a(scan);
    ASSERT_TRUE(zo::fill_grey_histogram(scan, options));
    zo::stretch_tones(a,
                      zo::find_tone_points(options.histogram, options.clip_percent, scan_rows.width,
                                           scan_rows.height),
                      true);
    zo::image_unified<f> b(a);
    const zo::edge_finder::radii r = zo::edge_finder::blur_radii(1, scan_rows.width, scan_rows.height);
    b.blur_box(r.wide, true, true);
    a.blur_box(r.narrow, true, true);
    zo::transform_image_in_place(a, b, true);
    zo::apply_stain_remover(a, 50 * r.narrow, true, false, QString());

    float angle = 99.0f;
    zo::edge_finder::find_edges(scan, debug_options(dir.path() + QLatin1Char('/')), &angle);
    EXPECT_EQ(angle, a.estimate_edge_angle(QRect()));
    EXPECT_NE(angle, 0.0f);
    const QImage saved = QImage(dir.filePath("edges.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(saved.size(), QSize(scan_rows.width, scan_rows.height));
    int differing = 0;
    int lit = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            differing += saved.pixel(x, y) != pixel_at(a, x, y) ? 1 : 0;
            lit += (pixel_at(a, x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 1000);
}

TEST(edge_finder_debug_image, a_folder_text_without_separator_is_glued_to_the_file_name)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("scans"));
    const auto scan = frames_image<s4>(320, 260, 200, 40, {square_a});
    zo::edge_finder::find_edges(scan, debug_options(dir.filePath("scans")), nullptr);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("scansedges.png")));
    EXPECT_TRUE(QDir(dir.filePath("scans")).isEmpty());
}

} // namespace
