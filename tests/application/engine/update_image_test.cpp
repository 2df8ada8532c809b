/*
 * Runs update_image on a shown main window and checks which stages run again after a change and
 * whether the results it kept still hold. An update goes from the loaded image through rotation
 * and crop to the measurement, the developed display and the output histogram. The tests observe
 * it through the window's members and through the lines it prints to standard output, so a change
 * in the wording of those lines breaks the counts. The fixture leaves the first paint after
 * loading to the test, and that paint causes an update of its own.
 */
#include "mainwindow.h"

#include "engine/develop_kernel.h"
#include "engine/develop_tables.h"
#include "engine/view_update.h"

#include "zo/views/graphics_view.h"
#include "zo/views/scene_image.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/spinbox.h"

#include "support/stream_capture.h"
#include "window_controls.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>
#include <string>

namespace {

// A synthetic colour negative: an orange base with ramps in all three channels.
zo::image_unified<zo::image_freeimage> negative(int w, int h)
{
    zo::image_unified<zo::image_freeimage> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            zo::pixel_argb& p = img.get(x, y);
            // The ramps stay within a byte without clamping: red runs from 120 to 239, green from
            // 70 to 179 for h = 2000, and blue from 40 to 136, repeating every 97 steps along x +
            // y.
            p.r = static_cast<std::uint8_t>(120 + 120 * x / w);
            p.g = static_cast<std::uint8_t>(70 + 110 * y / h);
            p.b = static_cast<std::uint8_t>(40 + (x + y) % 97);
            p.a = 255;
        }
    return img;
}

// Counts occurrences that do not overlap. The search moves on by the length of what, so what must
// not be empty.
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Returns the pixel as 0xAARRGGBB. The image must have 32 bits per pixel, and the position is not
// checked.
std::uint32_t at(const QImage& img, int x, int y)
{
    return reinterpret_cast<const std::uint32_t*>(img.constScanLine(y))[x];
}

// The window size whose image view is w x h: the sidebar takes 470 pixels of the width, the top
// bar and the thumbnail strip 207 of the height.
QSize window_for_view(int w, int h)
{
    // An 800 x 600 view needs a window of 1270 x 807.
    return QSize(w + 470, h + 207);
}

// A shown window whose view is 800 x 600, with a 3000 x 2000 negative taken in as a load does.
class update_image : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(window_for_view(800, 600));
        window.show();
        QApplication::processEvents();
        QApplication::processEvents();   // the panels place their children as they paint
        // The display sizes and positions expected later rest on this view size. A fatal failure
        // here keeps the test body from running.
        ASSERT_EQ(view_widget()->size(), QSize(800, 600));
        take_in(negative(3000, 2000));
    }

    void take_in(const zo::image_unified<zo::image_freeimage>& img)
    {
        window.image_area->set_image_data(img);
        window.crop_rect = QRect(0, 0, img.width(), img.height());
        // The update compares the angle with last_angle, so a value other than the one in the spin
        // box forces the new image to be turned even though the setting has not changed.
        window.last_angle = -1.0f;
        window.update_image();
    }

    // The angle as the spin box holds it, without its slot: the update runs when the test says.
    void set_angle(double degrees)
    {
        const QSignalBlocker quiet(window.spinbox_angle);
        window.spinbox_angle->setValue(degrees);
    }

    zo::view_widget* view_widget() { return window.image_area->view_widget; }
    zo::graphics_view* view() { return view_widget()->view; }
    const zo::image_unified<zo::image_crossbreed>& display() { return window.image_area->image_displayed; }

    // What an update printed: its diagnostics and timing lines.
    std::string run_update()
    {
        zo_test::stdout_capture out;
        window.update_image();
        return out.text();
    }
    // The number of updates a synchronous paint of the view caused.
    int updates_of_a_paint()
    {
        zo_test::stdout_capture out;
        // repaint paints before it returns, whereas update would only queue a paint that the
        // capture could miss.
        view()->viewport()->repaint();
        return count(out.text(), "2712 ");
    }

    // What an update kept (measurement, output histogram, the frame left behind) is what the
    // measurement and the output histogram give when run anew.
    void expect_kept_results_are_fresh()
    {
        // A reference to the same window, not a copy: the locals below hold the kept results, and
        // after the two calls w shows the fresh ones.
        const MainWindow& w = window;
        const auto input = w.input_histogram;
        const auto output = w.output_histogram;
        const int black = w.black_point, white = w.white_point;
        const auto red = w.curve_red, green = w.curve_green, blue = w.curve_blue;
        const float z = w.image_calc_z;
        const QRect readable = w.image_calc_visible_image_rect;
        // Both calls overwrite the members, so everything compared must be copied before this
        // point. The frame is compared after both, because it has to match what a full run leaves
        // behind.
        window.calculate_input_histogram();
        window.calculate_output_histogram();
        EXPECT_EQ(std::memcmp(&input, &w.input_histogram, sizeof input), 0);
        EXPECT_EQ(std::memcmp(&output, &w.output_histogram, sizeof output), 0);
        EXPECT_EQ(black, w.black_point);
        EXPECT_EQ(white, w.white_point);
        EXPECT_TRUE(red == w.curve_red && green == w.curve_green && blue == w.curve_blue);
        EXPECT_EQ(z, w.image_calc_z);
        EXPECT_EQ(readable, w.image_calc_visible_image_rect);
    }

    // Each test gets its own fixture object and so a newly built window; no settings carry over
    // between tests.
    MainWindow window;
};

