/*
 * Checks a tint wheel and the saturation arc beside it through synthetic mouse events, set_values
 * and a grabbed picture. The wheel's centre is (100, 80) and its radius 69: the direction gives
 * the hue, counted counter-clockwise from the top, and the distance divided by 69 gives the
 * factor. On the arc the height counts, from 1 at y = 22 down to 0 at y = 128. A press decides
 * which of the two a drag goes on changing, so the cases start from fresh widgets.
 */
#include "tint_wheel.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct wheel_values {
    float hue, factor, saturation;
};

// Sends a move with the held buttons in the button state, which is how the widget can tell a drag
// from a free move; the button argument is NoButton, as no button causes a move.
void move_with(tint_wheel& w, QPoint p, Qt::MouseButtons held)
{
    QMouseEvent e(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

TEST(tint_wheel, clicks_map_to_hue_factor_and_saturation)
{
    // Start from values every row changes in some way; hue 200, factor 0.3, saturation 0.25.
    struct row {
        const char* name;
        QPoint at;
        Qt::MouseButton button;
        wheel_values want;
        // Signals for press and release together: 1 means that the release adds none.
        int emitted;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();   // "unchanged" in want
    // (150, 80) is 50 pixels right of the centre, so hue 270 and factor 50/69. (17, 80) is 58 of
    // the arc's 106 pixels below its top, so 1 - 58/106 = 0.45. At y = 134, past the end, the
    // saturation stays 0.
    const row rows[] = {
        {"above the centre at the radius", {100, 11}, Qt::LeftButton, {0.0f, 1.0f, nan}, 1},
        {"35 px left of the centre", {65, 80}, Qt::LeftButton, {90.0f, 35.0f / 69.0f, nan}, 1},
        {"below the centre", {100, 149}, Qt::LeftButton, {180.0f, 1.0f, nan}, 1},
        {"right of the centre", {150, 80}, Qt::LeftButton, {270.0f, 50.0f / 69.0f, nan}, 1},
        {"the centre itself", {100, 80}, Qt::LeftButton, {0.0f, 0.0f, nan}, 1},
        {"right click on the wheel resets it", {130, 60}, Qt::RightButton, {0.0f, 0.0f, nan}, 1},
        // The wheel's transparent corner lies over the top of the arc: the click falls through.
        {"arc top, through the wheel's corner", {43, 22}, Qt::LeftButton, {nan, nan, 1.0f}, 1},
        {"arc bottom", {40, 128}, Qt::LeftButton, {nan, nan, 0.0f}, 1},
        {"arc below its bottom", {40, 134}, Qt::LeftButton, {nan, nan, 0.0f}, 1},
        {"arc middle", {17, 80}, Qt::LeftButton, {nan, nan, 1.0f - 58.0f / 106.0f}, 1},
        {"right click on the arc", {40, 128}, Qt::RightButton, {nan, nan, 0.5f}, 1},
        {"empty corner of the widget", {3, 3}, Qt::LeftButton, {nan, nan, nan}, 0},
        {"transparent wheel corner off the arc", {165, 14}, Qt::LeftButton, {nan, nan, nan}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tint_wheel w;
        w.set_values(200.0f, 0.3f, 0.25f);
        QSignalSpy spy(&w, &tint_wheel::changed);
        QTest::mousePress(&w, r.button, {}, r.at);
        QTest::mouseRelease(&w, r.button, {}, r.at);
        // NaN compares unequal even to itself, so isnan detects it and the starting value is
        // expected instead.
        EXPECT_NEAR(w.hue, std::isnan(r.want.hue) ? 200.0f : r.want.hue, 1e-4f);
        EXPECT_NEAR(w.factor, std::isnan(r.want.factor) ? 0.3f : r.want.factor, 1e-6f);
        EXPECT_NEAR(w.saturation, std::isnan(r.want.saturation) ? 0.25f : r.want.saturation, 1e-6f);
        // Asserted, since the checks below index the first signal.
        ASSERT_EQ(spy.count(), r.emitted);
        if (r.emitted) {
            // changed(hue, saturation, factor): the saturation comes second.
            EXPECT_EQ(spy[0][0].toFloat(), w.hue);
            EXPECT_EQ(spy[0][1].toFloat(), w.saturation);
            EXPECT_EQ(spy[0][2].toFloat(), w.factor);
        }
    }
}

TEST(tint_wheel, hue_stays_below_360_for_points_just_right_of_the_top)
{
    tint_wheel w;
    // One pixel right and 69 up is atan(1/69) = 0.83 degrees clockwise, so the hue is about
    // 359.17.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(101, 11));
    EXPECT_GE(w.hue, 359.0f);
    EXPECT_LT(w.hue, 360.0f);
}

TEST(tint_wheel, a_drag_moves_only_what_it_started_on)
{
    {
        SCOPED_TRACE("from the wheel onto the arc");
        tint_wheel w;
        QSignalSpy spy(&w, &tint_wheel::changed);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(65, 80));
        // The point is 60 left and 48 below the centre, a distance of 76.8, so the factor is held
        // at 1. The saturation keeps the 0.5 a new wheel starts with.
        move_with(w, QPoint(40, 128), Qt::LeftButton);   // over the arc, far outside the radius
        EXPECT_EQ(spy.count(), 2);
        EXPECT_EQ(w.factor, 1.0f);
        EXPECT_EQ(w.saturation, 0.5f);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(40, 128));
        move_with(w, QPoint(100, 11), Qt::NoButton);     // released: nothing follows the mouse
        EXPECT_EQ(spy.count(), 2);
    }
    {
        SCOPED_TRACE("from the arc onto the wheel");
        tint_wheel w;
        w.set_values(45.0f, 0.5f, 0.5f);
        QSignalSpy spy(&w, &tint_wheel::changed);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(40, 128));
        // Only the height matters in an arc drag: y = 22 gives 1 although x lies over the wheel.
        move_with(w, QPoint(100, 22), Qt::LeftButton);
        EXPECT_EQ(spy.count(), 2);
        EXPECT_EQ(w.saturation, 1.0f);
        EXPECT_EQ(w.hue, 45.0f);
        EXPECT_EQ(w.factor, 0.5f);
    }
    {
        SCOPED_TRACE("a right drag keeps the reset");
        tint_wheel w;
        w.set_values(45.0f, 0.5f, 0.5f);
        QSignalSpy spy(&w, &tint_wheel::changed);
        QTest::mousePress(&w, Qt::RightButton, {}, QPoint(65, 80));
        // The press has already reset the wheel; were the move followed, the factor would become
        // 1.
        move_with(w, QPoint(100, 11), Qt::RightButton);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(w.factor, 0.0f);
    }
}

TEST(tint_wheel, stored_values_are_brought_into_range)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        const char* name;
        wheel_values in, want;
    };
    // In float, 360 - 1e-6 rounds to 360, which is out of range, so the tiny negative hue must
    // become 0. Values that are not finite get defaults and are not clamped: an infinite
    // saturation gives 0.5, not 1.
    const row rows[] = {
        {"in range", {123.5f, 0.25f, 0.75f}, {123.5f, 0.25f, 0.75f}},
        {"hue past a turn, shares above 1", {720.0f, 2.0f, 7.0f}, {0.0f, 1.0f, 1.0f}},
        {"negative hue and shares", {-30.0f, -1.0f, -0.5f}, {330.0f, 0.0f, 0.0f}},
        {"tiny negative hue", {-1e-6f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f}},
        {"not a number", {nan, nan, nan}, {0.0f, 0.0f, 0.5f}},
        {"infinite", {inf, -inf, inf}, {0.0f, 0.0f, 0.5f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tint_wheel w;
        w.set_values(r.in.hue, r.in.factor, r.in.saturation);
        EXPECT_NEAR(w.hue, r.want.hue, 1e-4f);
        EXPECT_GE(w.hue, 0.0f);
        EXPECT_LT(w.hue, 360.0f);
        EXPECT_EQ(w.factor, r.want.factor);
        EXPECT_EQ(w.saturation, r.want.saturation);
    }
}

TEST(tint_wheel, draws_the_dot_where_the_values_put_it)
{
    tint_wheel w;
    w.set_values(90.0f, 1.0f, 0.5f);   // dot on the left rim, at (31, 80)
    // grab() renders the widget without it being shown.
    QImage shot = w.grab().toImage();
    EXPECT_EQ(w.size(), QSize(180, 160));
    // Inside the 14 px dot: its fill, fully saturated red-yellow-green hue 90 at value 255.
    const QColor dot = shot.pixelColor(31, 80);
    EXPECT_NEAR(dot.hsvHue(), 90, 1);
    EXPECT_GT(dot.hsvSaturation(), 240);
    w.set_values(90.0f, 0.0f, 0.5f);   // the dot back in the centre: the rim shows the wheel again
    shot = w.grab().toImage();
    EXPECT_NE(shot.pixelColor(31, 80), dot);
    // At factor 0 the dot's fill has no saturation and value 192, a plain grey, whatever the hue.
    EXPECT_EQ(shot.pixelColor(100, 80).rgb(), QColor::fromHsv(90, 0, 192).rgb());
}

} // namespace
