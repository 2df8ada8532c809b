/*
 * Drives a real MainWindow through its crop, align and automatic-angle tools with synthetic mouse
 * and key events, then checks the window's state, the developed image and the overlay. Overlays
 * are judged without pixels: the window paints into a device whose engine records shapes with
 * their pens and brushes, and the tests compare that list. The fixture shows a window with an 800
 * x 600 image view and a 300 x 200 scan, which a test may replace through take_in. State carries
 * over between the steps of a test, so the order of clicks, drags and checks matters.
 */
#include "mainwindow.h"

#include "engine/auto_rotation.h"

#include "zo/filters/edge_finder.h"
#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/spinbox.h"

#include "support/message_capture.h"
#include "support/stream_capture.h"

#include <QApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QSignalBlocker>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a painter drew, shape by shape, with the pen and brush in force.
struct drawn {
    // Tells which fields below hold data: line for line_shape, text and text_at for text_shape,
    // rect for the other three. The rest stay default-constructed.
    enum kind_t { ellipse_shape, line_shape, rect_shape, path_shape, text_shape } kind;
    QRectF rect;   // ellipse's, rect's, path's bounding rectangle
    QLineF line;
    QString text;
    QPointF text_at;
    QPen pen;
    QBrush brush;
};

// Receives QPainter's calls and keeps them in painting order. The integer overloads for ellipses,
// lines and rectangles stay with QPaintEngine, which converts them and calls the floating-point
// ones overridden here, so either form ends up in shapes.
class recording_engine : public QPaintEngine {
public:
    // AllFeatures claims support for everything, which keeps QPainter from emulating a missing
    // feature and handing over something other than the shape painted.
    recording_engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Returning false would leave the QPainter inactive, and nothing would be recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // QPainter passes its state with flags for what changed. A flagged part is copied and stays in
    // force for the shapes that follow until its flag comes again.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyPen)
            pen = state.pen();
        if (state.state() & QPaintEngine::DirtyBrush)
            brush = state.brush();
        if (state.state() & QPaintEngine::DirtyHints)
            hints = state.renderHints();
    }
    void drawEllipse(const QRectF& r) override { add(drawn::ellipse_shape).rect = r; }
    void drawLines(const QLineF* lines, int count) override
    {
        // One call may carry several lines. An entry per line keeps the shape counts in the tests
        // independent of such batching.
        for (int i = 0; i < count; ++i)
            add(drawn::line_shape).line = lines[i];
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(drawn::rect_shape).rect = rects[i];
    }
    // The path is reduced to its bounding rectangle, enough to check the place and size of the
    // label's box but not its outline.
    void drawPath(const QPainterPath& p) override { add(drawn::path_shape).rect = p.boundingRect(); }
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        drawn& d = add(drawn::text_shape);
        d.text = item.text();
        d.text_at = at;
    }
    // Pure virtual in the base class, so it has to exist; pixmaps are dropped and leave no trace
    // in shapes.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // There is no kind for polygons, so one that turns up fails the test instead of going
    // unnoticed.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ADD_FAILURE() << "unexpected polygon"; }

    std::vector<drawn> shapes;
    QPainter::RenderHints hints;

private:
    // Appends an entry with the current pen and brush and returns it for the caller to fill in.
    // The reference points into the vector, so it must not be used after the next add().
    drawn& add(drawn::kind_t kind)
    {
        shapes.push_back({kind, {}, {}, {}, {}, pen, brush});
        return shapes.back();
    }
    QPen pen;
    QBrush brush;
};

// A paint device without a surface: it hands QPainter the recording engine and reports 800 x 600
// at 96 dpi. The fixed resolution also governs the font metrics from which overlay_at takes the
// label's size.
class recording_device : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const yet returns a pointer through which the painter
    // changes the engine.
    mutable recording_engine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 800;
        case PdmHeight: return 600;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this metric by the same scale to get the fractional pixel ratio, so the scale
        // itself stands for 1.0.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }
};

// The tools read only the scan's size; an orange film base will do.
zo::image_unified<zo::image_freeimage> negative(int w, int h)
{
    return zo::image_unified<zo::image_freeimage>(zo::image_freeimage(w, h, zo::pixel_argb(0xFFC88C50u)));
}

