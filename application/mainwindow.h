#pragma once

// The program's one window: the image view in the middle, the develop controls and histograms in
// the sidebar on the right, the tools and the Load and Export menus in the top bar, the folder's
// thumbnails along the bottom. The constructor builds all of it (mainwindow.cpp); the develop
// controls' slots and the histogram painter live in mainwindow_controls.cpp, the engine's
// members in mainwindow_engine.cpp, and each further concern in a mainwindow_<concern>.cpp.
//
// Everything here runs on the GUI thread, except the thumbnail worker, which hands its results
// back only through gui_task_queue.

#include "engine/develop_kernel.h"
#include "engine/develop_params.h"
#include "engine/histograms.h"
#include "engine/sampling_frame.h"
#include "engine/view_update.h"
#include "scan_work_gate.h"

#include "zo/colour/lut_rgba.h"
#include "zo/core/thread_pool.h"
#include "zo/image/image_access.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/image/pixel_argb.h"
#include "zo/ipc/ipc_v2_server.h"
#include "zo/widgets/main_window.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QDropEvent;
class QMouseEvent;
class QPainter;
class QScrollArea;
class tint_wheel;

namespace lfgui {
class qt_hybrid;
} // namespace lfgui

namespace zo {
class button_combobox;
class button_dark;
class button_dark_flat;
class button_dark_round;
class checkbox;
class fader_long_round;
class histogram;
class photoshop_waiting_overlay;
class psapi;
class spinbox_double;
class timer;
class widget_box_scrollable;
class widget_image_area;
} // namespace zo

class MainWindow : public zo::main_window {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Waits until the thumbnail worker is idle before the members go.
    ~MainWindow() override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    // ---- The development engine (mainwindow_engine.cpp). GUI thread only; the pixel work runs on
    // the parallel loops while the GUI thread waits, so nothing here needs a lock.

    // The settings as the controls hold them, read once per run.
    engine::develop_params read_develop_params() const;

    // Develops all of output (32-bit ARGB) with the kernel: the source pixel of each output pixel
    // comes from the sampling frame (image_calc_z, image_calc_offset,
    // image_calc_visible_image_rect), which the caller sets first. source: the pixels to read,
    // or empty for image_rotated_cropped. final_render: a product (no hatching, the eye toggle
    // ignored); apply_corrections false: only the inversion. The settings are read once.
    void develop_pixels(zo::image_unified<zo::image_crossbreed>& output, bool final_render, bool apply_corrections,
                        engine::develop_source source = {});
    // The same from image_rotated_cropped into width × height pixels whose rows lie back to back (a
    // 32-bit bitmap's), so a product is developed straight into the bitmap that is saved.
    void develop_pixels(zo::pixel_argb* output, int width, int height, bool final_render, bool apply_corrections);
    // image_rotated_cropped as the kernel reads it; empty when there is none.
    engine::develop_source scan_source() const;
    // The final rendering with every correction into 24-bit rows (bytes B, G, R; row y at
    // output + y × stride) of width × height pixels: develop_pixels' pixels without their alpha.
    void develop_pixels_bgr24(unsigned char* output, std::ptrdiff_t stride, int width, int height);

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

    // The edge mask of rect from source into output; an empty source reads image_rotated_cropped.
    void edge_mask_pixels(const QRect& rect, zo::image_access_argb32 source, zo::image_access_argb32 output);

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

    // ---- Loading, folder and thumbnail strip (mainwindow_loading.cpp).

