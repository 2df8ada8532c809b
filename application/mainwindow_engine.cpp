// The development engine's members of the main window: read the settings once per run, hand
// copies to the engine, keep the results. The pixel work itself lives in engine/.

#include "mainwindow.h"

#include "tint_wheel.h"

#include "engine/auto_rotation.h"
#include "engine/clip_points.h"
#include "engine/develop_tables.h"
#include "engine/grey_balance.h"
#include "engine/levels.h"
#include "engine/lut_grid.h"

#include "zo/core/assert.h"
#include "zo/core/timer.h"
#include "zo/io/image_freeimage.h"
#include "zo/views/graphics_view.h"
#include "zo/views/scene_image.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/checkbox.h"
#include "zo/widgets/fader.h"
#include "zo/widgets/spinbox.h"

#include <QTimer>

#include <iostream>
#include <ostream>

namespace {

// x ":" y " " w "x" h, as the update's diagnostics show rectangles.
template <typename Rect>
std::ostream& put_rect(std::ostream& out, const char* label, const Rect& r)
{
    // Rect may be QRect or QRectF, as the scene's rectangles are. The stream comes back so that a
    // caller can chain std::endl, and the trailing space lets several rectangles share one line.
    return out << label << ": " << r.x() << ":" << r.y() << " " << r.width() << "x" << r.height() << " ";
}

// The loaded image turned by angle_deg about its centre (bilinear; the corners it leaves repeat
// the edge pixels), as a 32-bit ARGB image of the same size. An angle of 0 takes the pixels
// unchanged. display: the area's 32-bit copy of loaded, byte for byte; while it matches the
// loaded image's size the turn reads it, which gives the same bytes without a FreeImage bitmap
// and a second copy. Otherwise a source of another pixel size is brought to 32 bits first. An
// image without pixels gives an empty image.
zo::image_unified<zo::image_crossbreed> rotate_scan(const zo::image_unified<zo::image_freeimage>& loaded,
                                                    const zo::image_unified<zo::image_crossbreed>& display,
                                                    float angle_deg)
{
    if (!loaded.is_valid() || loaded.width() < 1 || loaded.height() < 1)
        return {};
    // The size test tells whether the display copy belongs to this scan. The null image passed by
    // the recursive call below fails it, which sends that call on to the FreeImage path.
    if (!display.isNull() && display.depth() == 32 && display.size() == QSize(loaded.width(), loaded.height())) {
        if (angle_deg != 0.0f)
            return display.rotated(angle_deg, true);
        // Upright, the scan is the display copy: its pixels are only read from here on.
        zo::image_unified<zo::image_crossbreed> upright;
        upright.share_pixels_of(display);
        return upright;
    }
    if (angle_deg == 0.0f)   // the turn would only copy
        return zo::image_unified<zo::image_crossbreed>(static_cast<const zo::image_freeimage&>(loaded));
    // The recursion goes one level deep: the converted copy has 4 bytes per pixel, so the second
    // call passes this test and turns it. The angle is not 0 here, so the copy is never made for
    // an upright scan.
    if (loaded.bytes_per_pixel() != 4) {
        zo::image_unified<zo::image_freeimage> four(loaded);
        four.convert_to_32_bits();
        return rotate_scan(four, {}, angle_deg);
    }
    const zo::image_unified<zo::image_freeimage> turned = loaded.rotated(angle_deg, true);
    return zo::image_unified<zo::image_crossbreed>(static_cast<const zo::image_freeimage&>(turned));
}

} // namespace

// Takes the values straight from the controls, so a run sees a change before it is stored in the
// settings. The black_point and white_point read here are fader positions. The window's members of
// the same names hold measured levels and travel through current_levels() instead.
engine::develop_params MainWindow::read_develop_params() const
{
    engine::develop_params p;
    p.invert = button_invert->isChecked();
    p.show_result = button_eye->isChecked();
    p.hatching = button_hatching->isChecked();
    p.hi_color = fader_hi_color->get_value();
    p.lo_color = fader_lo_color->get_value();
    p.vibrance = fader_vibrance->get_value();
    p.black_point = fader_black_point->get_value();
    p.white_point = fader_white_point->get_value();
    p.gamma = fader_gamma->get_value();
    p.tint_hue_deg = wheel->hue;
    p.tint_factor = wheel->factor;
    p.tint_saturation = wheel->saturation;
    p.booster = checkbox_booster->isChecked();
    return p;
}