// A shown window whose image view is 800 x 600, with an image taken in as a load does.
class tools_window : public ::testing::Test {
protected:
    // Settings are cleared before the window is built, so nothing stored by an earlier test
    // reaches its constructor. The view's size is asserted because tests use fixed view points
    // such as (400, 300).
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<MainWindow>();
        window->resize(800 + 470, 600 + 207);   // the sidebar, the top bar and the strip take the rest
        window->show();
        QApplication::processEvents();
        QApplication::processEvents();   // the panels place their children as they paint
        ASSERT_EQ(window->image_area->view_widget->size(), QSize(800, 600));
        take_in(negative(300, 200));
    }

    // update_image cuts the developed image to crop_rect, so the rectangle of the new image has to
    // be in place before that call.
    void take_in(const zo::image_unified<zo::image_freeimage>& img)
    {
        quiet([&] {
            window->image_area->set_image_data(img);
            window->crop_rect = QRect(0, 0, img.width(), img.height());
            window->last_angle = -1.0f;
            window->update_image();
        });
    }

    // Runs f with the engine's diagnostics kept off the test's output.
    template <typename F>
    void quiet(F f)
    {
        // The capture lasts until f has returned; checks made after a quiet() call print as usual.
        zo_test::stdout_capture out;
        f();
    }

    zo::graphics_view* view() { return window->image_area->view_widget->view; }
    // A Qt graphics view gets its mouse input through the viewport, so events are sent there, with
    // points in viewport coordinates.
    QWidget* port() { return view()->viewport(); }
    void set_zoom(float zoom) { quiet([&] { window->image_area->view_widget->set_zoom(zoom); }); }

    void press(Qt::MouseButton button, QPoint at) { quiet([&] { QTest::mousePress(port(), button, {}, at); }); }
    void release(Qt::MouseButton button, QPoint at) { quiet([&] { QTest::mouseRelease(port(), button, {}, at); }); }
    void click(zo::button_dark_flat* button) { quiet([&] { button->click(); }); }

    // The view point over a scene point; exact only where the view maps whole pixels.
    QPoint at_scene(QPointF s) { return view()->mapFromScene(s); }

    // The overlay painted with the cursor over view point c.
    std::vector<drawn> overlay_at(QPoint c, QPainter::RenderHints* hints = nullptr)
    {
        // The overlay takes no position argument and follows the mouse, so the real cursor is
        // moved first; setPos expects screen coordinates.
        QCursor::setPos(port()->mapToGlobal(c));
        recording_device device;
        {
            QPainter painter(&device);
            window->paint_view_overlay(painter);
            // The label can be measured only while the painter is active and still has the label's
            // font. If the last shape is no text, label_size keeps its earlier value.
            const auto& shapes = device.engine.shapes;
            if (!shapes.empty() && shapes.back().kind == drawn::text_shape)
                label_size = painter.fontMetrics().size(0, shapes.back().text);
        }
        if (hints)
            *hints = device.engine.hints;
        return device.engine.shapes;
    }

    // Compares the flags for the crop edges that the current press holds; a press at a corner sets
    // two of them.
    void expect_edges(bool left, bool right, bool top, bool bottom)
    {
        EXPECT_EQ(window->crop_edge_left, left);
        EXPECT_EQ(window->crop_edge_right, right);
        EXPECT_EQ(window->crop_edge_top, top);
        EXPECT_EQ(window->crop_edge_bottom, bottom);
    }

    std::unique_ptr<MainWindow> window;
    // The size of the last label painted, in the painter's font.
    QSize label_size;
};

// Formats an angle as the overlay's label does, with two decimals: 9.4 becomes 9.40 and a degree
// sign.
QString degrees(double v)
{
    return QString::number(v, 'f', 2) + QChar(0x00B0);
}

