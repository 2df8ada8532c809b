/*
 * Checks how a slider's integer position maps to the float it reports, and when each callback
 * fires. The tests assign lambdas to the callback members and collect the calls in local logs or
 * counters. Reports can be posted through zero-delay timers, so settle() has to run before such a
 * log is read. No widget is shown: grab() forces the paint, which triggers the report after a move
 * and also yields the pixels to inspect.
 */
#include "zo/widgets/fader.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Runs the zero-delay timers the fader posted.
void settle()
{
    // The second pass gives a timer that was started during the first one its chance to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(fader, logarithmic_range_and_start)
{
    zo::fader f(1, 100, 10, true, QString());
    EXPECT_EQ(f.minimum(), 0);
    // A logarithmic position is 100000 x log10(value): the maximum 100 gives 200000, the minimum 1
    // gives 0 and the start value 10 gives 100000.
    EXPECT_EQ(f.maximum(), 200000);
    EXPECT_EQ(f.value(), 100000);
    EXPECT_EQ(f.last_position, 100000);
    EXPECT_FLOAT_EQ(f.get_value(), 10.0f);
    EXPECT_EQ(f.focusPolicy(), Qt::NoFocus);
}

TEST(fader, set_value_moves_reports_or_ignores)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct row {
        const char* name;
        bool logarithmic;
        double min, max, def;
        float input;
        int position;                 // after the call
        std::vector<float> reported;  // value_changed calls
    };
    // Linear input is clamped, but logarithmic input below the range is ignored. A call whose
    // truncated position equals the current one reports nothing: 100.7 becomes 100, and 10.00001
    // becomes 100000. For 10.6 the position is 102530, while the report carries the input itself
    // and not a value computed back from the position.
    const row rows[] = {
        {"linear above the range clamps", false, 0, 200, 100, 500, 200, {200}},
        {"linear below the range clamps", false, 0, 200, 100, -7, 0, {0}},
        {"linear huge value clamps", false, 0, 200, 100, 1e30f, 200, {200}},
        {"linear same position", false, 0, 200, 100, 100.7f, 100, {}},
        {"linear NaN", false, 0, 200, 100, nan, 100, {}},
        {"linear infinity", false, 0, 200, 100, -inf, 100, {}},
        {"log 10.6", true, 1, 100, 10, 10.6f, int(100000 * std::log10(10.6f)), {10.6f}},
        {"log 10.4 rounds like 10 but moves", true, 1, 100, 10, 10.4f, int(100000 * std::log10(10.4f)), {10.4f}},
        {"log same position", true, 1, 100, 10, 10.00001f, 100000, {}},
        {"log below the range", true, 1, 100, 10, 0.5f, 100000, {}},
        {"log zero", true, 1, 100, 10, 0.0f, 100000, {}},
        {"log NaN", true, 1, 100, 10, nan, 100000, {}},
        {"log infinity", true, 1, 100, 10, inf, 100000, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new fader for each row starts at the default position, which the rows without a report
        // expect to find unchanged.
        zo::fader f(r.min, r.max, r.def, r.logarithmic, QString());
        std::vector<float> reported;
        f.value_changed = [&](float v) { reported.push_back(v); };
        f.set_value(r.input, true);
        EXPECT_EQ(f.value(), r.position);
        EXPECT_EQ(f.last_position, r.position);
        EXPECT_EQ(reported, r.reported);
    }
}

TEST(fader, releases_report_in_order)
{
    zo::fader f(0, 400, 100, false, QString());
    f.resize(258, 24);
    std::vector<std::string> log;
    f.value_changed = [&](float v) { log.push_back("changed " + std::to_string(int(v))); };
    f.left_released = [&](float v) { log.push_back("left " + std::to_string(int(v))); };
    f.released_later = [&](float v) { log.push_back("later " + std::to_string(int(v))); };
    QObject::connect(&f, &QSlider::sliderReleased, [&] { log.push_back("sliderReleased"); });

    // Moves without a report, so the log holds only what the release causes. The right release
    // then takes the value from 250 back to the default 100.
    f.set_value(250, false);
    QTest::mouseRelease(&f, Qt::RightButton, {}, QPoint(200, 10));
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"changed 100", "changed 100", "sliderReleased", "later 100"}));
    EXPECT_EQ(f.value(), 100);

    log.clear();
    // The value already stands at 100 and a release at x = 200 does not move it, yet "changed 100"
    // is logged: a release reports even without a change.
    QTest::mouseRelease(&f, Qt::LeftButton, {}, QPoint(200, 10));
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"left 100", "changed 100", "sliderReleased", "later 100"}));

    // A hook on the right button replaces the reset.
    log.clear();
    f.set_value(300, false);
    int right_hook = 0;
    f.right_released = [&](QMouseEvent*) { ++right_hook; };
    // With the hook set the value stays at 300 instead of falling back to 100.
    QTest::mouseRelease(&f, Qt::RightButton, {}, QPoint(200, 10));
    EXPECT_EQ(right_hook, 1);
    EXPECT_EQ(f.value(), 300);
}