// The image_calc_ members are one shared piece of state: they tell the next develop which part of
// the scan to sample and at what scale. Each task puts its own frame there with set_frame() first,
// so a develop placed after another task's set_frame() would sample the wrong area.
engine::sampling_frame MainWindow::calc_frame() const
{
    engine::sampling_frame frame;
    frame.z = image_calc_z;
    frame.offset = image_calc_offset;
    frame.readable = image_calc_visible_image_rect;
    return frame;
}

void MainWindow::set_frame(const engine::sampling_frame& frame)
{
    image_calc_z = frame.z;
    image_calc_offset = frame.offset;
    image_calc_visible_image_rect = frame.readable;
}

// The measured half of a develop's input, as left by the last calculate_input_histogram(). Tables
// built before a new measurement still carry the previous scan's levels and curves.
engine::develop_levels MainWindow::current_levels() const
{
    engine::develop_levels levels;
    levels.black_point = black_point;
    levels.white_point = white_point;
    levels.curve_red = curve_red;
    levels.curve_green = curve_green;
    levels.curve_blue = curve_blue;
    return levels;
}

// Develops into output with the frame that is current at the call, so set_frame() has to come
// first. An empty source stands for the turned and cropped scan; a caller with pixels of its own
// passes them instead.
void MainWindow::develop_pixels(zo::image_unified<zo::image_crossbreed>& output, bool final_render,
                                bool apply_corrections, engine::develop_source source)
{
    const engine::develop_tables tables =
        engine::make_develop_tables(read_develop_params(), current_levels(), final_render, apply_corrections);
    if (source.is_empty() && !image_rotated_cropped.isNull()) {
        ZO_ASSERT(image_rotated_cropped.depth() == 32);
        source = {reinterpret_cast<const zo::pixel_argb*>(image_rotated_cropped.constBits()),
                  image_rotated_cropped.width(), image_rotated_cropped.height()};
    }
    engine::develop_image(tables, source, calc_frame(), output, engine::develop_threads::all);
}

// The result points into image_rotated_cropped and owns nothing: it is valid only until
// rotate_and_crop() replaces that image. constBits() matters because an upright scan can share its
// pixels with the display copy, and bits() would detach it with a full copy.
engine::develop_source MainWindow::scan_source() const
{
    if (image_rotated_cropped.isNull())
        return {};
    ZO_ASSERT(image_rotated_cropped.depth() == 32);
    return {reinterpret_cast<const zo::pixel_argb*>(image_rotated_cropped.constBits()), image_rotated_cropped.width(),
            image_rotated_cropped.height()};
}

// Writes into a buffer the caller owns, which must hold width × height pixels. Without a scan it
// returns with the buffer untouched, so a caller that needs defined pixels has to fill it
// beforehand.
void MainWindow::develop_pixels(zo::pixel_argb* output, int width, int height, bool final_render,
                                bool apply_corrections)
{
    const engine::develop_source source = scan_source();
    if (source.is_empty())
        return;
    engine::develop_rows(
        engine::make_develop_tables(read_develop_params(), current_levels(), final_render, apply_corrections), source,
        calc_frame(), output, width, height);
}

// The 24-bit counterpart for finished output: final_render and the corrections are fixed to on.
// Rows are stride apart, so they may be padded. As above, no scan means nothing is written, and
// the frame must already be set.
void MainWindow::develop_pixels_bgr24(unsigned char* output, std::ptrdiff_t stride, int width, int height)
{
    const engine::develop_source source = scan_source();
    if (source.is_empty())
        return;
    engine::develop_rows_bgr24(engine::make_develop_tables(read_develop_params(), current_levels(), true, true),
                               source, calc_frame(), output, stride, width, height);
}

// Readies a buffer and the shared frame for a measurement over the whole scan, independent of the
// view's zoom and position. On false there is nothing to measure, and the caller must not develop
// into work_image.
bool MainWindow::prepare_work_image(zo::image_unified<zo::image_crossbreed>& work_image)
{
    const QSize scan = image_rotated_cropped.isNull() ? QSize(0, 0) : image_rotated_cropped.size();
    if (scan.width() < 1 || scan.height() < 1)
        return false;
    const QSize work = engine::measurement_size(scan);
    // The buffer stays allocated between runs and is made anew only when the measurement size
    // changes. Its old pixels remain until the develop that follows overwrites them.
    if (work_image.size() != work) {
        work_image = zo::image_unified<zo::image_crossbreed>(work.width(), work.height());
        if (work_image.isNull())
            return false;   // already reported as out of memory
    }
    // Set last, so a failed preparation leaves the earlier frame in place.
    set_frame(engine::measurement_frame(scan, work));
    return true;
}

