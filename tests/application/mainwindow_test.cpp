/*
 * Builds real MainWindow objects and checks them from the outside in: widget geometry, control
 * ranges, resources, the develop runs that controls trigger, and painted pixels. A develop run is
 * counted by capturing stdout and searching it for the header line of the timing log, so these
 * counts depend on that exact text. Tests that need stored settings clear QSettings and fill it
 * before construction, since the window reads it while it is built. After a resize the window is
 * grabbed or events are processed before geometry is read.
 */
#include "mainwindow.h"
#include "mainwindow_fixture.h"
#include "tint_wheel.h"

#include "support/stream_capture.h"

#include "zo/photoshop/photoshop_waiting_overlay.h"
#include "zo/views/graphics_view.h"
#include "zo/views/histogram.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_combobox.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/checkbox.h"
#include "zo/widgets/fader.h"
#include "zo/widgets/qt_hybrid.h"
#include "zo/widgets/spinbox.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using zo_test::fresh_window;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". No hit gives 0.
int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs of the develop, told apart by the timing log's header line.
int updates_in(const std::string& out)
{
    // The header ends either in a newline or in a space and a tab. One header cannot match both
    // patterns, so the sum counts no run twice.
    return count_of(out, "<- update_image\n") + count_of(out, "<- update_image \t");
}

// Maps through every parent in between, so a fader inside the scrolled sidebar can be compared in
// window coordinates. The child has to be a descendant of the window, as mapTo requires.
QRect in_window(const MainWindow& w, const QWidget* child)
{
    return QRect(child->mapTo(&w, QPoint(0, 0)), child->size());
}

// Finds widgets the window offers no member for. The search goes through all descendants and
// returns the first match, so the tooltip must be unique among widgets of that type; null means no
// match and has to be checked by the caller.
template <class Widget>
Widget* child_with_tooltip(const MainWindow& w, const QString& tip)
{
    for (Widget* c : w.findChildren<Widget*>())
        if (c->toolTip() == tip)
            return c;
    return nullptr;
}

// The index follows the order in the hybrid's children list: 0 is the top bar, 1 the image panel,
// 3 the thumbnail bar. The cast is unchecked and relies on the central widget being a qt_hybrid;
// an index out of range throws.
QWidget* central_child(const MainWindow& w, int index)
{
    return static_cast<lfgui::qt_hybrid*>(w.centralWidget())->children.at(static_cast<std::size_t>(index)).widget;
}

TEST(mainwindow, geometry_at_the_built_size_and_at_the_minimum)
{
    auto w = fresh_window();
    EXPECT_EQ(w->size(), QSize(1050, 897));
    EXPECT_EQ(w->minimumSize(), QSize(850, 400));

    auto* settings_button = child_with_tooltip<QPushButton>(*w, "Shows the settings dialog.");
    auto* about_button = child_with_tooltip<QPushButton>(*w, "Shows the about dialog.");
    ASSERT_TRUE(settings_button && about_button);
    QWidget* top_bar = central_child(*w, 0);
    QWidget* image_panel = central_child(*w, 1);
    QWidget* thumbnail_bar = central_child(*w, 3);

    struct row {
        const char* name;
        const QWidget* widget;
        QRect want;
    };
    // The areas tile the window: 57 + 690 + 150 = 897 in height and 580 + 470 = 1050 in width. A
    // change to one bar therefore moves the rows of its neighbours as well.
    const row at_built_size[] = {
        {"top bar", top_bar, {0, 0, 1050, 57}},
        {"Load", w->load_menu, {600, 5, 40, 40}},
        {"Export", w->export_menu, {640, 1, 40, 42}},
        {"crop", w->button_crop, {670, 8, 36, 36}},
        {"align", w->button_align, {700, 8, 36, 36}},
        {"angle", w->spinbox_angle, {740, 5, 50, 18}},
        {"Auto", w->button_auto, {740, 26, 50, 18}},
        {"invert", w->button_invert, {860, 15, 25, 25}},
        {"hatching", w->button_hatching, {890, 9, 36, 36}},
        {"eye", w->button_eye, {920, 7, 38, 38}},
        {"settings", settings_button, {960, 8, 39, 39}},
        {"about", about_button, {1000, 8, 38, 38}},
        {"image panel", image_panel, {0, 57, 580, 690}},
        {"sidebar", w->sidebar_scroll, {580, 57, 470, 690}},
        {"thumbnail bar", thumbnail_bar, {0, 747, 1050, 150}},
        // The view with its scroll bars ends where the thumbnail bar begins.
        {"image view", w->image_area->view_widget->view, {0, 57, 580, 690}},
        {"input histogram", w->input_histogram_widget, {590, 67, 453, 70}},
        {"Hi-Color", w->fader_hi_color, {600, 147, 430, 42}},
        {"Gamma", w->fader_gamma, {600, 397, 430, 42}},
        {"output histogram", w->output_histogram_widget, {590, 447, 453, 70}},
        {"wheel", w->wheel, {714, 517, 180, 160}},
        {"booster", w->checkbox_booster, {895, 584, 60, 25}},
    };
    for (const row& r : at_built_size) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(in_window(*w, r.widget), r.want);
    }
    // Hidden widgets keep their geometry, which is why both could be measured above. isHidden
    // reports an explicit hide, whereas isVisible would also be false for children of a window not
    // yet shown.
    EXPECT_TRUE(w->spinbox_angle->isHidden());
    EXPECT_TRUE(w->button_auto->isHidden());

    // Grabbing renders the window and makes Qt deliver resize events still pending, so the child
    // geometry read below belongs to the new size.
    w->resize(850, 400);
    (void)w->grab();
    (void)w->grab();
    // The sidebar keeps its width of 470 and the two bars their heights; the image panel takes the
    // whole loss: 850 - 470 = 380 wide and 400 - 57 - 150 = 193 high. Load moves left by the same
    // 200 pixels the window lost.
    const row at_minimum[] = {
        {"Load", w->load_menu, {400, 5, 40, 40}},
        {"image panel", image_panel, {0, 57, 380, 193}},
        {"sidebar", w->sidebar_scroll, {380, 57, 470, 193}},
        {"thumbnail bar", thumbnail_bar, {0, 250, 850, 150}},
        {"image view", w->image_area->view_widget->view, {0, 57, 380, 193}},
    };
    for (const row& r : at_minimum) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(in_window(*w, r.widget), r.want);
    }
}

