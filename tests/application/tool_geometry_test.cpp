/*
 * Checks how a drawn line becomes a rotation angle, and when a crop rectangle gives way to the
 * whole image. Both tests walk a table of rows, and SCOPED_TRACE puts the row's name into a
 * failure message.
 */
#include "tool_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(tool_geometry, align_angle_at_the_ends_of_its_range)
{
    // The window's tests cover the ordinary lines; these rows guard the folding's edges.
    struct row {
        const char* name;
        QPointF first, second;
        double current_deg;
        double want;
    };
    // Whole quarter turns are taken off, so 400 gives 400 - 4 * 90 = 40. With y growing downwards,
    // a line that drops 2 over 200 gives a negative angle, -atan(2 / 200) or about -0.573 degrees.
    const row rows[] = {
        {"a falling diagonal lands on +45, never -45", {0, 0}, {100, 100}, 0.0, 45.0},
        {"a rising diagonal too", {0, 0}, {100, -100}, 0.0, 45.0},
        {"a zero-length line keeps the angle set", {50, 50}, {50, 50}, 12.5, 12.5},
        {"a horizontal line keeps a negative angle", {10, 10}, {210, 10}, -30.0, -30.0},
        {"an angle beyond a whole turn folds back", {0, 0}, {200, 0}, 400.0, 40.0},
        {"points in either order give one angle", {300, 102}, {100, 100}, 0.0, -0.572939},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const double got = tools::align_angle(r.first, r.second, r.current_deg);
        EXPECT_NEAR(got, r.want, 1e-5);
        EXPECT_TRUE(got > -45.0 && got <= 45.0);
    }
}

TEST(tool_geometry, a_crop_is_repaired_only_when_null_or_beyond_the_image)
{
    const QSize image(300, 200);
    const QRect whole(0, 0, 300, 200);
    struct row {
        const char* name;
        QRect crop;
        QRect want;
    };
    // A QRect made from two points includes both, so the last column of an image 300 wide is 299
    // and a right edge of 300 lies one beyond.
    const row rows[] = {
        {"null", QRect(), whole},
        {"inside", QRect(QPoint(10, 20), QPoint(109, 69)), QRect(QPoint(10, 20), QPoint(109, 69))},
        {"the whole image", whole, whole},
        {"one column beyond", QRect(QPoint(10, 20), QPoint(300, 69)), whole},
        {"left of the image", QRect(QPoint(-1, 20), QPoint(100, 69)), whole},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(tools::repaired_crop(r.crop, image), r.want);
    }
}

} // namespace