// Measures the uncorrected scan and derives the levels and curves from it. The steps feed each
// other through members: histogram, then clip averages, then levels, then grey balance, whose
// offsets finally shift the black and white points.
void MainWindow::calculate_input_histogram()
{
    zo::timer timer("calculate_input_histogram", true, 0);
    // Cleared before the early return, so without a scan the histogram is empty and not the last
    // scan's. The levels and curves are not reset in that case.
    input_histogram = engine::channel_histograms();
    if (!prepare_work_image(input_work_image))
        return;
    timer.log_section("init", 0);

    const int bytes = input_work_image.width() * input_work_image.height() * 4;
    // Corrections are off because the levels they need are only derived further down, from this
    // very image.
    develop_pixels(input_work_image, true, false);
    timer.log_section("calculate_image temp", bytes);
    input_histogram = engine::measure_histograms(input_work_image);
    timer.log_section("calculate input histogram", bytes);
    // Has to run before calculate_gray_adjust(), which reads the two average colours stored here,
    // and while input_work_image still holds the pixels just developed.
    calculate_clip_averages();
    timer.log_section("calculate low and high average color", bytes);

    const engine::develop_params params = read_develop_params();
    const engine::level_search levels =
        engine::find_levels(input_histogram.luminance, params.black_point, params.white_point);
    engine::write_level_diagnostics(std::cout, levels);
    // Stored before the grey balance runs, since that takes both points from the members and not
    // as arguments.
    first_point_one_percent_low = levels.first_point_one_percent_low;
    first_point_one_percent_high = levels.first_point_one_percent_high;
    calculate_gray_adjust();
    timer.log_section("calculate_gray_adjust", 0);

    // The offsets are those calculate_gray_adjust() has just set, so this cannot move above that
    // call. Positive offsets widen the range: levels 20 and 230 with offsets of 5 each become 15
    // and 235.
    const int black = levels.black - desaturate_offset_black;
    const int white = levels.white + desaturate_offset_white;
    std::cout << "black_point: " << black << " white_point: " << white << std::endl;
    black_point = engine::level_to_scale(black);
    white_point = engine::level_to_scale(white);
}

// Finds the dark and bright ends of the luminance histogram from the two colour faders, then
// averages the work image's pixels there. The histogram and the work image must come from the same
// develop, or the limits would not fit the pixels summed.
void MainWindow::calculate_clip_averages()
{
    const engine::develop_params params = read_develop_params();
    const engine::clip_points points =
        engine::find_clip_points(input_histogram.luminance, params.lo_color, params.hi_color);
    engine::write_clip_point_diagnostics(std::cout, points);
    values_area_low = points.low;
    values_area_high = points.high;

    const engine::clip_sums sums = engine::sum_clip_sets(input_work_image, points.low, points.high);
    engine::write_clip_sum_diagnostics(std::cout, sums);
    color_average_low = engine::clip_average(sums.low_strict, sums.low_wide, points.low_factor);
    color_average_high = engine::clip_average(sums.high_strict, sums.high_wide, points.high_factor);
    engine::write_clip_average_diagnostics(std::cout, points, color_average_low, color_average_high, sums);
}

// Turns the average colours of both ends into one curve per channel plus the black and white
// offsets. It reads only faders and members, so the clip averages and the one-percent points have
// to be current.
void MainWindow::calculate_gray_adjust()
{
    const engine::develop_params params = read_develop_params();
    const engine::grey_balance g = engine::calculate_gray_adjust(
        color_average_low, color_average_high, params.lo_color, params.hi_color, params.vibrance,
        first_point_one_percent_low, first_point_one_percent_high);
    engine::write_grey_balance_diagnostics(std::cout, g);
    curve_red = g.red;
    curve_green = g.green;
    curve_blue = g.blue;
    desaturate_offset_black = g.desaturate_offset_black;
    desaturate_offset_white = g.desaturate_offset_white;
}

// Uses the levels of the last measurement and does not measure again. It leaves the grid's frame
// in the shared members, so a later develop of the scan needs its own set_frame().
zo::lut_rgba MainWindow::calc_lut()
{
    set_frame(engine::lut_grid_frame());
    return engine::develop_lut(engine::make_develop_tables(read_develop_params(), current_levels(), true, true));
}