TEST(mainwindow, the_sidebar_scrolls_only_below_its_controls_height)
{
    auto w = fresh_window();
    struct row {
        int window_height, panel_height;
        Qt::ScrollBarPolicy bar;
    };
    // The bars take 57 + 150 = 207 pixels, and the panel is as high as the rest, but at least 631.
    // A window of 700 leaves 493, so the panel stays at 631 and scrolls; 1000 leaves 793. The last
    // two rows pin the switch: 839 leaves 632 and needs no bar, while 838 leaves exactly 631 and
    // still has it.
    for (const row& r : {row{700, 631, Qt::ScrollBarAlwaysOn}, row{1000, 793, Qt::ScrollBarAlwaysOff},
                         row{839, 632, Qt::ScrollBarAlwaysOff}, row{838, 631, Qt::ScrollBarAlwaysOn}}) {
        SCOPED_TRACE(r.window_height);
        w->resize(1050, r.window_height);
        (void)w->grab();
        (void)w->grab();
        EXPECT_EQ(w->sidebar_panel->height(), r.panel_height);
        EXPECT_EQ(w->sidebar_scroll->verticalScrollBarPolicy(), r.bar);
        EXPECT_EQ(w->input_histogram_widget->parentWidget()->height(), r.panel_height);   // the sidebar box
        EXPECT_EQ(w->waiting_overlay->size(), w->size());
    }
}