    // Opens the file as the current image; stores it as "loaded_image". True when the image was
    // taken in. A path that is not taken in changes nothing and is logged; on the interactive
    // roads (menu, strip, keys, file-open event, drop) the user is told as well.
    bool load_image(const QString& path, bool interactive = false);
    // The steps after the area took the file in: path, crop, develop, folder, strip, setting.
    void take_in_loaded(const QString& path);
    const QString& loaded_image() const { return loaded_image_; }
    void image_loaded();
    // Before a decode: lets go of every copy derived from the loaded scan (display copy, working
    // images, image_rotated_cropped), so the decode does not add to them. restore_scan_copies
    // makes them again from the loaded scan when the new one was not taken in.
    // release_scan_copies also lets go of the scan itself when its file can give it again
    // (returns whether it did); restore_scan_copies then reads it again.
    bool release_scan_copies();
    void restore_scan_copies(bool reread);
    // The area's working images take the display copy's pixels and the loaded image's tags and flags.
    void share_display_copy();
    void open_photos();
    void update_thumbnails();
    void select_next_image();
    void select_previous_image();
    void select_first_image();
    void select_last_image();
    // The slot of the strip entry at position, which shows path.
    void thumbnail_clicked(int position, const QString& path);
    // Makes the strip's next entries for strip_paths, a batch per turn of the event loop.
    void make_thumbnail_entries();
    // Frames the first strip entry showing path and no other, now or, for an entry not made
    // yet, when it is made. An empty path frames none.
    void highlight_thumbnail(const QString& path);
    // Scrolls the strip to the framed entry, at once or as soon as that entry is made.
    void scroll_strip_to_highlight();
    // Worker thread: reads path without metadata and queues its thumbnail for the strip.
    void render_thumbnail(const QString& path);
    // GUI thread: the first strip entry showing path takes the thumbnail.
    void apply_thumbnail(const QString& path, const QImage& thumbnail);
    // The largest size of the image's aspect within 224 × 160.
    static QSize thumbnail_size(QSize image);
    // Makes queued renders return at once and waits for the running one; later renders do
    // nothing. For the end of the process and the destructor.
    void stop_thumbnail_renders();

    // ---- The top bar's menus.

    // Paints a menu button of the top bar: its icon scaled into the button, tinted grey unless
    // the mouse is over it or its panel is open; half transparent when disabled. step rounds the
    // icon's aspect down to a multiple of 1 / step.
    void paint_menu_button(QPainter& painter, zo::button_combobox* button, const QImage& icon,
                           const QImage& tinted_icon, int step);
    void paint_load_menu(QPainter& painter);
    void paint_export_menu(QPainter& painter);

    // ---- The tools (mainwindow_tools.cpp). The align and crop tools exclude each other; the
    // angle spin box and "Auto" show only with the align tool. Any change of angle or crop is
    // applied by update_image.
    void crop_toggled();
    void align_toggled();
    // Escape: forgets the align line's first point and leaves the align tool.
    void abort_align();
    void angle_changed();
    void auto_clicked();
    // Sets the spin box to the tilt the frame finder measures on the loaded, unrotated image:
    // an absolute angle, so a second press sets the same one.
    void auto_align();
    // The view's press: with the crop tool, picks the frame's edges near the press.
    void crop_tool_press(QMouseEvent* e);
    // The view's release: takes the align line's points and sets the angle; ends an edge drag.
    void align_tool_mouse(QMouseEvent* e);
    // Drawn over the image in view coordinates: the align rings, line and angle label, or the
    // crop frame.
    void paint_view_overlay(QPainter& painter);

    // ---- The develop controls (mainwindow_controls.cpp). Each slot switches the view to the
    // result, develops, then stores its key(s).
    void values_high_changed();
    void values_low_changed();
    void values_desaturate_changed();
    void black_point_changed();
    void white_point_changed();
    void gamma_changed();
    void tint_changed(float hue, float saturation, float factor);
    void booster_toggled();

    // The shown number of the Hi-Color and Lo-Color faders: 10^(v / 100) / 100 percent.
    static float format_clip_percent(float v);
    // The shown number of the Gamma fader: v / 10.
    static float format_gamma(float v);

    // Draws one histogram panel into frame: the four channels (256 bins each, each divided by
    // its largest bin) as step curves on a compressed scale, and vertical lines at the bin
    // numbers low_line and high_line (none for a negative number). Nothing while the luminance
    // is empty.
    static void paint_histogram(QPainter& painter, const QRect& frame, const float* red, const float* green,
                                const float* blue, const float* luminance, int low_line, int high_line);

    // ---- Events, display toggles and the task queue (mainwindow_events.cpp).
    void run_gui_tasks();
    void invert_toggled();
    void hatching_toggled();
    void eye_toggled();
    void show_settings();
    void show_about();
    // Centres the widget on this window, unless that would leave the screen: then it stays
    // where Qt placed it.
    void centre_on_window(QWidget* widget) const;
    void show_changelog();
    void view_mouse_move(QMouseEvent* e);
    void view_pan(int dx, int dy);
    void view_clicked();
    void view_drop(QDropEvent* e);
    void hide_popup(zo::button_combobox* button);
    // One job on the scan at a time. A load or a save of the scan runs the event loop while it
    // waits (its checks and decode, ExifTool), and what arrives meanwhile (a drop, a file-open
    // event, a remote command, a deferred action) must not load, save or change the image inside
    // it: while a job runs, or the constructor does, act waits in line, and the line runs in the
    // order it came once the job has ended. Otherwise act runs now.
    void when_idle(std::function<void()> act);
    bool image_job_running() const { return image_jobs > 0; }
    // A load or a save of the scan, for the scope of the object; nested jobs count once. It
    // holds the thumbnail worker's decodes off too (scan_gate).
    class image_job {
    public:
        explicit image_job(MainWindow& window);
        ~image_job();
        image_job(const image_job&) = delete;
        image_job& operator=(const image_job&) = delete;