TEST_F(update_image, rotates_only_when_the_angle_or_the_crop_changes)
{
    EXPECT_EQ(window.image_rotated_cropped.size(), QSize(3000, 2000));
    EXPECT_EQ(view()->sceneRect(), QRectF(0, 0, 3000, 2000));
    EXPECT_EQ(view_widget()->item->image, nullptr);   // the overlay shows the image

    window.fader_gamma->set_value(14.0f, false);   // a fader
    EXPECT_EQ(count(run_update(), " rotate"), 0);

    // Even a hundredth of a degree counts as a new angle, and the run after it with the same angle
    // must not turn again.
    set_angle(0.01);
    EXPECT_EQ(count(run_update(), " rotate"), 1);
    EXPECT_EQ(window.last_angle, 0.01f);
    EXPECT_EQ(count(run_update(), " rotate"), 0);

    // The turn reads the area's 32-bit copy while it matches the loaded image, and the loaded
    // bitmap itself without one: the same bytes as the bitmap turned and converted.
    const auto& loaded = window.image_area->image_original;
    // The expected bytes: the loaded bitmap is turned first and then converted to the 32-bit
    // image, through its bitmap base class.
    const zo::image_unified<zo::image_crossbreed> want(
        static_cast<const zo::image_freeimage&>(loaded.rotated(0.7f, true)));
    set_angle(0.7);
    window.update_image();
    EXPECT_EQ(std::memcmp(want.constBits(), window.image_rotated_cropped.constBits(), 3000 * 2000 * 4), 0);
    // Dropping the 32-bit copy forces the second source. The detour over angle 0 is needed because
    // an unchanged 0.7 would skip the turn and compare the old result with itself.
    window.image_area->image_original_display = {};
    set_angle(0.0);
    window.update_image();
    set_angle(0.7);
    window.update_image();
    EXPECT_EQ(std::memcmp(want.constBits(), window.image_rotated_cropped.constBits(), 3000 * 2000 * 4), 0);
    // Back to 0, so that the next image is taken in unturned and keeps its size of 300 x 200.
    set_angle(0.0);

    // A grey bitmap (as set_image_data may bring) turns as a 32-bit image.
    take_in(zo::image_unified<zo::image_freeimage>(zo::image_freeimage(300, 200, static_cast<unsigned char>(77))));
    EXPECT_EQ(window.image_rotated_cropped.size(), QSize(300, 200));
    // Grey 77 is 0x4d in all three colours, with alpha filled in as 255.
    EXPECT_EQ(at(window.image_rotated_cropped, 150, 100), 0xff4d4d4du);
}