TEST(mainwindow, controls_as_built)
{
    auto w = fresh_window();
    struct fader_row {
        const char* name;
        zo::fader_long_round* fader;
        float min, max;
        bool logarithmic;
    };
    for (const fader_row& r : {fader_row{"Hi-Color", w->fader_hi_color, 0, 400, false},
                               fader_row{"Lo-Color", w->fader_lo_color, 0, 400, false},
                               fader_row{"Vibrance", w->fader_vibrance, 0, 100, false},
                               fader_row{"Black Point", w->fader_black_point, 0, 200, false},
                               fader_row{"White Point", w->fader_white_point, 0, 200, false},
                               fader_row{"Gamma", w->fader_gamma, 1, 100, true}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.fader->logarithmic, r.logarithmic);
        EXPECT_EQ(r.fader->decimals, 2);
        EXPECT_TRUE(r.fader->caption.startsWith(QString::fromLatin1(r.name) + ": %1"));
        EXPECT_EQ(r.fader->groove_fill_color, QColor(35, 35, 35));
        EXPECT_EQ(r.fader->value_color, QColor(213, 213, 213));
        // The overshoot has to come before the minimum. A linear fader clamps to its maximum, but
        // the gamma fader drops the value and keeps its default of 10; after the minimum had been
        // set it would read 1 instead.
        r.fader->set_value(r.max + 1000, false);
        EXPECT_FLOAT_EQ(r.fader->get_value(), r.logarithmic ? 10.0f : r.max);   // a log fader ignores it
        r.fader->set_value(r.min, false);
        EXPECT_FLOAT_EQ(r.fader->get_value(), r.min);
    }
    EXPECT_EQ(w->fader_vibrance->default_value, 80.0);
    EXPECT_EQ(w->fader_gamma->default_value, 10.0);

    // Shown numbers: Hi-Color and Lo-Color in percent, Gamma in tenths.
    struct shown_row {
        zo::fader_long_round* fader;
        float value, shown;
    };
    // The colour rows fit 10^(value / 100 - 2): 0 shows 0.01, 100 shows 0.1 and 400 shows 100.
    // Gamma shows its value divided by 10.
    for (const shown_row& r : {shown_row{w->fader_hi_color, 0, 0.01f}, shown_row{w->fader_hi_color, 100, 0.1f},
                               shown_row{w->fader_lo_color, 400, 100.0f}, shown_row{w->fader_gamma, 10, 1.0f},
                               shown_row{w->fader_gamma, 1, 0.1f}}) {
        SCOPED_TRACE(r.value);
        r.fader->set_value(r.value, false);
        EXPECT_FLOAT_EQ(r.fader->shown_number(), r.shown);
    }

    EXPECT_TRUE(w->button_eye->isChecked());
    EXPECT_FALSE(w->button_crop->isChecked());
    EXPECT_FALSE(w->button_hatching->isChecked());
    EXPECT_EQ(w->load_menu->popup->size(), QSize(300, 80));
    EXPECT_EQ(w->export_menu->popup->size(), QSize(300, 160));
    ASSERT_EQ(w->export_menu->popup_layout->count(), 4);
    EXPECT_EQ(static_cast<QPushButton*>(w->export_menu->popup_layout->itemAt(3)->widget())->text(),
              "Send LUT to Photoshop...");
    // Comparing whole style sheets keeps the buttons of the two menus looking alike; the next line
    // then pins the start of that shared text.
    EXPECT_EQ(w->button_send_lut->styleSheet(), w->button_load_file->styleSheet());
    EXPECT_TRUE(w->button_load_file->styleSheet().startsWith("QPushButton{font-size:12px;font-weight:bold;"));
    EXPECT_EQ(w->spinbox_angle->decimals(), 2);
    EXPECT_EQ(w->spinbox_angle->suffix(), QString::fromUtf8("°"));
    EXPECT_EQ(QApplication::font().family(), "FreeSans");
    EXPECT_EQ(QApplication::font().pointSize(), 9);
    EXPECT_FALSE(zo::button_dark::default_padding);
    EXPECT_TRUE(w->waiting_overlay->isHidden());
    EXPECT_EQ(w->waiting_overlay->title, "Waiting for Photoshop");
}

TEST(mainwindow, resources_of_the_window_load)
{
    // ICNS goes through Qt's image-format plug-in, which a bare Qt installation lacks.
    EXPECT_FALSE(QImageReader(":/icons.icns").read().isNull()) << QImageReader(":/icons.icns").errorString().toStdString();
    // A QIcon lists sizes just for pictures it could read, so an empty list means the file did not
    // load.
    EXPECT_FALSE(QIcon(":/icons.icns").availableSizes().isEmpty());
    struct row {
        const char* path;
        QSize size;
    };
    for (const row& r : {row{":/images/logo_small.png", {307, 27}}, row{":/images/border.png", {9, 9}},
                         row{":/images/border_topflat.png", {9, 9}}, row{":/images/load.png", {48, 44}},
                         row{":/images/icon_export.png", {40, 55}}, row{":/images/icon_gear_wheel.png", {20, 20}},
                         row{":/images/icon_selection.png", {20, 20}}, row{":/images/icon_angle.png", {20, 20}},
                         row{":/images/icon_invert.png", {20, 20}}, row{":/images/icon_hatching_off.png", {20, 20}},
                         row{":/images/icon_hatching_on.png", {20, 20}}, row{":/images/info_round.png", {20, 20}}}) {
        SCOPED_TRACE(r.path);
        // A resource that is absent or unreadable gives a null image of size 0 × 0, so this one
        // comparison covers loading and dimensions.
        EXPECT_EQ(QImage(r.path).size(), r.size);
    }
}