TEST(fader, wheel_and_keys_change_nothing_and_go_no_further)
{
    zo::fader_long_round f(0, 400, 100, false, "Hi-Color: %1");
    int reports = 0;
    f.value_changed = [&](float) { ++reports; };
    QWheelEvent wheel(QPointF(100, 30), QPointF(100, 30), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Events start out accepted. Clearing the flag first makes the later check prove that the
    // fader accepted the wheel itself, which keeps it from travelling on to a parent.
    wheel.ignore();
    QCoreApplication::sendEvent(&f, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    QTest::keyClick(&f, Qt::Key_Right);
    QTest::keyClick(&f, Qt::Key_PageUp);
    // A moved slider reports only after a paint, so without this grab a change caused by the wheel
    // or keys would not reach the counter.
    f.grab();
    settle();
    EXPECT_EQ(f.value(), 100);
    EXPECT_EQ(reports, 0);
}

TEST(fader, a_drag_reports_once_per_paint_after_it)
{
    zo::fader_long_round f(0, 400, 100, false, "Vibrance: %1");
    std::vector<float> reported;
    f.value_changed = [&](float v) { reported.push_back(v); };
    // setValue() is the slider's own setter and sends no report by itself. Three moves before one
    // paint collapse into a single report of the last position, 140, and a second paint without a
    // move adds none.
    f.setValue(120);   // what a drag does
    f.setValue(130);
    f.setValue(140);
    EXPECT_TRUE(reported.empty());
    f.grab();
    EXPECT_TRUE(reported.empty());   // after the paint, from the event loop
    settle();
    EXPECT_EQ(reported, std::vector<float>{140});
    f.grab();
    settle();
    EXPECT_EQ(reported.size(), 1u);
}

TEST(fader_long_round, default_line_and_groove_follow_the_size)
{
    struct row {
        int w, h;
        int line_x;   // trunc((w - s) x 0.25 + s div 2)
    };
    // The 0.25 in the formula is the default's share of the range, 100 / 400.
    for (const row& r : {row{258, 44, 68}, row{430, 42, 111}}) {
        SCOPED_TRACE(r.w);
        zo::fader_long_round f(0, 400, 100, false, "Hi-Color: %1");
        EXPECT_EQ(f.size(), QSize(258, 44));
        // Resized after construction, so the line must be placed from the current size and not
        // from the initial 258 x 44.
        f.setFixedSize(r.w, r.h);
        // The coordinates below treat image pixels as widget pixels, which holds at a device pixel
        // ratio of 1.
        const QImage shot = f.grab().toImage();
        // Between the caption and the groove: the 2 px line covers line_x - 1 and line_x.
        EXPECT_EQ(QColor(shot.pixel(r.line_x, 18)), QColor(80, 80, 80));
        EXPECT_EQ(QColor(shot.pixel(r.line_x - 1, 18)), QColor(80, 80, 80));
        EXPECT_NE(QColor(shot.pixel(r.line_x + 2, 18)), QColor(80, 80, 80));
        EXPECT_EQ(QColor(shot.pixel(r.w - 60, 28)), QColor(56, 56, 56));
    }
}

TEST(fader_long_round, display_mapping_of_the_shown_number)
{
    // The results fit two straight pieces that meet at 1.0 in the middle of the range, 200: 100
    // gives 0.5 + 0.5 x 0.5 = 0.75, and 300 gives 1.0 + 0.5 x 2.0 = 2.0. A display_value function
    // replaces this mapping, so 300 then shows as 30.
    zo::fader_long_round f(0, 400, 100, false, "Gamma: %1", 0.5f, 1.0f, 3.0f, 2);
    f.set_value(100, false);
    EXPECT_FLOAT_EQ(f.shown_number(), 0.75f);
    f.set_value(300, false);
    EXPECT_FLOAT_EQ(f.shown_number(), 2.0f);
    f.display_value = [](float v) { return v / 10; };
    EXPECT_FLOAT_EQ(f.shown_number(), 30.0f);
}

} // namespace
