/*
 * Exercises the overlay shown over a window while Photoshop is awaited: its running dots, the
 * timer behind them, hiding through a shared handle, and the painted result. Tests call tick()
 * directly, so the dot sequence does not depend on real time. The title controls whether the dots
 * advance, and setting one or showing the overlay restarts them.
 */
#include "zo/photoshop/photoshop_waiting_overlay.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

using overlay = zo::photoshop_waiting_overlay;

TEST(photoshop_waiting_overlay, dots_run_with_a_title_only)
{
    overlay o(false, nullptr);
    o.tick();
    EXPECT_EQ(o.dots, "");
    EXPECT_EQ(o.dot_count, 0);   // no title: the count stands still

    o.set_title("Waiting");
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        o.tick();
        seen << o.dots;
    }
    // The dots repeat every four ticks: none, one, two, three, then none again on the fifth.
    EXPECT_EQ(seen, (QStringList{"", ".", "..", "...", ""}));

    o.set_title("Again");   // restarts the count: the next tick shows no dots
    o.tick();
    EXPECT_EQ(o.dots, "");
    o.tick();
    EXPECT_EQ(o.dots, ".");
}

TEST(photoshop_waiting_overlay, timer_runs_between_show_and_hide_when_animated)
{
    QWidget window;
    overlay animated(true, &window);
    EXPECT_TRUE(animated.dot_timer.isActive());
    EXPECT_EQ(animated.dot_timer.interval(), 450);
    // A count left over from earlier must be back at 0 once the parent window, and the overlay
    // with it, is shown.
    animated.dot_count = 2;
    window.show();
    EXPECT_EQ(animated.dot_count, 0);
    animated.hide();
    EXPECT_FALSE(animated.dot_timer.isActive());
    animated.show();
    EXPECT_TRUE(animated.dot_timer.isActive());

    overlay still(false, &window);
    still.show();
    EXPECT_FALSE(still.dot_timer.isActive());
}

TEST(photoshop_waiting_overlay, auto_hider_hides_with_its_last_copy)
{
    QWidget window;
    auto* o = new overlay(false, &window);
    window.show();
    auto first = std::make_shared<overlay::auto_hider>(o);
    auto second = first;
    // Dropping one copy must not hide the overlay while another job still holds the second.
    first.reset();
    EXPECT_TRUE(o->isVisible());
    second.reset();
    EXPECT_FALSE(o->isVisible());

    { overlay::auto_hider nothing(nullptr); }

    // A job that outlives the overlay must not touch the freed widget.
    auto late = std::make_shared<overlay::auto_hider>(o);
    delete o;
    late.reset();
}

TEST(photoshop_waiting_overlay, veil_darkens_the_window_and_text_stays_light)
{
    QWidget window;
    window.setStyleSheet("background-color:rgb(47,47,47);");
    window.resize(400, 300);
    overlay o(false, &window);
    o.resize(window.size());
    o.set_title("Waiting for Photoshop");
    o.set_text("Sending the image");
    const QImage image = window.grab().toImage();

    // The background is 47 in each channel and 19 is expected, so the veil leaves about 0.4 of the
    // window's light: 47 × 0.4 = 18.8. Opposite corners show that it covers the whole window.
    for (const QPoint corner : {QPoint(5, 5), QPoint(394, 294)}) {
        const QColor c = image.pixel(corner);
        EXPECT_NEAR(c.red(), 19, 1);
        EXPECT_NEAR(c.green(), 19, 1);
        EXPECT_NEAR(c.blue(), 19, 1);
    }
    // The title sits above the middle (bottom edge H/2 - 6), the small line below it (from H/2 + 5).
    auto lightest_in_rows = [&](int top, int bottom) {
        int best = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, QColor(image.pixel(x, y)).green());
        return best;
    };
    EXPECT_GT(lightest_in_rows(110, 144), 150);
    EXPECT_GT(lightest_in_rows(155, 175), 150);
    // With H = 300 the title ends at row 144 and the small line starts at 155. The ten rows
    // between them must hold no text, just the veil at about 19.
    EXPECT_LT(lightest_in_rows(145, 154), 40);
}

} // namespace