TEST(mainwindow, construction_develops_once_and_reads_the_wheel_quietly)
{
    QSettings().clear();
    {
        QSettings s;
        s.setValue("tint_wheel_hue", 123.5);
        s.setValue("tint_wheel_factor", 0.6);
        s.setValue("tint_wheel_saturation", "nan");   // a hand-edited file
        s.setValue("tint_wheel_booster", true);
    }
    std::string out;
    std::unique_ptr<MainWindow> w;
    {
        zo_test::stdout_capture capture;
        w = std::make_unique<MainWindow>();
        out = capture.text();
    }
    // Restoring the faders, the wheel and the buttons must not develop once per control; a single
    // run is allowed for the whole construction.
    EXPECT_EQ(updates_in(out), 1) << out;
    EXPECT_FALSE(w->constructing);
    // The wheel takes the stored numbers as they are, while the saturation, not a number, falls
    // back to 0.5. Had the booster's slot run during the restore, it would have halved the factor
    // to 0.3.
    EXPECT_FLOAT_EQ(w->wheel->hue, 123.5f);
    EXPECT_FLOAT_EQ(w->wheel->factor, 0.6f);   // the booster was set before its slot was connected
    EXPECT_EQ(w->wheel->saturation, 0.5f);
    EXPECT_TRUE(w->checkbox_booster->isChecked());
    EXPECT_TRUE(w->button_invert->isChecked());
    EXPECT_FLOAT_EQ(QSettings().value("tint_wheel_factor").toFloat(), 0.6f);
}

TEST(mainwindow, an_image_taken_in_while_building_fits_the_view_once_shown)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/scan.png";
    // A landscape scan wider than the 580-pixel view, so the width decides the fit: at a zoom of
    // about 0.48 the height is near 385, well inside 690.
    QImage scan(1200, 800, QImage::Format_RGB32);
    scan.fill(QColor(200, 150, 100));
    ASSERT_TRUE(scan.save(path));
    QSettings().clear();
    QSettings().setValue("loaded_image", path);   // the restore takes it in before the first paint

    MainWindow w;
    w.resize(1050, 897);
    w.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const zo::graphics_view* view = w.image_area->view_widget->view;
    const QSize port = view->viewport()->size();
    ASSERT_EQ(w.image_area->size(), QSize(580, 690));
    // The whole scan inside the view, nearly filling its width (the fit leaves a small margin).
    const double zoom = view->transform().m11();
    EXPECT_LE(zoom * 1200, port.width());
    EXPECT_LE(zoom * 800, port.height());
    EXPECT_GT(zoom * 1200, 0.95 * port.width());
}

TEST(mainwindow, a_resize_refits_a_picture_shown_at_fit_and_keeps_a_zoom_the_user_chose)
{
    QTemporaryDir dir;
    auto w = fresh_window();
    w->show();
    // A portrait picture, so here the height decides. In a viewport of 580 × 690 the candidates
    // are 576 / 800 = 0.72 and 686 / 1200 = 0.57, and the smaller one wins.
    ASSERT_TRUE(w->load_image(zo_test::write_image(dir.path(), "portrait.png", 800, 1200)));
    const zo::graphics_view* view = w->image_area->view_widget->view;
    // What a fit gives: the whole picture inside the viewport less a 2-pixel margin.
    const auto fit_zoom = [&] {
        const QSize port = view->viewport()->size();
        return std::min((port.width() - 4) / 800.0, (port.height() - 4) / 1200.0);
    };
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    settle();
    const double first = view->transform().m11();
    EXPECT_NEAR(first, fit_zoom(), 1e-3);

    w->resize(1250, 1100);
    settle();
    // The view grows to 780 × 893, which raises the fit from about 0.57 to 0.74, a factor near
    // 1.3. The bound of 1.2 proves a refit without relying on fit_zoom.
    EXPECT_GT(view->transform().m11(), first * 1.2);
    EXPECT_NEAR(view->transform().m11(), fit_zoom(), 1e-3);
    // The develop followed the new fit: the display image covers the new view.
    EXPECT_EQ(w->image_area->image_displayed.size(), 2 * w->image_area->view_widget->size());

    // A wheel zoom leaves the fit: the next resize keeps the zoom.
    const QPointF centre = view->viewport()->rect().center();
    QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    settle();
    const double chosen = view->transform().m11();
    // One wheel notch, a delta of 120, multiplies the zoom by 1.2. Shrinking the window afterwards
    // would give a clearly smaller fit, so an unwanted refit cannot go unnoticed in the exact
    // comparison below.
    ASSERT_NEAR(chosen, 1.2 * fit_zoom(), 1e-3);
    w->resize(1050, 897);
    settle();
    EXPECT_EQ(view->transform().m11(), chosen);
}

