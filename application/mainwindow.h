#pragma once

// The main window. This first form carries only what start-up and shut-down rely on:
// delete-on-close friendly close handling, the stored geometry and opening a file on request;
// and the development engine's members (mainwindow_engine.cpp), which develop, measure and make
// the lookup table from a settings snapshot until the controls that fill it exist.

#include "engine/develop_kernel.h"
#include "engine/develop_params.h"
#include "engine/histograms.h"
#include "engine/sampling_frame.h"
#include "engine/view_update.h"

#include "zo/colour/lut_rgba.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/image/pixel_argb.h"
#include "zo/widgets/main_window.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <optional>

class QAbstractButton;
class QPainter;

namespace zo {
class spinbox_double;
class timer;
class widget_image_area;
} // namespace zo

class MainWindow : public zo::main_window {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    bool event(QEvent* e) override;

    // Opens the file as if the user had chosen it; stores it as "loaded_image".
    void load_image(const QString& path);

    const QString& loaded_image() const { return loaded_image_; }

    // ---- The development engine (mainwindow_engine.cpp). GUI thread only; the pixel work runs on
    // the parallel loops while the GUI thread waits, so nothing here needs a lock.

    // The settings as the controls hold them, read once per run. Until the controls exist this
    // returns develop_settings.
    engine::develop_params read_develop_params() const;

    // Develops all of output (32-bit ARGB) with the kernel: the source pixel of each output pixel
    // comes from the sampling frame (image_calc_z, image_calc_offset,
    // image_calc_visible_image_rect), which the caller sets first. source: the pixels to read,
    // or empty for image_rotated_cropped. final_render: a product (no hatching, the eye toggle
    // ignored); apply_corrections false: only the inversion. The settings are read once.
    void develop_pixels(zo::image_unified<zo::image_crossbreed>& output, bool final_render, bool apply_corrections,
                        engine::develop_source source = {});

    // Measures image_rotated_cropped: input histogram, clip points and their colours, curves,
    // black and white levels. Leaves the sampling frame on its work image.
    void calculate_input_histogram();
    // Clip points in input_histogram and the average colours there in the input work image.
    void calculate_clip_averages();
    // The curves and the level offsets from the clip colours.
    void calculate_gray_adjust();

    // The lookup table of the current development (32 points per axis), the show-result toggle
    // and hatching left out. Leaves the sampling frame at z 1 over the 1024 × 32 grid.
    zo::lut_rgba calc_lut();

    // Brings the screen up to date after any change: rotates and crops the loaded image when the
    // angle or the crop changed, measures the scan, develops the visible part of it into the image
    // area's display image at the view's scale (two display pixels per view pixel) and counts the
    // output histogram. Nothing while constructing. The measurement and the output histogram
    // depend on the scan and some of the settings only: when none of those changed since they
    // were last made (the view alone moved, or a setting they don't read) they are kept, with
    // the same results. Leaves the sampling frame on the output work image.
    void update_image();
    // The histograms of the finished image, developed into a work image of at most 1000 pixels
    // on the longer side; the show-result and hatching toggles play no part.
    void calculate_output_histogram();
    // The view's paint hook: re-develops once whenever the view's zoom, scroll position or the
    // area's size changed since the last paint. The painter is not used.
    void check_view_transform(QPainter& painter);

    // True while the window is being built: update_image does nothing then.
    bool constructing = true;
    // The loaded image and its view; the view paints image_displayed as its overlay.
    zo::widget_image_area* image_area = nullptr;
    // The rotation angle in degrees and the crop-mode toggle; while null, 0 and off.
    zo::spinbox_double* spinbox_angle = nullptr;
    QAbstractButton* button_crop = nullptr;
    // The crop in loaded-image pixels, inclusive corners; null (0, 0)-(-1, -1) for the whole image.
    QRect crop_rect;
    // The angle and the effective crop image_rotated_cropped was made with; a load sets the
    // angle to -1 so the next update makes it afresh.
    float last_angle = -1.0f;
    QRect last_rect;
    engine::channel_histograms output_histogram;

    // Stands in for the develop controls (faders, wheel, toggles) until they exist.
    engine::develop_params develop_settings;

    // The rotated and cropped scan (ARGB32), source of every develop unless one is given.
    zo::image_unified<zo::image_crossbreed> image_rotated_cropped;
    // The sampling frame: source pixels per output pixel, the source position of output pixel
    // (0, 0), and the source pixels the kernel may read (inclusive corners).
    float image_calc_z = 1.0f;
    engine::point_f image_calc_offset;
    QRect image_calc_visible_image_rect;

    // Levels on 0..100000 (100000 = level 255; may leave the range) and per-channel curves.
    int black_point = 0;
    int white_point = 100000;
    engine::tone_curve curve_red{};
    engine::tone_curve curve_green{};
    engine::tone_curve curve_blue{};

    // The measurement: the input histogram (each divided by its largest bin), the 0.1 % bins,
    // the clip points (bin numbers) with their average colours (alpha 0), the level offsets.
    engine::channel_histograms input_histogram;
    int first_point_one_percent_low = 0;
    int first_point_one_percent_high = 255;
    float values_area_low = 0.0f;
    float values_area_high = 255.0f;
    zo::pixel_argb color_average_low;
    zo::pixel_argb color_average_high;
    int desaturate_offset_black = 0;
    int desaturate_offset_white = 0;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    engine::sampling_frame calc_frame() const;
    void set_frame(const engine::sampling_frame& frame);
    // Makes or keeps a measurement work image of image_rotated_cropped (longer side at most
    // 1000) and sets the sampling frame over the whole scan. False for an empty scan or when
    // the image could not be allocated.
    bool prepare_work_image(zo::image_unified<zo::image_crossbreed>& work_image);
    // The rotation and crop of step one of update_image, when angle or crop changed.
    void rotate_and_crop(zo::timer& timer);
    engine::view_geometry current_view_geometry() const;
    engine::develop_levels current_levels() const;

    // The measurement's reduced, inverted copy of the scan; kept while its size fits.
    zo::image_unified<zo::image_crossbreed> input_work_image;
    // The output histogram's developed copy; kept while its size fits.
    zo::image_unified<zo::image_crossbreed> output_work_image;
    // What the measurement and the output histogram were last made from: the settings each one
    // reads and the scan's QImage::cacheKey.
    std::optional<engine::develop_params> measured_input;
    std::optional<engine::develop_params> measured_output;
    qint64 measured_scan = 0;
    // The view's transform and the area's size at the last paint.
    bool view_painted = false;
    QTransform painted_transform;
    QSize painted_area_size;

    QString loaded_image_;
};
