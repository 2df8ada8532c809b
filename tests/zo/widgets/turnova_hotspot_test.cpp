/*
 * Paints a hotspot widget off screen to check its colours, and sends it a mouse release to check
 * that its hook decides whether the event is accepted. State is set directly on public fields.
 */
#include "zo/widgets/turnova_hotspot.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each call paints the widget anew, so a field changed just before shows without an update().
QColor pixel(turnova_hotspot& spot, int x, int y)
{
    return QColor(spot.grab().toImage().pixel(x, y));
}

TEST(turnova_hotspot, draws_frame_fill_and_number)
{
    turnova_hotspot spot;
    spot.resize(30, 30);
    spot.number = 7;
    EXPECT_EQ(pixel(spot, 1, 15), QColor(99, 99, 99));   // the 2 px outline, left edge
    EXPECT_EQ(pixel(spot, 4, 4), QColor(36, 36, 36));    // inside the rounded corner

    const QImage image = spot.grab().toImage();
    // Lightness above 200 leaves out the fill (36) and the plain outline (99). The count has to
    // come before highlighted is set, which turns the outline white.
    int white = 0;   // the digit, in the box from (5, 0) of 20 × 29
    for (int y = 0; y < 29; ++y)
        for (int x = 5; x < 25; ++x)
            white += QColor(image.pixel(x, y)).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 5);

    spot.highlighted = true;
    EXPECT_EQ(pixel(spot, 1, 15), QColor(255, 255, 255));
}

TEST(turnova_hotspot, release_is_accepted_as_the_hook_says)
{
    struct row {
        const char* name;
        std::function<bool()> hook;
        bool want_accepted;
    };
    // An event starts out accepted, so false without a hook means the widget ignored it. Calling
    // the empty std::function would throw.
    for (const row& r : {row{"no hook", nullptr, false}, row{"hook true", [] { return true; }, true},
                         row{"hook false", [] { return false; }, false}}) {
        SCOPED_TRACE(r.name);
        turnova_hotspot spot;
        spot.resize(30, 30);
        spot.on_release = r.hook;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(15, 15), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&spot, &release);
        EXPECT_EQ(release.isAccepted(), r.want_accepted);
    }
}

} // namespace