TEST(mainwindow, each_control_develops_once_stores_its_key_and_reaches_the_snapshot)
{
    auto w = fresh_window();
    struct row {
        const char* name;
        zo::fader_long_round* fader;
        float value;
        const char* key;
        // A pointer to member, so one loop can check that each fader reaches its own field of the
        // snapshot and not a neighbour's.
        float engine::develop_params::*field;
    };
    const row rows[] = {
        {"Hi-Color", w->fader_hi_color, 250, "values_high", &engine::develop_params::hi_color},
        {"Lo-Color", w->fader_lo_color, 50, "values_low", &engine::develop_params::lo_color},
        {"Vibrance", w->fader_vibrance, 30, "values_desaturate", &engine::develop_params::vibrance},
        {"Black Point", w->fader_black_point, 150, "black_point", &engine::develop_params::black_point},
        {"White Point", w->fader_white_point, 20, "white_point", &engine::develop_params::white_point},
        {"Gamma", w->fader_gamma, 25, "gamma", &engine::develop_params::gamma},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Done before the capture starts, so that output from this switch is not counted as the
        // fader's.
        w->button_eye->setChecked(false);   // the view showed the scan
        std::string out;
        {
            zo_test::stdout_capture capture;
            r.fader->set_value(r.value, true);
            out = capture.text();
        }
        EXPECT_EQ(updates_in(out), 1) << out;
        EXPECT_TRUE(w->button_eye->isChecked());
        const float stored = w->settings.value(r.key).toFloat();
        // The stored value may be off by one part in 100000, 0.0025 for Hi-Color at 250. The
        // snapshot is compared with the stored value, not the requested one, and must match it
        // exactly.
        EXPECT_NEAR(stored, r.value, r.value * 1e-5f);
        EXPECT_EQ(w->read_develop_params().*r.field, stored);
    }

    w->button_eye->setChecked(false);
    std::string out;
    {
        zo_test::stdout_capture capture;
        // The expected values put the wheel's centre at (100, 80) and its radius at 69. This click
        // lies 35 pixels to the left, which gives hue 90 and factor 35 / 69, about 0.51; the
        // saturation stays as it was.
        QTest::mouseClick(w->wheel, Qt::LeftButton, {}, QPoint(65, 80));
        out = capture.text();
    }
    EXPECT_EQ(updates_in(out), 1) << out;
    EXPECT_TRUE(w->button_eye->isChecked());
    EXPECT_FLOAT_EQ(w->settings.value("tint_wheel_hue").toFloat(), 90.0f);
    EXPECT_FLOAT_EQ(w->settings.value("tint_wheel_factor").toFloat(), 35.0f / 69.0f);
    EXPECT_FLOAT_EQ(w->settings.value("tint_wheel_saturation").toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(w->read_develop_params().tint_factor, 35.0f / 69.0f);
}

TEST(mainwindow, the_booster_keeps_the_tint_strength)
{
    auto w = fresh_window();
    // Each call has to change the state, because a checkbox emits nothing when set to the state it
    // already has, and the key would not be written. The factor must be stored along with the
    // booster.
    auto toggle = [&](bool on) {
        w->checkbox_booster->setChecked(on);
        EXPECT_EQ(w->settings.value("tint_wheel_booster").toBool(), on);
        EXPECT_EQ(w->settings.value("tint_wheel_factor").toFloat(), w->wheel->factor);
        return w->wheel->factor;
    };
    {
        SCOPED_TRACE("0.8 on and off");
        w->wheel->factor = 0.8f;
        EXPECT_FLOAT_EQ(toggle(true), 0.4f);
        EXPECT_FLOAT_EQ(toggle(false), 0.8f);
    }
    {
        SCOPED_TRACE("0.3 on, dragged to the rim, off");
        // Relies on the block above having left the booster off; switching it on halves the factor
        // again.
        w->wheel->factor = 0.3f;
        EXPECT_FLOAT_EQ(toggle(true), 0.15f);
        // 69 pixels straight above the centre, on the rim, so the factor becomes 1. Switching the
        // booster off would double it to 2, and the cap holds it at 1.
        QTest::mouseClick(w->wheel, Qt::LeftButton, {}, QPoint(100, 11));
        EXPECT_EQ(w->wheel->factor, 1.0f);
        EXPECT_EQ(toggle(false), 1.0f);   // min(1, 2)
        EXPECT_FALSE(w->read_develop_params().booster);
    }
}

// A panel as the sidebar has it, 453 × 70, drawing the given bins.
QImage histogram_panel(const engine::channel_histograms& h, int low_line, int high_line)
{
    zo::histogram panel;
    panel.resize(453, 70);
    // The callback captures the arguments by reference; that holds because grab paints before this
    // function returns.
    panel.draw = [&](QPainter& p, QRect frame) {
        MainWindow::paint_histogram(p, frame, h.red.data(), h.green.data(), h.blue.data(), h.luminance.data(),
                                    low_line, high_line);
    };
    return panel.grab().toImage();
}

// The sum runs from 0 to 765, so the margin of 100 used for the clip line is about an eighth of
// the scale.
int brightness(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.red() + c.green() + c.blue();
}

TEST(mainwindow, histogram_painting)
{
    zo::histogram empty_panel;
    empty_panel.resize(453, 70);
    // Built from two corner points, both inclusive: the frame is 438 wide and 65 high, the numbers
    // used in the positions below.
    EXPECT_EQ(empty_panel.frame_rect(), QRect(QPoint(5, 0), QPoint(442, 64)));
    const QImage frame_only = empty_panel.grab().toImage();

    // Nothing but the frame while the luminance is empty, even with clip points.
    engine::channel_histograms h;
    // A filled red bin alone must not start the drawing, since the luminance decides.
    h.red[40] = 1.0f;
    EXPECT_EQ(histogram_panel(h, 0, 255), frame_only);

    // Bins 100..140 hold a tiny share: a step at 10 % of the height (y 58.5 of 0..65); the
    // rest lies on the bottom edge. Bin 100 starts at x 5 + 100 / 256 × 438 = 176.1.
    for (int i = 100; i <= 140; ++i)
        h.luminance[i] = 1e-6f;
    const QImage drawn = histogram_panel(h, -1, 255);
    // Column 210 falls in bin 119, as (210 - 5) / 438 × 256 = 119.8, inside the filled range;
    // column 120 falls in bin 67, which is empty. Row 62 lies below the step's top at 58.5 and row
    // 45 above it.
    EXPECT_GT(brightness(drawn, 210, 62), brightness(frame_only, 210, 62));   // the filled step
    EXPECT_EQ(drawn.pixelColor(210, 45), frame_only.pixelColor(210, 45));    // above it
    EXPECT_EQ(drawn.pixelColor(120, 45), frame_only.pixelColor(120, 45));    // an empty bin's column

    // The clip line of bin 255 at trunc(255 / 255 × 438 + 5) = 443, past the frame's right edge.
    EXPECT_GT(brightness(drawn, 443, 30), brightness(frame_only, 443, 30) + 100);
    // Three and four pixels beside the line nothing may change, which keeps it narrow.
    EXPECT_EQ(drawn.pixelColor(446, 30), frame_only.pixelColor(446, 30));
    EXPECT_EQ(drawn.pixelColor(439, 30), frame_only.pixelColor(439, 30));
}

TEST(mainwindow, the_window_is_dark_everywhere)
{
    auto w = fresh_window();
    const QImage shot = w->grab().toImage();
    struct row {
        const char* name;
        QPoint at;
        QColor want;
    };
    for (const row& r : {row{"top bar left of the menus", {450, 50}, {47, 47, 47}},
                         row{"sidebar between controls", {1040, 500}, {47, 47, 47}},
                         row{"thumbnail bar", {500, 820}, {47, 47, 47}},
                         row{"the empty view", {300, 400}, {40, 40, 40}}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(shot.pixelColor(r.at).rgb(), r.want.rgb());
    }
    // No light area: no pixel outside the wheel and the icons' highlights is lighter than the
    // captions' grey.
    int light = 0;
    const QRect wheel_area = in_window(*w, w->wheel);
    // Every third pixel in both directions is sampled, 350 × 299 points. Fewer than 40 may be
    // lighter than grey 235, so a light patch of roughly 19 × 19 pixels is enough to fail, while
    // small icon highlights pass.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            if (!wheel_area.contains(x, y) && qGray(shot.pixel(x, y)) > 235)
                ++light;
    EXPECT_LT(light, 40);
}

} // namespace