    private:
        MainWindow& window;
        scan_work_gate::job gate;
    };

    // ---- The developed product (mainwindow_saving.cpp), shared by "Save Image...", the remote
    // export and sending the image to Photoshop.

    // The rotated and cropped scan developed at one output pixel per source pixel with every
    // correction (no hatching, the eye toggle ignored), as a 32-bit bitmap carrying the loaded
    // image's profile (none when it had none) and no tags. Leaves the sampling frame at z 1 over
    // the whole scan. Empty when nothing is developed yet or the memory could not be had (then
    // already reported). timer, when given, gets the steps "pre calc" and "calculation".
    // bits_per_pixel 24 gives the same pixels without their alpha in a 24-bit bitmap, the form a
    // JPEG writer takes (no 32-bit image of the whole size is made).
    zo::image_unified<zo::image_freeimage> develop_full_size(zo::timer* timer = nullptr, int bits_per_pixel = 32);
    // The depth develop_full_size should give for a file at path: that of the bitmap its format's
    // writer takes.
    static int developed_bits_for(const QString& path);
    // Writes a developed bitmap to path: the format from the suffix in any case (".tagra" is
    // TGA), JPEG at "settings_jpeg_quality" (95), the others at the writer's default; then
    // Orientation 1 and no other tag of the source. The file is written beside the target and
    // renamed over it when complete. False, logged, when no file was written; shows nothing.
    bool write_developed_image(const zo::image_unified<zo::image_freeimage>& developed, const QString& path);
    // Both of the above: the whole road after the file dialog. Events are processed once
    // between them (user input excluded, so nothing can load another image half-way).
    bool save_developed_image(const QString& path, zo::timer* timer = nullptr);
    // True, after a warning under title, when nothing has been developed yet: saving, the lookup
    // table and the Photoshop sends all refuse then.
    bool refuse_without_development(const QString& title);
    // Where the file dialogs start before a folder was remembered: the user's pictures, with "/".
    static QString pictures_folder();

    // ---- Saving, lookup tables, Photoshop, settings restore (mainwindow_actions.cpp).
    void save_image();
    void start_load_from_photoshop();
    void start_send_image_to_photoshop();
    void start_send_lut_to_photoshop();
    void restore_parameters();

    // ---- Lookup-table export (mainwindow_lut_export.cpp).

    // "Save LUT...": asks for a file and writes the current development's table in the type its
    // suffix names (cube, 3dl, mga or icc); remembers the folder and type after a success, shows
    // the failure box otherwise. Refused while nothing has been developed.
    void export_lut();
    // The save dialog over path, offering the remembered type ("last_lut_export_type") first
    // and then the others; empty when cancelled. With no_dialog: path + "." + that type.
    QString ask_lut_export_file(QWidget* parent, QString path, const QString& caption, bool no_dialog);
    // Writes lut to file in the type its suffix names in lower case: "cube" (32 points), "mga",
    // "3dl" or "icc". False for any other suffix (an empty one too), an empty table or a failed
    // write, which leaves no partial file. program: the application name; author may be empty.
    static bool write_lut_file(const zo::lut_rgba& lut, const QString& file, const QString& program,
                               const QString& author);

    // ---- Remote mode (mainwindow_remote.cpp).
    void ipc_do_action(const QVariantMap& args);
    void ipc_set_path(const QVariantMap& args);
    void ipc_load_files(const QVariantMap& args);
    // The deferred "Export": to export_location without a dialog when one is recorded, else
    // through save_image(); then the command "ActionDone" to the driving program, whatever the
    // outcome.
    void ipc_export();
    // Saves the developed image to path after checking it again; false, logged, when nothing
    // was written.
    bool export_to_location(const QString& path);

