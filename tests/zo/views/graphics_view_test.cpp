/*
 * Drives the image view, its scene item and its small overview with synthetic mouse, wheel and key
 * events, and checks the results through public fields, callbacks and grabbed pictures. Input
 * tests share a fixture with a shown widget and a fake space key; paint tests build their own
 * widget and read single pixels, since grab() renders synchronously. Several checks depend on
 * state left by an earlier event, above all the pan anchor and the remembered press positions, so
 * the order of moves and presses inside a test matters.
 */
#include "zo/image/image_unified.h"
#include "zo/views/graphics_view.h"
#include "zo/views/graphics_view_navigation.h"
#include "zo/views/scene_image.h"
#include "zo/views/view_widget.h"

#include "support/message_capture.h"
#include "support/stream_capture.h"
#include "view_test_support.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>

namespace {

using namespace zo_test;

const QColor image_colour(10, 200, 30);

// A 400 x 300 view widget showing a larger image at scale 1, so both scroll bars are up.
class view_test : public ::testing::Test {
protected:
    view_test()
    {
        widget.resize(400, 300);
        widget.set_image(&image, false);
        widget.refresh(false);
        widget.show();
        // Lets the events queued by show() run, so that the geometry and scroll ranges are settled
        // before a test maps positions.
        QApplication::processEvents();
    }
    zo::graphics_view& view() { return *widget.view; }
    double m11() { return view().transform().m11(); }

    // Declared ahead of the widget, which is given its address: members are destroyed in reverse
    // order, so the image outlives the widget that points to it.
    QImage image = solid_image(800, 600, image_colour);
    zo::view_widget widget{nullptr, false};
    held_space space;
};

TEST_F(view_test, wheel_zooms_by_its_factor)
{
    struct row {
        const char* name;
        int delta;
        float factor;
    };
    // The factors fit 1 + delta / 600: 120 gives 1.2, -120 gives 0.8 and 30 gives 1.05. Results
    // out of range are replaced by one ordinary notch: 6000 would give 11, above 10, and becomes
    // 1.2; -600 would give 0, below 0.1, and becomes 0.8.
    const row rows[] = {{"notch up", 120, 1.2f},
                        {"notch down", -120, 0.8f},
                        {"above 10 becomes 1.2", 6000, 1.2f},
                        {"below 0.1 becomes 0.8", -600, 0.8f},
                        {"small turn", 30, 1.05f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Back to scale 1, so that m11 after the wheel is the factor itself and not a product with
        // the rows before.
        view().resetTransform();
        wheel(view(), QPoint(200, 150), r.delta);
        EXPECT_FLOAT_EQ(float(m11()), r.factor);
    }
}

TEST_F(view_test, wheel_keeps_the_scene_point_under_the_cursor)
{
    const QPoint cursor(120, 90);
    const QPointF before = view().mapToScene(cursor);
    wheel(view(), cursor, 120);
    const QPointF after = view().mapToScene(cursor);
    // Two scene pixels of slack: scroll bars hold whole numbers, so the point under the cursor
    // can't be restored exactly.
    EXPECT_NEAR(after.x(), before.x(), 2.0);
    EXPECT_NEAR(after.y(), before.y(), 2.0);
}

TEST_F(view_test, zoom_is_clamped_and_only_a_clamp_emits)
{
    QSignalSpy spy(&view(), &zo::graphics_view::zoom_level_changed);
    std::vector<float> told;
    // The callback and the signal differ: the callback hears of the ordinary zoom to 1.2 as well,
    // while the signal stays silent until a limit is hit.
    view().callback_zoom = [&](float z) { told.push_back(z); };

    wheel(view(), QPoint(200, 150), 120);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FLOAT_EQ(told[0], 1.2f);

    // 9 times 1.2 is 10.8, which is over the limit of 10. The clamp sets both axes to the limit
    // itself, so an exact comparison works here, unlike for the multiplied factors.
    view().setTransform(QTransform::fromScale(9, 9));
    wheel(view(), QPoint(200, 150), 120);
    EXPECT_EQ(m11(), 10.0);
    EXPECT_EQ(view().transform().m22(), 10.0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDouble(), 10.0);
    EXPECT_FLOAT_EQ(told.back(), 10.0f);

    wheel(view(), QPoint(200, 150), 120);   // 12 clamped back to 10: the clamp changed m11
    EXPECT_EQ(m11(), 10.0);
    EXPECT_EQ(spy.count(), 2);

    // 0.011 times 0.8 is 0.0088, under the lower limit of 0.01, so this clamps and emits for the
    // third time.
    view().setTransform(QTransform::fromScale(0.011, 0.011));
    wheel(view(), QPoint(200, 150), -120);
    EXPECT_EQ(m11(), 0.01);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toDouble(), 0.01);
}

TEST_F(view_test, wheel_without_zoom_and_with_space)
{
    float space_factor = 0;
    int zooms = 0;
    view().callback_wheel_space = [&](float f) { space_factor = f; };
    view().callback_zoom = [&](float) { ++zooms; };

    // With zooming off and space up the wheel does nothing at all: the transform, the scroll
    // position and both callbacks stay untouched.
    view().wheel_zoom = false;
    const QTransform before = view().transform();
    const int scroll = view().verticalScrollBar()->value();
    wheel(view(), QPoint(200, 150), 120);
    EXPECT_EQ(view().transform(), before);
    EXPECT_EQ(view().verticalScrollBar()->value(), scroll);   // the wheel never scrolls
    EXPECT_EQ(zooms, 0);
    EXPECT_EQ(space_factor, 0.0f);

    view().wheel_zoom = true;
    space.down = true;
    // While space is held the factor, 1 - 120 / 600 = 0.8, goes to callback_wheel_space instead of
    // the transform, and callback_zoom isn't told.
    wheel(view(), QPoint(200, 150), -120);
    EXPECT_FLOAT_EQ(space_factor, 0.8f);
    EXPECT_EQ(view().transform(), before);
    EXPECT_EQ(zooms, 0);
}

TEST_F(view_test, click_is_a_release_within_nine_pixels)
{
    struct row {
        const char* name;
        QPoint offset;
        bool click;
    };
    // The distance is the sum of both offsets, not the straight line: 6 + 3 = 9 is still a click
    // and 7 + 3 = 10 is not, although the straight distance of the latter is about 7.6. Signs
    // don't matter, so -4 and -5 also make 9.
    const row rows[] = {{"6 right 3 down", {6, 3}, true}, {"7 right 3 down", {7, 3}, false},
                        {"back left", {-4, -5}, true}, {"same place", {0, 0}, true}};
    int clicks = 0;
    view().callback_click = [&](QMouseEvent*) { ++clicks; };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        clicks = 0;
        // A left press prints a line of positions; the capture keeps it out of the test's output.
        stdout_capture quiet;
        press(view(), QPoint(100, 100));
        release(view(), QPoint(100, 100) + r.offset);
        EXPECT_EQ(clicks, r.click ? 1 : 0);
    }
}

