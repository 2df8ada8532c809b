// The development engine's members of the main window: read the settings once per run, hand
// copies to the engine, keep the results. The pixel work itself lives in engine/.

#include "mainwindow.h"

#include "tint_wheel.h"

#include "engine/clip_points.h"
#include "engine/develop_tables.h"
#include "engine/grey_balance.h"
#include "engine/levels.h"
#include "engine/lut_grid.h"

#include "zo/core/assert.h"
#include "zo/core/timer.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/checkbox.h"
#include "zo/widgets/fader.h"

#include <iostream>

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

engine::sampling_frame MainWindow::calc_frame() const
{
    engine::sampling_frame frame;
    frame.z = image_calc_z;
    frame.offset = image_calc_offset;
    frame.readable = image_calc_visible_image_rect;
    return frame;
}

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

void MainWindow::calculate_input_histogram()
{
    zo::timer timer("calculate_input_histogram", true, 0);
    input_histogram = engine::channel_histograms();
    const QSize scan = image_rotated_cropped.size();
    if (scan.width() < 1 || scan.height() < 1)
        return;

    const QSize work = engine::measurement_size(scan);
    if (input_work_image.size() != work) {
        input_work_image = zo::image_unified<zo::image_crossbreed>(work.width(), work.height());
        if (input_work_image.isNull())
            return;   // already reported as out of memory
    }
    image_calc_offset = engine::point_f();
    image_calc_visible_image_rect = QRect(QPoint(0, 0), QPoint(scan.width() - 1, scan.height() - 1));
    image_calc_z = engine::measurement_z(scan, work);
    timer.log_section("init", 0);

    const int bytes = work.width() * work.height() * 4;
    develop_pixels(input_work_image, true, false);
    timer.log_section("calculate_image temp", bytes);
    input_histogram = engine::measure_histograms(input_work_image);
    timer.log_section("calculate input histogram", bytes);
    calculate_clip_averages();
    timer.log_section("calculate low and high average color", bytes);

    const engine::develop_params params = read_develop_params();
    const engine::level_search levels =
        engine::find_levels(input_histogram.luminance, params.black_point, params.white_point);
    engine::write_level_diagnostics(std::cout, levels);
    first_point_one_percent_low = levels.first_point_one_percent_low;
    first_point_one_percent_high = levels.first_point_one_percent_high;
    calculate_gray_adjust();
    timer.log_section("calculate_gray_adjust", 0);

    const int black = levels.black - desaturate_offset_black;
    const int white = levels.white + desaturate_offset_white;
    std::cout << "black_point: " << black << " white_point: " << white << std::endl;
    black_point = engine::level_to_scale(black);
    white_point = engine::level_to_scale(white);
}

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

zo::lut_rgba MainWindow::calc_lut()
{
    const engine::sampling_frame frame = engine::lut_grid_frame();
    image_calc_offset = frame.offset;
    image_calc_z = frame.z;
    image_calc_visible_image_rect = frame.readable;
    return engine::develop_lut(engine::make_develop_tables(read_develop_params(), current_levels(), true, true));
}

void MainWindow::update_image()
{
    if (constructing)
        return;
    zo::timer timer("update_image", true, 0);
    calculate_input_histogram();
}