TEST_F(update_image, crop_mode_shows_the_whole_image_and_the_crop_fills_black_beyond_it)
{
    const auto& scan = window.image_area->image_original;
    // The corners are inclusive, so the crop is 200 x 200, and its right and lower halves lie
    // beyond the 3000 x 2000 scan. Crop pixel (50, 50) is scan pixel (2950, 1950); (150, 50) would
    // be column 3050 and is black.
    window.crop_rect = QRect(QPoint(2900, 1900), QPoint(3099, 2099));
    window.update_image();
    ASSERT_EQ(window.image_rotated_cropped.size(), QSize(200, 200));
    EXPECT_EQ(at(window.image_rotated_cropped, 50, 50), scan.get(2950, 1950).argb());
    EXPECT_EQ(at(window.image_rotated_cropped, 150, 50), 0xff000000u);
    EXPECT_EQ(at(window.image_rotated_cropped, 50, 150), 0xff000000u);
    EXPECT_EQ(view()->sceneRect(), QRectF(0, 0, 200, 200));

    window.button_crop->setChecked(true);   // the state only; the tool's slot stays out
    window.update_image();
    EXPECT_EQ(window.image_rotated_cropped.size(), QSize(3000, 2000));
    window.button_crop->setChecked(false);
    window.update_image();
    // The crop rectangle outlives crop mode: leaving the mode brings the cropped size back without
    // setting it again.
    EXPECT_EQ(window.image_rotated_cropped.size(), QSize(200, 200));
}

TEST_F(update_image, develops_the_visible_part_at_twice_the_view_resolution)
{
    ASSERT_EQ(display().size(), QSize(1600, 1200));
    EXPECT_EQ(display().devicePixelRatio(), 2.0);

    // Fitted, the 3:2 scan leaves bands above and below it in the 4:3 view: transparent there.
    EXPECT_EQ(at(display(), 800, 10), 0u);
    EXPECT_EQ(at(display(), 800, 1190), 0u);
    EXPECT_EQ(at(display(), 800, 600) >> 24, 255u);

    // The display is the kernel's output for the frame of the view, bit for bit.
    const engine::view_geometry g{view_widget()->size(), view()->mapToScene(QPoint(0, 0)),
                                  view()->mapToScene(QPoint(800, 600)), view()->transform().m11()};
    const engine::display_frame frame = engine::make_display_frame(g, QSize(3000, 2000));
    engine::develop_levels levels;
    levels.black_point = window.black_point;
    levels.white_point = window.white_point;
    levels.curve_red = window.curve_red;
    levels.curve_green = window.curve_green;
    levels.curve_blue = window.curve_blue;
    const auto& scan = window.image_rotated_cropped;
    zo::image_unified<zo::image_crossbreed> want(1600, 1200);
    engine::develop_image(engine::make_develop_tables(window.read_develop_params(), levels, false, true),
                          {reinterpret_cast<const zo::pixel_argb*>(scan.constBits()), 3000, 2000}, frame.frame, want,
                          engine::develop_threads::all);
    // The rows of a 32-bit image have no padding, so one comparison covers the whole picture.
    EXPECT_EQ(std::memcmp(want.constBits(), display().constBits(), 1600 * 1200 * 4), 0);
}

TEST_F(update_image, each_zoom_scroll_or_resize_develops_once_at_the_next_paint)
{
    EXPECT_EQ(updates_of_a_paint(), 1);   // the first paint
    EXPECT_EQ(updates_of_a_paint(), 0);
    // At zoom 1 the 3000 pixel wide scan exceeds the 800 pixel view, which gives the scroll bar
    // below a range to move in.
    view_widget()->set_zoom(1.0f);
    EXPECT_EQ(updates_of_a_paint(), 1);
    EXPECT_EQ(updates_of_a_paint(), 0);
    view()->horizontalScrollBar()->setValue(view()->horizontalScrollBar()->value() + 100);
    EXPECT_EQ(updates_of_a_paint(), 1);
    EXPECT_EQ(updates_of_a_paint(), 0);
    // One capture spans the resize, its events and the repaint: whichever paint comes first may
    // develop, but the sum must be one.
    zo_test::stdout_capture out;
    window.resize(window_for_view(700, 500));
    QApplication::processEvents();
    QApplication::processEvents();
    view()->viewport()->repaint();
    EXPECT_EQ(count(out.text(), "2712 "), 1);
    EXPECT_EQ(display().size(), QSize(1400, 1000));
}