TEST_F(view_test, hooks_run_in_order_and_the_colour_is_picked)
{
    std::string order;
    view().callback_mouse_press = [&](QMouseEvent*) { order += "press "; };
    view().callback_mouse_release = [&](QMouseEvent*) { order += "release "; };
    view().callback_click = [&](QMouseEvent*) { order += "click "; };
    view().callback_mouse_any = [&] { order += "any "; };
    view().callback_right_button = [&](bool down) { order += down ? "right-down " : "right-up "; };
    view().callback_mouse_move = [&](QMouseEvent*, bool& call_base) {
        order += "move ";
        // Clearing call_base doesn't stop the view's own work: the colour, the pan anchor and the
        // hook that follows are still expected below.
        call_base = false;
    };

    stdout_capture quiet;
    move(view(), QPoint(50, 60));
    EXPECT_EQ(view().picked_color, zo::pixel_argb(image_colour.rgba()));
    EXPECT_EQ(view().pan_anchor, QPoint(50, 60));
    // Wiped so that the next match must come from the press picking the colour itself, not from
    // the move before it.
    view().picked_color = zo::pixel_argb(0u);
    press(view(), QPoint(50, 60), Qt::RightButton);
    EXPECT_EQ(view().picked_color, zo::pixel_argb(image_colour.rgba()));
    // The release is 2 + 1 = 3 pixels from the press, so it counts as a click for the right button
    // too. The click comes after the release hook and before the general one, and the press hook
    // after right-down.
    release(view(), QPoint(52, 61), Qt::RightButton);
    EXPECT_EQ(order, "move any right-down press any right-up release click any ");
}