// The first click stores a point, the second turns the image so that the line between them lies
// along the nearer axis. A line falling to the right needs a negative turn: 2 down over 200 across
// gives atan(0.01) = 0.57, so -0.57. Past 45 degrees the vertical is nearer: 104 down over 100
// across is 46.12 degrees, and 90 - 46.12 = 43.88. The turn is added to the angle in force, so 10
// becomes 9.43.
TEST_F(tools_window, two_clicks_set_the_angle_and_the_label_shows_it_beforehand)
{
    take_in(negative(1200, 900));   // larger than the view: at zoom 1 the view maps whole pixels
    set_zoom(1.0f);
    const QPointF origin = view()->mapToScene(QPoint(0, 0));
    ASSERT_EQ(origin, origin.toPoint()) << "the rows need whole scene pixels";
    // Rows in scene coordinates relative to a point 200 view pixels into the view; only the
    // difference of the points and the angle already set count.
    const QPointF base = origin + QPointF(200, 200);
    struct row {
        const char* name;
        QPointF first, second;
        // The angle in the field before the first click. After the second the field must hold
        // want, while label shows the line's own turn.
        double spin;
        double want;
        const char* label;
    };
    const row rows[] = {
        {"0.57 degrees off horizontal", {100, 100}, {300, 102}, 0.0, -0.57, "-0.57"},
        {"snaps to the horizontal", {0, 0}, {100, 97}, 0.0, -44.13, "-44.13"},
        {"snaps to the vertical", {0, 0}, {100, 104}, 0.0, 43.88, "43.88"},
        {"nearly vertical", {0, 0}, {-3, 100}, 0.0, -1.72, "-1.72"},
        {"measured in the turned image", {100, 100}, {300, 102}, 10.0, 9.43, "-0.57"},
        {"a straight line keeps the angle", {0, 0}, {0, 100}, -30.0, -30.0, "0.00"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        quiet([&] { window->spinbox_angle->setValue(r.spin); });
        click(window->button_align);
        ASSERT_TRUE(window->button_align->isChecked());
        // Mapped after the angle is set and the tool is on, so that a change of the view by either
        // is already taken in.
        const QPoint p1 = at_scene(base + r.first);
        const QPoint p2 = at_scene(base + r.second);

        // No press comes first: the align tool takes its points from button releases.
        release(Qt::LeftButton, p1);
        EXPECT_EQ(window->align_first_point, base + r.first);
        EXPECT_TRUE(window->button_align->isChecked());
        // Painted between the two clicks with the cursor where the second will land, so the label
        // must foretell the turn.
        const std::vector<drawn> shapes = overlay_at(p2);
        ASSERT_FALSE(shapes.empty());
        EXPECT_EQ(shapes.back().kind, drawn::text_shape);
        EXPECT_EQ(shapes.back().text, QString::fromLatin1(r.label) + QChar(0x00B0));

        release(Qt::LeftButton, p2);
        EXPECT_DOUBLE_EQ(window->spinbox_angle->value(), r.want);
        // (0, 0) is what the window holds while no first point is set; the next row relies on it
        // to start a new line.
        EXPECT_EQ(window->align_first_point, QPointF(0, 0));
        EXPECT_FALSE(window->button_align->isChecked()) << "the second click leaves the tool";
        EXPECT_TRUE(window->spinbox_angle->isHidden());
        // The label gives the line's turn and the field the sum, so they agree where the row
        // started from 0.
        if (r.spin == 0.0) {
            EXPECT_EQ(shapes.back().text, degrees(window->spinbox_angle->value())) << "label and release agree";
        }
    }
    EXPECT_EQ(window->last_angle, -30.0f) << "the angle reached the update";
}

TEST_F(tools_window, a_press_picks_the_edges_near_it)
{
    // The frame's right and bottom edges are drawn at x2 - 3 and y2 - 3; a press picks an edge
    // within 10 view pixels of it, whatever the zoom. Offsets are in view pixels.
    const QRect crop(QPoint(40, 30), QPoint(259, 169));
    // The right edge is drawn at 108 - 3 = 105. A press at 104 is nearer to it than to the left
    // edge at 100, but lies within 10 view pixels of both at either zoom, and the left one wins.
    const QRect narrow(QPoint(100, 30), QPoint(108, 169));   // left and right bands overlap
    struct row {
        const char* name;
        QRect crop;
        // A point on the drawn edges: with the crop ending at 259 and 169, the right and bottom
        // lines run at 256 and 166.
        QPointF corner;   // scene
        QPointF offset;   // view pixels
        bool left, right, top, bottom;
    };
    const row rows[] = {
        {"top-left corner", crop, {40, 30}, {-6, 6}, true, false, true, false},
        {"top-right corner", crop, {256, 30}, {6, -6}, false, true, true, false},
        {"bottom-left corner", crop, {40, 166}, {4, 8}, true, false, false, true},
        {"bottom-right corner", crop, {256, 166}, {-8, -8}, false, true, false, true},
        {"left side", crop, {40, 100}, {-9, 0}, true, false, false, false},
        {"right side", crop, {256, 100}, {9, 0}, false, true, false, false},
        {"top side", crop, {150, 30}, {0, 9}, false, false, true, false},
        {"bottom side", crop, {150, 166}, {0, -9}, false, false, false, true},
        {"inside", crop, {150, 100}, {0, 0}, false, false, false, false},
        {"beyond the left band", crop, {40, 100}, {-12, 0}, false, false, false, false},
        {"beyond the corner", crop, {40, 30}, {-12, -12}, false, false, false, false},
        {"a narrow frame picks its left edge", narrow, {104, 100}, {0, 0}, true, false, false, false},
    };
    click(window->button_crop);
    for (float zoom : {0.5f, 2.0f}) {
        set_zoom(zoom);
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " at zoom " + std::to_string(zoom));
            window->crop_rect = r.crop;
            // Dividing by the zoom turns a view offset into a scene offset: 9 view pixels are 18
            // scene pixels at 0.5 and 4.5 at 2.0. Rounding to whole view pixels may shift the
            // point by half a pixel, for which 9 and 12 leave room around the limit of 10.
            press(Qt::LeftButton, at_scene(r.corner + r.offset / zoom));
            expect_edges(r.left, r.right, r.top, r.bottom);
            // Picking an edge must not move it, even when the press lands some pixels beside it.
            EXPECT_EQ(window->crop_rect, r.crop);
            release(Qt::LeftButton, at_scene(r.corner));
            expect_edges(false, false, false, false);
        }
    }
}