    // ---- Photoshop (mainwindow_photoshop.cpp). The three start_ handlers above veil the window
    // and schedule these jobs; each job ends in its own failure box.
    void send_lut_to_photoshop();
    void send_image_to_photoshop();
    void load_from_photoshop();
    // The bridge, made on first use from "photoshop_version" and kept until the window goes.
    zo::psapi& photoshop_connection();

    // ---- Members, in construction order; destroyed the other way, so thumbnail_pool goes last
    // but for the gate its tasks wait at.

    // Keeps the thumbnail decodes apart from the loads and the saves of a scan; outlives the pool.
    scan_work_gate scan_gate{std::chrono::milliseconds(600)};
    // Renders the folder's thumbnails, one at a time.
    zo::thread_pool<void> thumbnail_pool{zo::thread_pool<void>::thread_pool_single};
    // Work handed from the thumbnail worker to the GUI thread, drained every 100 ms.
    std::atomic<int> gui_task_count{0};
    std::mutex gui_task_mutex;
    std::vector<std::function<void()>> gui_task_queue;
    // Set once renders must stop; read by the thumbnail worker.
    std::atomic<bool> thumbnails_stopping{false};
    QSettings settings;
    // The loaded image and its view; the view paints image_displayed as its overlay.
    zo::widget_image_area* image_area = nullptr;

    // Develop state. The rotated and cropped scan (ARGB32), source of every develop unless one
    // is given.
    zo::image_unified<zo::image_crossbreed> image_rotated_cropped;
    // The sampling frame: source pixels per output pixel, the source position of output pixel
    // (0, 0), and the source pixels the kernel may read (inclusive corners).
    float image_calc_z = 1.0f;
    engine::point_f image_calc_offset;
    QRect image_calc_visible_image_rect;
    // Levels on 0..100000 (100000 = level 255; may leave the range).
    int black_point = 0;
    int white_point = 100000;
    // The measurement: the 0.1 % bins, the clip points (bin numbers) with their average colours
    // (alpha 0), the level offsets.
    int first_point_one_percent_low = 0;
    int first_point_one_percent_high = 255;
    float values_area_low = 0.0f;
    float values_area_high = 255.0f;
    zo::pixel_argb color_average_low;
    zo::pixel_argb color_average_high;
    int desaturate_offset_black = 0;
    int desaturate_offset_white = 0;
    // The angle and the effective crop image_rotated_cropped was made with; (−1, null) before the
    // first, and a load sets the angle to −1 so the next update makes it afresh.
    float last_angle = -1.0f;
    QRect last_rect;
    // Set while a load has let go of the previous scan's copies and the new scan is not in yet:
    // nothing is developed meanwhile.
    bool taking_in_scan = false;
    // The file the loaded scan was read from, as it was then. While it is unchanged the scan can
    // be read again, so a load need not keep it through the next decode.
    struct file_stamp {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const file_stamp& o) const { return path == o.path && size == o.size && modified == o.modified; }
    };
    static file_stamp stamp_of(const QString& path);
    file_stamp loaded_file;

    // Folder of the last path given to load_image.
    QDir current_folder{QString()};

    zo::button_combobox* load_menu = nullptr;
    zo::button_dark_flat* button_load_file = nullptr;
    zo::button_dark_flat* button_get_from_photoshop = nullptr;
    zo::button_combobox* export_menu = nullptr;
    zo::button_dark_flat* button_save_image = nullptr;
    zo::button_dark_flat* button_send_image = nullptr;
    zo::button_dark_flat* button_save_lut = nullptr;
    zo::button_dark_flat* button_send_lut = nullptr;
    // The Photoshop connection, made on first use.
    std::unique_ptr<zo::psapi> photoshop;
    // Veil over the window while a Photoshop job runs; hidden otherwise.
    zo::photoshop_waiting_overlay* waiting_overlay = nullptr;

    lfgui::qt_hybrid* sidebar_panel = nullptr;
    QScrollArea* sidebar_scroll = nullptr;
    // Position of the sidebar box's record in sidebar_panel->children; the resize changes its height.
    int sidebar_frame_index = -1;

    zo::button_dark_flat* button_crop = nullptr;
    // The crop in loaded-image pixels, inclusive corners; null (0, 0)-(-1, -1) until set.
    QRect crop_rect;
    bool crop_edge_left = false;
    bool crop_edge_right = false;
    bool crop_edge_top = false;
    bool crop_edge_bottom = false;
    QPoint last_mouse_pos{0, 0};

    zo::button_dark_flat* button_hatching = nullptr;
    zo::button_dark_flat* button_eye = nullptr;
    // Rotation angle in degrees, two decimals.
    zo::spinbox_double* spinbox_angle = nullptr;
    zo::button_dark_flat* button_align = nullptr;
    zo::button_dark_round* button_auto = nullptr;
    // The align line's first click, in scene coordinates; (0, 0) means none. Kept while the
    // tool is left and turned on again.
    QPointF align_first_point{0.0, 0.0};

    zo::histogram* input_histogram_widget = nullptr;
    zo::histogram* output_histogram_widget = nullptr;
    zo::button_dark* button_invert = nullptr;
    zo::fader_long_round* fader_hi_color = nullptr;
    zo::fader_long_round* fader_lo_color = nullptr;
    zo::fader_long_round* fader_vibrance = nullptr;
    zo::fader_long_round* fader_black_point = nullptr;
    zo::fader_long_round* fader_white_point = nullptr;
    zo::fader_long_round* fader_gamma = nullptr;
    tint_wheel* wheel = nullptr;
    zo::checkbox* checkbox_booster = nullptr;

    int current_thumbnail_index = -1;
    zo::widget_box_scrollable* thumbnail_strip = nullptr;
    // 9 × 9 nine-slice frames of the thumbnail bar and the sidebar box.
    QImage image_border;
    QImage image_border_topflat;
    // Absolute paths of the image files found in current_folder, sorted.
    std::vector<QString> folder_files;
    // The paths the strip shows, in order; its entries are made a batch at a time.
    std::vector<QString> strip_paths;
    // The path of the framed entry (empty: none), and whether the strip still has to scroll to
    // it once its entry is made.
    QString strip_highlight_path;
    bool strip_scroll_pending = false;

    zo::ipc_v2_server ipc_server;
    // Set by the remote command "SetPath": export_location only to a path a remote export may
    // write (an absolute image file name in an existing folder, no link, not the loaded image);
    // output_folder as given, read by nothing.
    std::optional<QString> export_location;
    std::optional<QString> output_folder;
    // Set when the image a "LoadFiles" named was not taken in: the window still shows the one
    // before, so exports to export_location write nothing until an image is taken in again.
    bool remote_load_failed = false;
    QMetaObject::Connection remote_load_watch;

    // Each channel divided by its largest bin: the measured scan's and the developed image's.
    engine::channel_histograms input_histogram;
    engine::channel_histograms output_histogram;
    engine::tone_curve curve_red{};
    engine::tone_curve curve_green{};
    engine::tone_curve curve_blue{};

    // True while the window is being built: update_image does nothing then.
    bool constructing = true;