TEST_F(view_test, left_press_keeps_the_previous_one_with_shift)
{
    // The view stores held positions as whole scene points, so the expected ones are mapped with
    // the current transform and rounded the same way.
    auto scene_at = [&](QPoint p) { return view().mapToScene(p).toPoint(); };
    stdout_capture out;
    move(view(), QPoint(40, 50));
    press(view(), QPoint(40, 50));
    release(view(), QPoint(40, 50));
    // A press without shift restarts the history: the three held positions become the same point.
    EXPECT_EQ(view().mouse_held_pos, scene_at({40, 50}));
    EXPECT_EQ(view().mouse_held_pos_old, scene_at({40, 50}));
    EXPECT_EQ(view().mouse_held_pos_older, scene_at({40, 50}));
    EXPECT_EQ(view().press_pos, QPoint(40, 50));

    {
        held_shift shift(view());
        move(view(), QPoint(90, 70));
        press(view(), QPoint(90, 70));
        // With shift the new press takes the first place and the earlier one moves to the old
        // place. The oldest is (40, 50) too, because the first press had set all three alike.
        EXPECT_EQ(view().mouse_held_pos, scene_at({90, 70}));
        EXPECT_EQ(view().mouse_held_pos_old, scene_at({40, 50}));
        EXPECT_EQ(view().mouse_held_pos_older, scene_at({40, 50}));
        EXPECT_EQ(view().mouse_pos, QPoint(90, 70));
        EXPECT_EQ(view().mouse_pos_old, QPoint(90, 70));
        EXPECT_EQ(view().mouse_pos_older, QPoint(0, 0));
    }

    // One line per left press: the four positions, whole numbers without a decimal point.
    const QPoint a = scene_at({40, 50});
    const QPoint b = scene_at({90, 70});
    std::ostringstream want;
    // The line is compared exactly, including the space before the line break. Two left presses
    // give two lines, so the moves and the release in between must print nothing.
    want << "mouse_held_pos_older: " << a.x() << ":" << a.y() << " mouse_held_pos_old: " << a.x() << ":" << a.y()
         << " mouse_held_pos: " << a.x() << ":" << a.y() << " mouse_pos: 40:50 \n"
         << "mouse_held_pos_older: " << a.x() << ":" << a.y() << " mouse_held_pos_old: " << a.x() << ":" << a.y()
         << " mouse_held_pos: " << b.x() << ":" << b.y() << " mouse_pos: 90:70 \n";
    EXPECT_EQ(out.text(), want.str());
}

TEST_F(view_test, space_pans_in_whole_scene_pixels)
{
    struct row {
        const char* name;
        bool shift;
        int moved_left;
        QPoint step;
        int anchor_x;
    };
    // At zoom 2 one scene pixel is two view pixels. Without shift 25 px make 12.5 scene pixels,
    // cut to 12, which use up 24 px and leave the anchor at 76. With shift a step is 10 scene
    // pixels or 20 px: 19 px give none and leave the anchor at 100, while 20 and 25 px both give
    // one and leave it at 80. Moving left counts as positive.
    const row rows[] = {{"25 px at zoom 2", false, 25, {12, 0}, 76},
                        {"shift, 19 px: no step yet", true, 19, {0, 0}, 100},
                        {"shift, 20 px: one step of 10", true, 20, {1, 0}, 80},
                        {"shift, 25 px", true, 25, {1, 0}, 80}};
    QPoint got;
    int ordinary_moves = 0;
    view().callback_pan = [&](int dx, int dy) { got = QPoint(dx, dy); };
    view().callback_mouse_move = [&](QMouseEvent*, bool&) { ++ordinary_moves; };
    view().setTransform(QTransform::fromScale(2, 2));
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        space.down = false;
        // A move without space puts the anchor at the cursor, so each row starts from (100, 100)
        // whatever remainder the row before left.
        move(view(), QPoint(100, 100));
        space.down = true;
        ordinary_moves = 0;
        // A value that no row expects: where the step is (0, 0), the callback must still have been
        // called to overwrite it.
        got = QPoint(-1, -1);
        // The optional ties shift to this pass of the loop: it is pressed just for the rows that
        // ask for it and let go before the next row's first move.
        std::optional<held_shift> shift;
        if (r.shift)
            shift.emplace(view());
        move(view(), QPoint(100 - r.moved_left, 100));
        EXPECT_EQ(got, r.step);
        EXPECT_EQ(view().pan_anchor, QPoint(r.anchor_x, 100));
        EXPECT_EQ(ordinary_moves, 0);
    }

    // The kept remainder counts towards the next move.
    space.down = false;
    move(view(), QPoint(100, 100));
    space.down = true;
    // 25 px again use 24 and leave the anchor at 76, one pixel ahead of the cursor. The next move
    // of a single pixel then makes 76 - 74 = 2 px, one whole scene pixel, where 1 px on its own
    // would give none.
    move(view(), QPoint(75, 100));
    move(view(), QPoint(74, 100));
    EXPECT_EQ(got, QPoint(1, 0));
    EXPECT_EQ(view().pan_anchor, QPoint(74, 100));
}