// A left press picks edges and the left release lets go of them. A right press and release in
// between, well inside the frame, must neither pick anew nor drop what is held.
TEST_F(tools_window, edges_live_from_a_left_press_to_the_next_left_release)
{
    click(window->button_crop);
    set_zoom(2.0f);
    const QPoint corner = at_scene(QPointF(0, 0));

    press(Qt::LeftButton, corner);
    expect_edges(true, false, true, false);
    press(Qt::RightButton, at_scene(QPointF(150, 100)));
    release(Qt::RightButton, at_scene(QPointF(150, 100)));
    expect_edges(true, false, true, false);
    release(Qt::LeftButton, corner);
    expect_edges(false, false, false, false);

    // Without the crop tool a press picks nothing and leaves the crop alone.
    click(window->button_crop);
    // With the crop tool on, a press would replace a null crop by the whole image; here it has to
    // stay null.
    window->crop_rect = QRect();
    press(Qt::LeftButton, corner);
    expect_edges(false, false, false, false);
    EXPECT_TRUE(window->crop_rect.isNull());
    release(Qt::LeftButton, corner);
}

TEST_F(tools_window, a_press_repairs_a_crop_that_does_not_fit)
{
    click(window->button_crop);
    set_zoom(1.0f);
    // QRect corners are inclusive, so a 300 x 200 image ends at (299, 199) and the third rectangle
    // is one column too wide. A bad crop is replaced by the whole image, not trimmed: trimming the
    // second would give (0, 0) to (100, 100).
    for (const QRect& bad : {QRect(), QRect(QPoint(-5, 0), QPoint(100, 100)), QRect(QPoint(0, 0), QPoint(300, 199))}) {
        window->crop_rect = bad;
        press(Qt::LeftButton, at_scene(QPointF(150, 100)));
        EXPECT_EQ(window->crop_rect, QRect(0, 0, 300, 200));
        release(Qt::LeftButton, at_scene(QPointF(150, 100)));
    }
}