public slots:
    // Opens the address with the desktop's handler.
    void link_clicked(QUrl url);

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // The widget tree, in construction order.
    void build_top_bar(lfgui::qt_hybrid* central);
    void build_menus(lfgui::qt_hybrid* top_bar);
    void build_image_panel(lfgui::qt_hybrid* central);
    void build_sidebar(lfgui::qt_hybrid* central);
    void build_thumbnail_bar(lfgui::qt_hybrid* central);
    void create_shortcuts();
    void start_remote_mode();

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
    // Thumbnails that came back before their strip entry was made, by path.
    std::map<QString, QImage> early_thumbnails;
    // What arrived while a job or the constructor ran (when_idle), in order.
    std::deque<std::function<void()>> waiting_acts;
    int image_jobs = 0;
    bool waiting_acts_scheduled = false;
    bool running_waiting_acts = false;
    // Runs the waiting acts from the event loop, once no job runs.
    void schedule_waiting_acts();
    void run_waiting_acts();
    // After a refresh of the strip: the index and the frame go to the shown image's entry when
    // the folder lists it (the frame to none when not); the strip scrolls there when the frame
    // moved or the strip was rebuilt.
    void follow_shown_image_in_strip(bool rebuilt);
    // Set when the constructor took in an image: the view fits it again after its first paint.
    bool fit_after_first_paint = false;
    // Fits the shown scan into the view and keeps the view's transform then: the view is "at
    // fit" while its transform is still that one (a wheel or set zoom changes it).
    void fit_view();
    std::optional<QTransform> fitted_transform;
    // A fit for the view's new size is scheduled.
    bool refit_pending = false;
};