TEST_F(view_test, space_follows_key_events_only_without_a_live_key_state)
{
    // Kept to reset the shared flag by hand further down. The expectations call the function again
    // instead of reading this reference.
    bool& flag = *zo::graphics_view::space_key_state();
    auto key = [&](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(&view(), &e);
    };
    key(QEvent::KeyPress, false);
    EXPECT_FALSE(*zo::graphics_view::space_key_state());   // the live (fake) state wins
    // No event is sent here, yet the next call answers true: the state is asked for, not learnt
    // from key events.
    space.down = true;
    EXPECT_TRUE(*zo::graphics_view::space_key_state());
    space.down = false;

    // With no source installed the key events take over. The source is kept to be put back at the
    // end, and the checks until then are EXPECT, so a failure can't leave early and skip that.
    auto live = zo::set_key_state_source(nullptr);
    flag = false;
    key(QEvent::KeyPress, false);
    EXPECT_TRUE(*zo::graphics_view::space_key_state());
    key(QEvent::KeyRelease, true);   // auto-repeat: still held
    EXPECT_TRUE(*zo::graphics_view::space_key_state());
    key(QEvent::KeyRelease, false);
    EXPECT_FALSE(*zo::graphics_view::space_key_state());
    zo::set_key_state_source(std::move(live));
}

TEST_F(view_test, a_throwing_hook_is_logged_and_the_event_goes_on)
{
    int after = 0;
    // The thrown value is a std::string, not a std::exception, so a handler for the latter alone
    // would let it escape through Qt's event delivery.
    view().callback_mouse_move = [](QMouseEvent*, bool&) { throw std::string("assert \"x\" failed at here:1\n"); };
    view().callback_mouse_any = [&] { ++after; };
    message_capture log;
    move(view(), QPoint(30, 30));
    // The general hook runs after the move hook, so its count shows that the handler carried on
    // past the exception instead of giving up on the event.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.count_containing("callback_mouse_move threw: assert \"x\" failed at here:1"), 1);
    ASSERT_FALSE(log.messages().isEmpty());
    EXPECT_TRUE(log.messages().first().startsWith("Critical: "));
    EXPECT_TRUE(log.messages().first().contains("zo::graphics_view::mouseMoveEvent(QMouseEvent*)"));
}

// The view's area outside the image keeps the widget's own background; the chosen background
// fills only the image's area, under the image.
TEST(graphics_view_paint, background_only_under_the_image)
{
    struct row {
        const char* name;
        unsigned char mode;
        QColor under_image;
    };
    const row rows[] = {{"checkerboard", 0, QColor(128, 128, 128)},
                        {"white", 1, Qt::white},
                        {"black", 2, Qt::black},
                        {"none", 3, QColor(40, 40, 40)}};
    // Fully transparent, so whatever is painted below the image shows through and can be read from
    // the grabbed picture.
    QImage clear = solid_image(100, 80, Qt::transparent);
    zo::view_widget widget(nullptr, false);
    widget.resize(400, 300);
    widget.set_background_gray(40);
    EXPECT_EQ(widget.styleSheet(), "#view{border:none;background:rgb(40,40,40);}");
    widget.set_image(&clear, false);
    widget.refresh(false);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        widget.view->background_mode = r.mode;
        const QImage shot = widget.view->grab().toImage();
        // The image's place is asked of the view rather than assumed. Its corner is probed 2 px
        // inside, away from the edge, and for the checkerboard this tests the first square alone.
        const QRect image_area = widget.view->mapFromScene(QRectF(0, 0, 100, 80)).boundingRect();
        EXPECT_EQ(shot.pixelColor(5, 5), QColor(40, 40, 40));
        EXPECT_EQ(shot.pixelColor(image_area.topLeft() + QPoint(2, 2)), r.under_image);
    }
}