TEST_F(update_image, a_moved_view_keeps_the_measurement_which_a_full_run_would_repeat)
{
    view_widget()->set_zoom(0.5f);
    // Zoom and scroll both change before the paint, and the single paint must cover them with one
    // update. At zoom 0.5 the image is 1000 high in a view of 600, so it can scroll.
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->value() + 37);
    zo_test::stdout_capture out;
    view()->viewport()->repaint();
    EXPECT_EQ(count(out.text(), "2712 "), 1);
    EXPECT_EQ(count(out.text(), "calculate input histogram"), 0);
    EXPECT_EQ(count(out.text(), "calculate output histogram"), 0);

    expect_kept_results_are_fresh();
}

TEST_F(update_image, each_setting_redoes_what_reads_it)
{
    struct row {
        const char* name;
        std::function<void(engine::develop_params&)> change;
        // Whether the input histogram is measured again and whether the output histogram is
        // counted again. Every row that measures also counts, since new levels change the
        // developed colours.
        bool measured, counted;
    };
    const std::vector<row> rows = {
        {"black_point", [](engine::develop_params& p) { p.black_point = 150.0f; }, true, true},
        {"vibrance", [](engine::develop_params& p) { p.vibrance = 20.0f; }, true, true},
        {"invert", [](engine::develop_params& p) { p.invert = false; }, true, true},
        {"gamma", [](engine::develop_params& p) { p.gamma = 25.0f; }, false, true},
        {"tint", [](engine::develop_params& p) { p.tint_factor = 0.5f; }, false, true},
        {"hatching", [](engine::develop_params& p) { p.hatching = true; }, false, false},
        {"show_result", [](engine::develop_params& p) { p.show_result = false; }, false, false},
        {"nothing", [](engine::develop_params&) {}, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const engine::develop_params before = window.read_develop_params();
        engine::develop_params changed = before;
        r.change(changed);
        engine_test::set_controls(window, changed);
        const std::string out = run_update();
        EXPECT_EQ(count(out, "calculate input histogram"), r.measured ? 1 : 0);
        EXPECT_EQ(count(out, "calculate output histogram"), r.counted ? 1 : 0);
        expect_kept_results_are_fresh();
        // Going back to the earlier settings, with an update, makes the next row differ from the
        // kept state by its own change alone.
        engine_test::set_controls(window, before);
        window.update_image();
    }
}

TEST_F(update_image, the_output_histogram_counts_the_finished_image)
{
    window.button_eye->setChecked(false);   // the view only
    window.button_hatching->setChecked(true);
    window.update_image();
    const auto with_toggles = window.output_histogram;
    window.button_eye->setChecked(true);
    window.button_hatching->setChecked(false);
    window.update_image();
    EXPECT_EQ(std::memcmp(&with_toggles, &window.output_histogram, sizeof with_toggles), 0);
    // Two empty histograms would compare equal as well; a peak of 1 shows that pixels were counted
    // and scaled to the largest bin.
    float peak = 0.0f;
    for (float v : window.output_histogram.luminance)
        peak = std::max(peak, v);
    EXPECT_EQ(peak, 1.0f);
}

// Stands outside the fixture, whose set-up would load an image.
TEST(update_image_without_image, runs_and_leaves_the_display_transparent)
{
    MainWindow window;
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    window.update_image();
    const auto& d = window.image_area->image_displayed;
    ASSERT_FALSE(d.isNull());
    for (int y = 0; y < d.height(); y += 7)
        for (int x = 0; x < d.width(); x += 7)
            ASSERT_EQ(at(d, x, y), 0u);
    // The transparent display must not be counted as black pixels.
    EXPECT_EQ(window.output_histogram.luminance[0], 0.0f);

    // While this flag is set an update returns before it prints anything.
    window.constructing = true;
    zo_test::stdout_capture out;
    window.update_image();
    EXPECT_EQ(out.text(), "");
}

} // namespace