void MainWindow::rotate_and_crop(zo::timer& timer)
{
    const zo::image_unified<zo::image_freeimage>& loaded = image_area->image_original;
    const float angle = spinbox_angle ? static_cast<float>(spinbox_angle->value()) : 0.0f;
    const QRect whole(0, 0, loaded.width(), loaded.height());
    if (crop_rect.isNull())
        crop_rect = whole;
    const bool crop_mode = button_crop && button_crop->isChecked();
    // In crop mode the frame is drawn over the whole turned image.
    const QRect effective = crop_mode ? whole : crop_rect;
    // Angle and rectangle are the whole test; the scan itself is not part of it. Another scan of
    // the same size at the same angle counts as unchanged unless last_angle or last_rect was
    // reset. Toggling crop mode changes the rectangle and so turns again, except when the crop is
    // the whole image.
    if (angle == last_angle && effective == last_rect)
        return;

    // Each turn starts from the loaded scan, never from the previous result, so the blur of
    // repeated interpolation does not add up.
    image_rotated_cropped = rotate_scan(loaded, image_area->image_original_display, angle);
    last_angle = angle;
    const int bytes = image_rotated_cropped.width() * image_rotated_cropped.height() * 4;
    timer.log_section("rotate", bytes);
    if (!crop_mode) {
        // The crop follows the turn, so crop_rect is in the turned image's coordinates, which have
        // the same size as the loaded scan's.
        image_rotated_cropped = engine::crop_scan(std::move(image_rotated_cropped), effective);
        timer.log_section("crop", image_rotated_cropped.width() * image_rotated_cropped.height() * 4);
    }
    last_rect = effective;

    // The scene takes the new image's rectangle; the item itself draws nothing, the view shows
    // the display image as its overlay.
    zo::view_widget* view = image_area->view_widget;
    view->set_image(&image_rotated_cropped, false);
    view->refresh(false);
    view->item->image = nullptr;
}

// The corners are in scene coordinates, so they move with scrolling as well as zooming. The
// horizontal scale m11 serves as the zoom for both axes.
engine::view_geometry MainWindow::current_view_geometry() const
{
    const zo::view_widget* widget = image_area->view_widget;
    const zo::graphics_view* view = widget->view;
    engine::view_geometry g;
    g.view_size = widget->size();
    g.top_left = view->mapToScene(QPoint(0, 0));
    g.bottom_right = view->mapToScene(QPoint(g.view_size.width(), g.view_size.height()));
    g.zoom = view->transform().m11();
    return g;
}

// The full pass from scan to screen: turn and crop, measure if needed, develop the visible part,
// count the output histogram if needed. The measurement comes first because its levels go into the
// display's tables, and because it overwrites the shared frame.
void MainWindow::update_image()
{
    if (constructing || !image_area || taking_in_scan)
        return;
    zo::timer timer("update_image", true, 0);
    rotate_and_crop(timer);
    const QSize scan = image_rotated_cropped.isNull() ? QSize(0, 0) : image_rotated_cropped.size();
    std::cout << "2712 image_rotated_cropped.size(): " << scan.width() << "x" << scan.height() << std::endl;

    // The measurement and the output histogram depend on some settings and the scan, never on
    // the view: what they were last made from decides whether they are made again.
    const engine::develop_params params = read_develop_params();
    // cacheKey() changes when the image is replaced or altered, so it stands for the scan's
    // content without comparing pixels.
    const qint64 scan_key = image_rotated_cropped.cacheKey();
    const bool same_scan = measured_scan == scan_key;
    const engine::develop_params input_key = engine::measurement_settings(params);
    const engine::develop_params output_key = engine::output_histogram_settings(params);
    // Scrolling or zooming changes neither key, so only the display is developed. A setting found
    // in output_key alone recounts just the output histogram. A new measurement forces both, since
    // new levels change the output too.
    const bool measure = !same_scan || !measured_input || *measured_input != input_key;
    const bool count_output = measure || !measured_output || *measured_output != output_key;
    if (measure)
        calculate_input_histogram();
    timer.log_section("calculate_input_histogram", 0);

    const engine::view_geometry view = current_view_geometry();
    const engine::display_frame display = engine::make_display_frame(view, scan);
    zo::image_unified<zo::image_crossbreed>& shown = image_area->image_displayed;
    if (shown.size() != display.size) {
        zo::timer made("widget_image_area->image_displayed", true, 0);
        shown = zo::image_unified<zo::image_crossbreed>(display.size.width(), display.size.height());
        const QGraphicsScene* scene = image_area->view_widget->scene;
        put_rect(std::cout, "widget_image_area->view->view->scene()->sceneRect()", scene->sceneRect());
        put_rect(std::cout, "image_rotated_cropped.rect()", QRect(QPoint(0, 0), scan));
        put_rect(std::cout, "widget_image_area->view->view->scene()->itemsBoundingRect()", scene->itemsBoundingRect())
            << std::endl;
        timer.log_section("widget_image_area->image_displayed", 0);
    } else if (!shown.isDetached()) {
        // Still the taken-in pixels it shares with the display copy: the develop writes its own.
        shown = zo::image_unified<zo::image_crossbreed>(display.size.width(), display.size.height());
    }
    // Painted unscaled at the viewport's origin, it covers the view at two pixels per view pixel.
    shown.setDevicePixelRatio(2.0);
    // Not before this point: calculate_input_histogram() may have left the measurement's frame in
    // these members.
    set_frame(display.frame);
    std::cout << "image_calc_z: " << image_calc_z << " ";
    put_rect(std::cout, "image_rect", QRect(QPoint(0, 0), scan));
    put_rect(std::cout, "visible_area", display.visible_area);
    put_rect(std::cout, "image_calc_visible_image_rect", image_calc_visible_image_rect) << std::endl;

    timer.log_section("A", 0);
    develop_pixels(shown, false, true);
    timer.log_section("image_displayed", shown.width() * shown.height() * 4);
    image_area->update();

    if (count_output) {
        // Comes after the display's develop because it replaces the display's frame with the
        // measurement's.
        calculate_output_histogram();
        // The keys are noted only once the results they describe exist. When only the output was
        // recounted, input_key equals the stored value and writing it changes nothing.
        measured_input = input_key;
        measured_output = output_key;
        measured_scan = scan_key;
    } else if (!scan.isEmpty()) {
        // As if the output histogram had run: its frame is what callers find afterwards.
        set_frame(engine::measurement_frame(scan, engine::measurement_size(scan)));
    }
    timer.log_section("calculate_output_histogram", 0);
    update();
}

