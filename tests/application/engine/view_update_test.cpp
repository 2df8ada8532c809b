/*
 * Checks the two calculations that an update makes before developing: cutting the crop rectangle
 * out of the scan, and deriving from the view's geometry which scan positions the display samples.
 * The crop tests use an image whose pixels encode their own position, so a shifted or swapped
 * pixel is told apart from the right one.
 */
#include "engine/view_update.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Pixel (x, y) holds x | y << 12 in its low bytes and alpha 255: every pixel tells where it came from.
zo::image_unified<zo::image_crossbreed> position_image(int w, int h)
{
    // x takes bits 0 to 11 and y bits 12 to 23, so both sides must stay at or below 4096 for the
    // values to be unique.
    zo::image_unified<zo::image_crossbreed> img(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<zo::pixel_argb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = zo::pixel_argb(0xff000000u | static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 12);
    }
    return img;
}

std::uint32_t at(const QImage& img, int x, int y)
{
    return reinterpret_cast<const std::uint32_t*>(img.constScanLine(y))[x];
}

// The value position_image stores at (x, y); the two formulas must stay the same.
std::uint32_t from(int x, int y)
{
    return 0xff000000u | static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 12;
}

TEST(view_update, crop_takes_the_rectangle_and_fills_the_outside_black)
{
    const std::uint32_t black = 0xff000000u;
    struct probe {
        int x, y;
        std::uint32_t want;
    };
    struct row {
        const char* name;
        QRect rect;
        QSize size;
        std::vector<probe> probes;
    };
    // Two-point rectangles include both corners, so 10 to 29 is 20 wide. Starting at −3, −2, the
    // first source pixel lands at (3, 2). In the last row the right edge 4 lies before the left
    // edge 5, a width of 0: the output is 100 wide, source column 99 lands at 94, and black
    // follows from 95.
    const std::vector<row> rows = {
        {"inside", QRect(QPoint(10, 5), QPoint(29, 14)), QSize(20, 10), {{0, 0, from(10, 5)}, {19, 9, from(29, 14)}}},
        {"beyond_right_and_bottom", QRect(QPoint(90, 70), QPoint(109, 89)), QSize(20, 20),
         {{9, 9, from(99, 79)}, {10, 9, black}, {9, 10, black}, {19, 19, black}}},
        {"before_left_and_top", QRect(QPoint(-3, -2), QPoint(6, 7)), QSize(10, 10),
         {{2, 5, black}, {3, 1, black}, {3, 2, from(0, 0)}, {9, 9, from(6, 7)}}},
        {"wholly_outside", QRect(200, 200, 4, 4), QSize(4, 4), {{0, 0, black}, {3, 3, black}}},
        {"empty_width_takes_the_source_width", QRect(QPoint(5, 5), QPoint(4, 9)), QSize(100, 5),
         {{0, 0, from(5, 5)}, {94, 4, from(99, 9)}, {95, 0, black}}},
    };
    const auto source = position_image(100, 80);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto out = engine::crop_scan(source, r.rect);
        ASSERT_EQ(out.size(), r.size);
        for (const probe& p : r.probes)
            EXPECT_EQ(at(out, p.x, p.y), p.want) << p.x << "," << p.y;
    }
}

TEST(view_update, crop_of_the_whole_image_hands_it_back)
{
    auto source = position_image(64, 48);
    // The key has to be read before the image is moved away. An equal key afterwards means the
    // same pixel data was passed on without a copy.
    const qint64 key = source.cacheKey();
    const auto out = engine::crop_scan(std::move(source), QRect(0, 0, 64, 48));
    EXPECT_EQ(out.cacheKey(), key);
}

TEST(view_update, display_frame_covers_the_view_at_twice_its_resolution)
{
    // An 800 x 600 view at zoom 0.25 that shows the scene from (-100, -50) on.
    engine::view_geometry v;
    v.view_size = QSize(800, 600);
    v.top_left = QPointF(-100, -50);
    v.bottom_right = QPointF(3100, 2350);
    v.zoom = 0.25;
    const engine::display_frame d = engine::make_display_frame(v, QSize(3000, 2000));
    EXPECT_EQ(d.size, QSize(1600, 1200));
    // z is the number of scan pixels per display pixel, 1 / (2 × zoom): 1 / (2 × 0.25) = 2, and
    // 0.25 at zoom 2.
    EXPECT_EQ(d.frame.z, 2.0f);
    EXPECT_EQ(d.frame.offset.x, -100.0f);
    EXPECT_EQ(d.frame.offset.y, -50.0f);
    EXPECT_EQ(d.visible_area, QRectF(-100, -50, 3200, 2400));
    // The visible area reaches past the scan on all sides, so the readable part is cut to the scan
    // itself.
    EXPECT_EQ(d.frame.readable, QRect(0, 0, 3000, 2000));

    // Zoomed in on a fractional position: the readable part is the aligned visible area.
    v.top_left = QPointF(10.5, 20.25);
    v.bottom_right = QPointF(10.5 + 400, 20.25 + 300);
    v.zoom = 2.0;
    const engine::display_frame in = engine::make_display_frame(v, QSize(3000, 2000));
    EXPECT_EQ(in.frame.z, 0.25f);
    // The edges are widened to whole pixels: 10.5 to 410.5 becomes 10 to 411, which is 401 wide,
    // and 20.25 to 320.25 becomes 20 to 321, which is 301 high.
    EXPECT_EQ(in.frame.readable, QRect(10, 20, 401, 301));

    // No scan: nothing is readable, so the display stays transparent.
    EXPECT_TRUE(engine::make_display_frame(v, QSize(0, 0)).frame.readable.isEmpty());
}

} // namespace