TEST(graphics_view_paint, overlay_is_drawn_unscaled_at_the_origin)
{
    // The overlay lies under the scene: the image area paints the developed picture there and
    // leaves the scene's image clear.
    const QImage overlay = solid_image(10, 10, Qt::red);
    QImage picture = solid_image(400, 300, Qt::transparent);
    zo::view_widget widget(nullptr, false);
    widget.resize(200, 150);
    widget.set_image(&picture, false);
    widget.refresh(false);
    // At zoom 3 an overlay drawn in scene coordinates would cover 30 x 30 pixels. The expected 10
    // x 10 at the view's corner shows that neither scale nor scrolling applies to it.
    widget.set_zoom(3);
    widget.view->overlay_image = &overlay;
    const QImage shot = widget.view->grab().toImage();
    EXPECT_EQ(colour_bounds(shot, Qt::red), QRect(0, 0, 10, 10));
}

TEST(graphics_view_paint, without_a_scene_nothing_is_painted)
{
    const QImage overlay = solid_image(40, 40, Qt::red);
    zo::graphics_view view(nullptr, true);
    view.resize(100, 100);
    view.overlay_image = &overlay;
    int hooks = 0;
    // Both hooks share one counter, so zero means that painting stops before the first of them and
    // not just between the two.
    view.callback_paint_before = [&](QPainter&) { ++hooks; };
    view.callback_paint_after = [&](QPainter&) { ++hooks; };
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(hooks, 0);
    EXPECT_TRUE(colour_bounds(shot, Qt::red).isNull());
}

TEST(graphics_view_paint, loupe_stays_inside_the_view)
{
    struct row {
        const char* name;
        QPoint cursor;
        QPoint loupe;
    };
    // The loupe's corner normally lies 10 px right of and below the cursor: (100, 60) gives (110,
    // 70). Where it wouldn't fit, that axis alone flips to 90 px before the cursor: x 350 gives
    // 260 and y 250 gives 160.
    const row rows[] = {{"beside the cursor", {100, 60}, {110, 70}},
                        {"50 px from the right: left of the cursor", {350, 60}, {260, 70}},
                        {"near the bottom: above the cursor", {100, 250}, {110, 160}}};
    // One plain colour makes the magnified pixels, their mean and the surroundings equal, so black
    // can come just from the loupe's plate and grid.
    QImage picture = solid_image(400, 300, image_colour);
    zo::view_widget widget(nullptr, false);
    widget.resize(400, 300);
    widget.set_image(&picture, true);
    widget.show();
    QApplication::processEvents();
    zo::graphics_view& view = *widget.view;
    view.show_loupe = true;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        move(view, r.cursor);
        const QImage shot = view.grab().toImage();
        const QPoint l = r.loupe;
        EXPECT_EQ(shot.pixelColor(l + QPoint(1, 37)), QColor(Qt::black));    // the black plate
        EXPECT_EQ(shot.pixelColor(l + QPoint(72, 37)), QColor(Qt::black));
        EXPECT_EQ(shot.pixelColor(l + QPoint(6, 37)), image_colour);        // the frame, mean colour
        EXPECT_EQ(shot.pixelColor(l + QPoint(15, 15)), image_colour);       // magnified pixels
        EXPECT_EQ(shot.pixelColor(l + QPoint(20, 15)), QColor(Qt::black));  // the grid
        EXPECT_EQ(shot.pixelColor(l + QPoint(-3, 37)), image_colour);       // nothing outside
        EXPECT_EQ(view.loupe_color, image_colour);
    }
}

// The frame takes the toolkit's mean colour (truncated sums) of the pixels the loupe shows.
TEST(graphics_view_paint, loupe_frame_has_the_mean_colour_of_its_source)
{
    // The pixels differ, unlike in the test above. Their blue values add up to 1444, a plain mean
    // of 57.76 over 25 pixels, so cutting off and rounding would give different results.
    QImage pixels(5, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            pixels.setPixel(x, y, qRgba(x * 60, y * 50 + 3, (x * y * 17) % 256, 90));
    QImage picture = solid_image(400, 300, Qt::gray);
    zo::view_widget widget(nullptr, false);
    widget.resize(400, 300);
    widget.set_image(&picture, true);
    widget.show();
    QApplication::processEvents();
    widget.view->show_loupe = true;
    widget.view->callback_loupe_source = [&] { return QPixmap::fromImage(pixels); };
    move(*widget.view, QPoint(100, 100));
    // The picture is dropped: the call is there to force a paint, so the colour read below doesn't
    // wait for a paint event.
    widget.view->grab();
    const zo::pixel_argb want = zo::image_unified<zo::image_crossbreed>(pixels).average_color();
    EXPECT_EQ(widget.view->loupe_color, QColor(want.r, want.g, want.b));
}

TEST(scene_image, without_an_image)
{
    zo::scene_image item(nullptr, nullptr);
    // Without an image the item still has an area of one unit, not an empty one, and painting it
    // leaves the canvas as it was.
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 1, 1));
    QImage canvas = solid_image(4, 4, Qt::white);
    QPainter painter(&canvas);
    // Option and widget are null here, so paint() has to manage without them.
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    EXPECT_EQ(colour_bounds(canvas, Qt::white), QRect(0, 0, 4, 4));
}