// Develops a second, measurement-sized image with the corrections on, so the histogram covers the
// whole cropped scan however small a part the view shows.
void MainWindow::calculate_output_histogram()
{
    zo::timer timer("calculate_output_histogram", true, 0);
    output_histogram = engine::channel_histograms();
    if (!prepare_work_image(output_work_image))
        return;
    timer.log_section("init", 0);
    const int bytes = output_work_image.width() * output_work_image.height() * 4;
    develop_pixels(output_work_image, true, true);
    timer.log_section("calculate_image temp", bytes);
    output_histogram = engine::measure_histograms(output_work_image);
    timer.log_section("calculate output histogram", bytes);
}

void MainWindow::fit_view()
{
    // The item only lends its image to the fit; the view shows the developed overlay.
    zo::view_widget* v = image_area->view_widget;
    v->set_image(&image_rotated_cropped, false);
    v->refresh(true);
    v->item->image = nullptr;
    // Kept so that check_view_transform() can tell a view still at fit from one zoomed since.
    fitted_transform = v->view->transform();
}

// Runs at each paint of the view and develops again when the view has moved, zoomed or changed
// size since the last one. It compares with what the previous paint recorded, so the recording at
// the end must stay after the tests.
void MainWindow::check_view_transform(QPainter&)
{
    if (!image_area)
        return;
    const zo::graphics_view* view = image_area->view_widget->view;
    if (!view_painted) {
        painted_transform = view->viewportTransform();
        view_painted = true;
    }
    // False until a paint has recorded a valid size, so the first paint never counts as a resize.
    const bool resized = painted_area_size.isValid() && image_area->size() != painted_area_size;
    // transform() holds the zoom without the scroll position, and viewportTransform() holds both.
    // A zoom therefore ends the fitted state, while scrolling shows up only in the second test.
    if (resized && fitted_transform && view->transform() == *fitted_transform) {
        // A picture shown at fit stays fitted when the view changes size. The fit runs from the
        // event loop, not inside this paint, and its own paint develops.
        if (!refit_pending) {
            // Several paints can come before the event loop reaches the timer; the flag makes them
            // share one fit.
            refit_pending = true;
            QTimer::singleShot(0, this, [this] {
                refit_pending = false;
                fit_view();
            });
        }
    } else if (view->viewportTransform() != painted_transform || image_area->size() != painted_area_size) {
        update_image();
    }
    // Recording the state ends the cycle: the repaint that update_image() asks for finds nothing
    // changed and does not develop again.
    painted_transform = view->viewportTransform();
    painted_area_size = image_area->size();
}

void MainWindow::edge_mask_pixels(const QRect& rect, zo::image_access_argb32 source, zo::image_access_argb32 output)
{
    engine::edge_mask_pixels(rect, source, output, image_rotated_cropped);
}