// Turning one tool on turns the other off, and a second click on the active one leaves neither.
// The angle field and the automatic button show and hide with the align tool.
TEST_F(tools_window, the_tools_exclude_each_other)
{
    zo::button_dark_flat* crop = window->button_crop;
    zo::button_dark_flat* align = window->button_align;

    click(crop);   // C then R
    click(align);
    EXPECT_TRUE(align->isChecked());
    EXPECT_FALSE(crop->isChecked());
    EXPECT_TRUE(window->spinbox_angle->isVisible());
    EXPECT_TRUE(window->button_auto->isVisible());

    click(crop);   // then C
    EXPECT_TRUE(crop->isChecked());
    EXPECT_FALSE(align->isChecked());
    EXPECT_TRUE(window->spinbox_angle->isHidden());
    EXPECT_TRUE(window->button_auto->isHidden());

    click(crop);
    EXPECT_FALSE(crop->isChecked());
    EXPECT_FALSE(align->isChecked());
}

TEST_F(tools_window, escape_or_another_button_abandons_the_line_which_leaving_keeps)
{
    window->activateWindow();
    // Qt shortcuts fire only in an active window, so the test waits for that before it sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QPoint p = at_scene(QPointF(100, 50));
    // at_scene rounds to whole view pixels, so the expected point is mapped back from p instead of
    // being taken as (100, 50).
    const QPointF s = view()->mapToScene(p);

    // Leaving by the button, by R or by the crop tool keeps the first point; it shows again.
    click(window->button_align);
    release(Qt::LeftButton, p);
    click(window->button_align);
    quiet([&] { QTest::keyClick(window.get(), Qt::Key_R); });
    ASSERT_TRUE(window->button_align->isChecked());
    click(window->button_crop);
    EXPECT_EQ(window->align_first_point, s);
    click(window->button_align);
    // The cursor is elsewhere, so its own rings do not match p; the count covers the first point's
    // ring, drawn once per pen.
    int rings = 0;
    for (const drawn& d : overlay_at(at_scene(QPointF(200, 120))))
        rings += d.kind == drawn::ellipse_shape && d.rect.center().toPoint() == p ? 1 : 0;
    EXPECT_EQ(rings, 2) << "the ring at the first point, in black and in light grey";

    quiet([&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    EXPECT_FALSE(window->button_align->isChecked());
    EXPECT_EQ(window->align_first_point, QPointF(0, 0));

    // A right click forgets the first point and leaves the tool; the angle stays.
    quiet([&] { window->spinbox_angle->setValue(3.0); });
    click(window->button_align);
    release(Qt::LeftButton, p);
    // This point differs from the first, so a right click taken as the line's end would have moved
    // the angle away from 3.
    release(Qt::RightButton, at_scene(QPointF(200, 120)));
    EXPECT_FALSE(window->button_align->isChecked());
    EXPECT_EQ(window->align_first_point, QPointF(0, 0));
    EXPECT_EQ(window->spinbox_angle->value(), 3.0);

    // Escape without the align tool changes nothing.
    click(window->button_crop);
    quiet([&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    EXPECT_TRUE(window->button_crop->isChecked());
}

// With the crop tool on, the developed image is the whole scan; the crop is applied when the tool
// goes off. Corners are inclusive, so 10 to 109 and 20 to 69 make 100 x 50.
TEST_F(tools_window, the_crop_tool_shows_the_whole_scan_and_leaving_it_develops_the_crop)
{
    window->crop_rect = QRect(QPoint(10, 20), QPoint(109, 69));
    quiet([&] { window->update_image(); });
    EXPECT_EQ(window->image_rotated_cropped.size(), QSize(100, 50));
    click(window->button_crop);
    EXPECT_EQ(window->image_rotated_cropped.size(), QSize(300, 200));
    EXPECT_EQ(window->crop_rect, QRect(QPoint(10, 20), QPoint(109, 69))) << "the crop is kept";
    click(window->button_crop);
    EXPECT_EQ(window->image_rotated_cropped.size(), QSize(100, 50));
    // The align tool turns the crop tool off, which develops the crop too.
    click(window->button_crop);
    click(window->button_align);
    EXPECT_EQ(window->image_rotated_cropped.size(), QSize(100, 50));
}

// One drag crosses the opposite corner, returns and crosses again. The rectangle has to keep left
// <= right and top <= bottom, so the roles swap: a left edge dragged to 250 with the right one at
// 150 becomes left 150 and right 250, and the flags move from left and top to right and bottom.
TEST_F(tools_window, an_edge_dragged_past_its_opposite_one_takes_its_side_so_the_crop_shows_no_fill)
{
    // The whole 300 x 200 scan lies inside the view at zoom 1.
    click(window->button_crop);
    set_zoom(1.0f);
    window->crop_rect = QRect(QPoint(5, 20), QPoint(150, 179));
    auto drag_to = [&](QPointF scene) {
        // A move has no causing button, so the held left button goes into the button state.
        // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
        QMouseEvent e(QEvent::MouseMove, at_scene(scene), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        quiet([&] { QApplication::sendEvent(port(), &e); });
    };
    press(Qt::LeftButton, at_scene(QPointF(5, 20)));
    expect_edges(true, false, true, false);

    // The top-left corner past the bottom-right one: the right and bottom edges stay, the
    // dragged ones become the right and the bottom.
    drag_to(QPointF(250, 190));
    EXPECT_EQ(window->crop_rect, QRect(QPoint(150, 179), QPoint(250, 190)));
    expect_edges(false, true, false, true);
    // Without swapped flags this move would shift the left and top edges instead of the right and
    // bottom ones.
    drag_to(QPointF(280, 195));
    EXPECT_EQ(window->crop_rect, QRect(QPoint(150, 179), QPoint(280, 195)));
    // And back across: the edges turn again.
    drag_to(QPointF(100, 60));
    EXPECT_EQ(window->crop_rect, QRect(QPoint(100, 60), QPoint(150, 179)));
    expect_edges(true, false, true, false);
    drag_to(QPointF(250, 190));
    release(Qt::LeftButton, at_scene(QPointF(250, 190)));
    // 101 x 12 pixels, wholly inside the scan, so each of them must have the scan's colour after
    // cropping.
    const QRect frame(QPoint(150, 179), QPoint(250, 190));
    EXPECT_EQ(window->crop_rect, frame);

    // Leaving the tool crops what the frame showed: the scan's own pixels, no black fill.
    click(window->button_crop);
    ASSERT_EQ(window->image_rotated_cropped.size(), frame.size());
    int fill = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            fill += window->image_rotated_cropped.pixel(x, y) != 0xFFC88C50u;
    EXPECT_EQ(fill, 0);
}

// Each figure is drawn in black at width 6 and then in light grey at width 2, which leaves 2
// pixels of black on either side of the grey. The order in the list is therefore part of the
// check.
TEST_F(tools_window, the_align_overlay)
{
    click(window->button_align);
    const QPoint c(400, 300);
    const QRectF ring(c.x() - 20, c.y() - 20, 40, 40);
    QPainter::RenderHints hints;
    std::vector<drawn> shapes = overlay_at(c, &hints);
    EXPECT_TRUE(hints.testFlag(QPainter::Antialiasing));
    EXPECT_TRUE(hints.testFlag(QPainter::SmoothPixmapTransform));
    ASSERT_EQ(shapes.size(), 2u);
    // Cosmetic pens keep their width in pixels under whatever transform the painter has, so the
    // ring does not grow thicker with it.
    for (const drawn& d : shapes) {
        EXPECT_EQ(d.kind, drawn::ellipse_shape);
        EXPECT_EQ(d.rect, ring);
        EXPECT_TRUE(d.pen.isCosmetic());
    }
    EXPECT_EQ(shapes[0].pen.color(), QColor(Qt::black));
    EXPECT_EQ(shapes[0].pen.width(), 6);
    EXPECT_EQ(shapes[1].pen.color(), QColor(240, 240, 240));
    EXPECT_EQ(shapes[1].pen.width(), 2);

    // From (300, 250) to (400, 300) the line falls 50 over 100, and atan(0.5) is 26.57 degrees.
    const QPoint f(300, 250);
    release(Qt::LeftButton, f);
    shapes = overlay_at(c);
    const QRectF first_ring(f.x() - 20, f.y() - 20, 40, 40);
    // Per pen: the ring at the cursor, the ring at the first point, the line between them.
    ASSERT_EQ(shapes.size(), 8u);
    // Two passes of three shapes take indices 0 to 5; the label's box and its text follow at 6 and
    // 7 and so lie on top.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const drawn* three = &shapes[static_cast<std::size_t>(pass * 3)];
        EXPECT_EQ(three[0].rect, ring);
        EXPECT_EQ(three[1].rect, first_ring);
        EXPECT_EQ(three[2].kind, drawn::line_shape);
        EXPECT_EQ(three[2].line, QLineF(f, c));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(three[i].pen.width(), pass == 0 ? 6 : 2);
    }
    const drawn& box = shapes[6];
    const drawn& label = shapes[7];
    ASSERT_EQ(box.kind, drawn::path_shape);
    ASSERT_EQ(label.kind, drawn::text_shape);
    EXPECT_EQ(label.text, degrees(-26.57)) << "the line falls 26.57 degrees from the horizontal";
    // label_size was measured during this very paint, so the check does not depend on the font in
    // use. The text starts 5 pixels inside the box; its y is a baseline that varies with the font
    // and is left unchecked.
    EXPECT_EQ(box.rect, QRectF(c.x() + 15, c.y() + 8, label_size.width() + 7, label_size.height() + 4));
    EXPECT_EQ(box.brush.color(), QColor(0, 0, 0, 192));
    EXPECT_EQ(box.pen.style(), Qt::NoPen);
    EXPECT_EQ(label.pen.color(), QColor(240, 240, 240));
    EXPECT_EQ(label.text_at.x(), c.x() + 20);
}

TEST_F(tools_window, the_crop_frame_overlay)
{
    EXPECT_TRUE(overlay_at(QPoint(400, 300)).empty()) << "no tool, nothing drawn";
    set_zoom(2.0f);
    click(window->button_crop);
    window->crop_rect = QRect();   // repaired to the whole image as the overlay draws it
    const QPoint o = at_scene(QPointF(0, 0));
    // The last column is 299 and the right edge is drawn 3 pixels further in, at 296; the bottom
    // one is at 196. Zoom 2 makes these 592 and 392 view pixels.
    const QRectF frame(QRect(o, o + QPoint(2 * 296, 2 * 196)));

    const std::vector<drawn> shapes = overlay_at(QPoint(400, 300));
    EXPECT_EQ(window->crop_rect, QRect(0, 0, 300, 200));
    ASSERT_EQ(shapes.size(), 2u);
    struct row {
        QColor colour;
        int width;
        QVector<qreal> dashes;
    };
    // Qt counts dash lengths in pen widths: 2 and 4 at width 4, like 4 and 8 at width 2, give 8
    // pixels of dash and 16 of gap, so the white dashes fall on the black ones.
    const row pens[] = {{QColor(0, 0, 0, 192), 4, {2, 4}}, {QColor(255, 255, 255, 192), 2, {4, 8}}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const drawn& d = shapes[static_cast<std::size_t>(i)];
        EXPECT_EQ(d.kind, drawn::rect_shape);
        EXPECT_EQ(d.rect, frame);
        EXPECT_EQ(d.pen.color(), pens[i].colour);
        EXPECT_EQ(d.pen.width(), pens[i].width);
        EXPECT_EQ(d.pen.dashPattern(), pens[i].dashes);
        EXPECT_EQ(d.pen.joinStyle(), Qt::RoundJoin);
    }
}

// A bright frame on a dark base, turned by degrees with the program's own rotation.
zo::image_unified<zo::image_freeimage> tilted_frame(float degrees = 2.5f)
{
    // The frame is 1200 x 900 and centred, with margins of 200 and 150 pixels, which gives the
    // finder four long straight edges.
    zo::image_unified<zo::image_freeimage> scan(zo::image_freeimage(1600, 1200, zo::pixel_argb(0xFF1E1E1Eu)));
    for (int y = 150; y < 1050; ++y)
        for (int x = 200; x < 1400; ++x)
            scan.get(x, y) = zo::pixel_argb(0xFFD2D2D2u);
    return scan.rotated(degrees, true);
}

TEST_F(tools_window, auto_sets_the_finders_angle_absolutely)
{
    const auto scan = tilted_frame();
    take_in(scan);
    float found = 0.0f;
    quiet([&] { zo::edge_finder::find_edges(scan, engine::auto_align_options(), &found); });
    // The angle field keeps two decimals, so the finder's result is rounded to hundredths before
    // it is compared.
    const double want = std::round(static_cast<double>(found) * 100.0) / 100.0;
    ASSERT_NEAR(want, -2.5, 0.5) << "the finder sees the tilt";

    click(window->button_align);
    std::string printed;
    // One press cannot tell setting from adding; an angle added each time would stand near -5
    // after the second.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        // Captured here and not through quiet(), since the text is checked below; printed ends up
        // with the second press's output.
        zo_test::stdout_capture out;
        window->button_auto->click();
        printed = out.text();
        EXPECT_DOUBLE_EQ(window->spinbox_angle->value(), want);
    }
    EXPECT_NE(printed.find("calculated_angle: "), std::string::npos);
    EXPECT_EQ(window->last_angle, static_cast<float>(want)) << "the image was turned by it";
}

TEST_F(tools_window, auto_leaves_the_angle_when_the_finder_reads_no_tilt)
{
    // Turned by 10 degrees, the rows through the frame's top and bottom edges take the middle
    // half of the slopes: the finder reads some 30 degrees the wrong way.
    take_in(tilted_frame(10.0f));
    click(window->button_align);
    quiet([&] { window->spinbox_angle->setValue(1.25); });
    // Read after the field was set, so it includes the turn to 1.25 if that made one.
    const float turned_by = window->last_angle;
    zo_test::message_capture messages;
    std::string printed;
    {
        // The block limits the capture to the click, so failures of the checks below still reach
        // the test's output.
        zo_test::stdout_capture out;
        window->button_auto->click();
        printed = out.text();
    }
    EXPECT_EQ(window->spinbox_angle->value(), 1.25);
    EXPECT_EQ(window->last_angle, turned_by) << "the image was not turned again";
    EXPECT_NE(printed.find("calculated_angle: "), std::string::npos);
    EXPECT_EQ(messages.count_containing("The automatic angle leaves the image unturned"), 1)
        << messages.messages().join("\n").toStdString();
}

// Typed as a user types: the field shows the decimal mark of the interface's language and reads
// the point and the comma alike as the decimal mark, since an angle has no thousands.
TEST(angle_field, reads_the_point_and_the_comma_as_the_decimal_mark_in_each_language)
{
    struct row {
        const char* lang;
        const char* typed;
        double want;
        const char* shown;   // once the field lost the focus
    };
    // Two decimals are kept, so 1,234 is read as 1.234 and becomes 1.23; as a thousands mark the
    // comma would give 1234. The typed mark does not decide the shown one: 12.5 appears as 12,50
    // in German.
    const row rows[] = {
        {"en", "12.5", 12.5, "12.50°"},   {"en", "12,5", 12.5, "12.50°"},   {"en", "-3,25", -3.25, "-3.25°"},
        {"en", "1,234", 1.23, "1.23°"},  {"de", "12,5", 12.5, "12,50°"},   {"de", "12.5", 12.5, "12,50°"},
        {"de", "-0.75", -0.75, "-0,75°"}, {"de", "1.234", 1.23, "1,23°"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.lang) + " " + r.typed);
        // The language has to be stored before the window is built, so each row makes its own
        // window instead of using the fixture.
        QSettings().clear();
        QSettings().setValue("lang", r.lang);
        zo_test::stdout_capture out;   // the engine's diagnostics
        MainWindow window;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The angle field is hidden until the align tool is on, and a hidden widget cannot be
        // typed into.
        window.button_align->click();
        QDoubleSpinBox* field = window.spinbox_angle;
        ASSERT_TRUE(field->isVisible());
        field->setFocus();
        // With the old text selected, the first key replaces it, so the typed characters stand
        // alone.
        field->selectAll();
        QTest::keyClicks(field, r.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(field->value(), r.want);
        field->clearFocus();
        EXPECT_EQ(field->text().toStdString(), r.shown);
    }
}

} // namespace