TEST(scene_image, draws_the_image_over_the_stretched_one_behind)
{
    QImage front = solid_image(4, 4, Qt::transparent);
    front.setPixelColor(0, 0, Qt::red);
    // A single pixel, so blue at (3, 3) can come just from stretching it over the front image's 4
    // x 4 area, while red at (0, 0) shows that the front is drawn on top.
    QImage behind = solid_image(1, 1, Qt::blue);
    zo::scene_image item(&front, &behind);
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 4, 4));
    QImage canvas = solid_image(4, 4, Qt::white);
    QPainter painter(&canvas);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(3, 3), QColor(Qt::blue));
}

// View and overview point at each other; whichever goes first, the other must not use it.
TEST(graphics_view_navigation, either_side_may_go_first)
{
    QImage picture = solid_image(300, 200, Qt::blue);
    zo::view_widget widget(nullptr, false);
    widget.resize(300, 200);
    widget.set_image(&picture, true);

    auto* overview = new zo::graphics_view_navigation(widget.view, true);
    EXPECT_EQ(widget.view->navigation, overview);
    EXPECT_EQ(overview->size(), QSize(240, 150));
    // Its end must clear the view's pointer back to it; the grab that follows paints the view with
    // the overview gone.
    delete overview;
    EXPECT_EQ(widget.view->navigation, nullptr);
    widget.view->grab();

    // A second view on the same scene. The scene stays alive with the widget, so after the view
    // goes the overview can still work out its size.
    auto view = std::make_unique<zo::graphics_view>(widget.scene, true);
    zo::graphics_view_navigation orphan(view.get(), false);
    view.reset();
    EXPECT_EQ(orphan.view, nullptr);
    orphan.refit();
    // The smaller ratio wins: 240 / 300 = 0.8 and 150 / 200 = 0.75, so 0.75 gives 225 x 150.
    EXPECT_EQ(orphan.size(), QSize(225, 150));   // 300 x 200 within 240 x 150
    orphan.grab();
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Nothing is expected afterwards: with neither a view nor a click callback, the press just has
    // to be survived.
    QApplication::sendEvent(orphan.viewport(), &click);
}

TEST(graphics_view_navigation, style_and_click)
{
    QImage picture = solid_image(300, 200, Qt::blue);
    zo::view_widget widget(nullptr, false);
    widget.set_image(&picture, true);
    zo::graphics_view_navigation overview(widget.view, true);
    // The outer blanks and the missing semicolon are deliberate input: the base is trimmed and
    // closed with a semicolon before the background is appended.
    overview.set_style_base("  border:1px solid red  ");
    overview.set_background_color(QColor(10, 20, 30, 40));
    EXPECT_EQ(overview.styleSheet(), "border:1px solid red;background-color: rgba(10, 20, 30, 40);");

    overview.show();
    QApplication::processEvents();
    overview.refit();
    QPointF clicked;
    overview.callback_click = [&](QPointF p) { clicked = p; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(120, 75), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overview.viewport(), &press);
    EXPECT_EQ(clicked, overview.mapToScene(QPoint(120, 75)));

    // Reset first, or the point from the press would hide whether the hover was reported.
    clicked = QPointF();
    QMouseEvent hover(QEvent::MouseMove, QPointF(60, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overview.viewport(), &hover);
    EXPECT_EQ(clicked, QPointF());   // a move without a button goes nowhere
    // In a move event button() is NoButton even while dragging; the held button is found in
    // buttons(), the fourth argument, which is what sets this event apart from the hover above.
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overview.viewport(), &drag);
    EXPECT_EQ(clicked, overview.mapToScene(QPoint(60, 40)));
}

} // namespace
