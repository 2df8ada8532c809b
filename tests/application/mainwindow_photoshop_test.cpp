/*
 * Drives the main window's three Photoshop actions, sending a LUT, sending an image and loading
 * one, and checks the message box, the waiting overlay, the exchange folder and the script
 * Photoshop receives. A helper owns a fresh window, starts a handler and waits until the overlay
 * is hidden, so the checks after it see a finished job. The plain tests make their own
 * surroundings, while the fixture adds a fake COM runtime whose script callback notes whether the
 * overlay was visible and then asks the test's own answer function for a reply. Tests therefore
 * take what they need from the script inside that callback, while the job is still going on, and
 * compare it afterwards.
 */
#include "mainwindow.h"

#include "zo/photoshop/photoshop_waiting_overlay.h"
#include "zo/photoshop/psapi.h"
#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_combobox.h"
#include "zo/widgets/message_box.h"
#include "zo/widgets/spinbox.h"

#include "fakes/fake_com_runtime.h"
#include "support/frame_dialogs.h"
#include "support/image_load_fixtures.h"
#include "support/message_capture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using zo_test::script_answer;
using action = void (MainWindow::*)();

const QString no_image_text = "No image is loaded. Load an image first.";

// File names only, in QDir's default sorted order, so two snapshots are equal exactly when the
// folder holds the same names.
QStringList exchange_files()
{
    return QDir(zo::psapi::exchange_folder()).entryList(QDir::Files);
}

// The text of the first `var <name> = "...";` line of a filled script, its escapes undone.
QString script_string(const QString& script, const QString& name)
{
    // The group takes either a plain character or a backslash with whatever follows it, so an
    // escaped quote does not end the match: a\"b\\c is captured whole and comes out below as
    // a"b\c. Without a match the result is an empty string.
    const QRegularExpression line("var " + name + " = \"((?:[^\"\\\\]|\\\\.)*)\";");
    QString text = line.match(script).captured(1);
    text.replace("\\\"", "\"").replace("\\\\", "\\");
    return text;
}

// The bytes a `putData(stringIDToTypeID("<key>"), "\x..")` line of the table job carries.
QByteArray put_data(const QString& script, const QString& key)
{
    const QRegularExpression line("putData\\(stringIDToTypeID\\(\"" + key + "\"\\), \"((?:\\\\x[0-9a-f]{2})*)\"\\)");
    // Dropping each \x leaves bare hex digits: \x0a\xff becomes 0aff, which is two bytes. A script
    // without the line gives an empty array.
    return QByteArray::fromHex(line.match(script).captured(1).remove("\\x").toLatin1());
}

// The CLUT of an ICC profile's A2B0 tag read by lcms2: three 16-bit outputs per grid point.
std::vector<cmsUInt16Number> clut_of(const QByteArray& profile)
{
    // Gathers the grid through lcms2's sampling callback. The callback is a plain function, so the
    // object travels through the void pointer; returning TRUE lets the sampling go on to the next
    // node.
    struct reader {
        std::vector<cmsUInt16Number> nodes;
        static cmsInt32Number visit(const cmsUInt16Number*, cmsUInt16Number out[], void* self)
        {
            static_cast<reader*>(self)->nodes.insert(static_cast<reader*>(self)->nodes.end(), out, out + 3);
            return TRUE;
        }
    } r;
    cmsHPROFILE h = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (!h)
        return {};
    // The pipeline read below belongs to the profile and must not be freed on its own. The profile
    // stays open until the function returns, after the nodes have been copied out.
    std::unique_ptr<void, decltype(&cmsCloseProfile)> owner(h, &cmsCloseProfile);
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(h, cmsSigAToB0Tag));
    // A missing tag gives a null pipeline and the loop does not run, so the caller sees an empty
    // vector. SAMPLER_INSPECT only reads the nodes; lcms2 visits them with the last input running
    // fastest.
    for (cmsStage* s = pipeline ? cmsPipelineGetPtrToFirstStage(pipeline) : nullptr; s; s = cmsStageNext(s))
        if (cmsStageType(s) == cmsSigCLutElemType)
            cmsStageSampleCLut16bit(s, &reader::visit, &r, SAMPLER_INSPECT);
    return r.nodes;
}

// Maps 0 to 1 onto 0 to 65535, rounding halves up: 0.5 gives 32767.5 and so 32768. Values outside
// that range would not fit the 16-bit result.
cmsUInt16Number encoded(float v)
{
    return cmsUInt16Number(std::lround(v * 65535));
}

// A shown window with a scan loaded; every box the window shows is logged.
class photoshop_window {
public:
    photoshop_window()
    {
        // Cleared before the window is made, so that settings stored by an earlier test cannot
        // steer it.
        QSettings().clear();
        window = std::make_unique<MainWindow>();
        window->show();
        zo::message_box::log_results = true;
    }
    // The flag is static and shared by every window, so when two of these objects live at once,
    // the first to go turns the logging off for both.
    ~photoshop_window() { zo::message_box::log_results = false; }

    void load_scan() { ASSERT_TRUE(window->load_image(zo_test::write_pattern_png(dir.path(), "scan.png", 96, 64))); }

    // Runs the menu entry's handler and its job to the end; the first box it shows is read into
    // *seen and answered with Ok.
    void run(action start, zo_test::box_facts* seen = nullptr)
    {
        // Armed before the handler starts, because the box may come up before the handler returns.
        if (seen)
            zo_test::click_on_next_box(QMessageBox::Ok, seen);
        (window.get()->*start)();
        // A hidden overlay is the sign that the job is over. A handler that refuses before showing
        // it passes this wait at once.
        EXPECT_TRUE(zo_test::wait_until([&] { return !window->waiting_overlay->isVisible(); }));
    }

    // Counts lines in the captured log, so it depends on the result logging the constructor
    // switches on.
    int boxes_shown() const { return log.count_containing("MessageBox \""); }

    // Members are destroyed in reverse order: the window goes first, while the log still captures
    // its messages and the folder with its scan still exists.
    QTemporaryDir dir;
    zo_test::message_capture log;
    std::unique_ptr<MainWindow> window;
};

// The actions against the fake Photoshop, which records whether the overlay covered the window
// while it was asked.
class photoshop_actions : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime->register_prog_id("Photoshop.Application");
        runtime->running = true;
        runtime->photoshop.on_script = [this](const QString& script) {
            // One entry per script handled, so comparing the whole list also checks how many
            // scripts were sent.
            overlay_seen.append(w.window->waiting_overlay->isVisible());
            return answer ? answer(script) : script_answer::returns("undefined");
        };
    }

    zo_test::scoped_fake_com_runtime runtime;   // outlives the window's bridge
    photoshop_window w;
    // Set by a test before run(). Left empty, a script gets "undefined", the reply a successful
    // script gives.
    std::function<script_answer(const QString&)> answer;
    QList<bool> overlay_seen;
};

} // namespace

// No fake COM runtime is installed here, so the program id lookup fails and each action has to end
// in its own failure box.
TEST(photoshop_actions_on_linux, each_action_ends_in_its_box_and_leaves_nothing_behind)
{
    struct row {
        const char* name;
        action start;
        QString title;
        QString text;
    };
    const row rows[] = {
        {"send lut", &MainWindow::start_send_lut_to_photoshop, "Sending LUT to Adobe Photoshop failed",
         "Failed to send the LUT to Adobe Photoshop.\nPlease make sure Photoshop is running and a document is open."},
        {"send image", &MainWindow::start_send_image_to_photoshop, "Sending image to Adobe Photoshop failed",
         "Failed to send the image to Adobe Photoshop.\nPlease make sure Photoshop is running."},
        {"get", &MainWindow::start_load_from_photoshop, "Loading from Adobe Photoshop failed",
         "Failed to load an image/layer from Adobe Photoshop.\nPlease make sure Adobe Photoshop is running and a "
         "document is open."},
    };
    photoshop_window w;
    w.load_scan();
    const QStringList files_before = exchange_files();
    const QString loaded = w.window->loaded_image();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The log grows over the rows, so the count is taken first to show that this row caused a
        // failed lookup of its own.
        const int refusals_before = w.log.count_containing("PSAPI: CLSIDFromProgID failed");
        zo_test::box_facts seen;
        w.run(r.start, &seen);
        EXPECT_EQ(seen.title, r.title);
        EXPECT_EQ(seen.text, r.text);
        EXPECT_EQ(seen.button_texts, QStringList{"OK"});
        EXPECT_FALSE(w.window->waiting_overlay->isVisible());
        EXPECT_GT(w.log.count_containing("PSAPI: CLSIDFromProgID failed"), refusals_before);
        EXPECT_EQ(exchange_files(), files_before);
        EXPECT_EQ(w.window->loaded_image(), loaded);
    }
    EXPECT_EQ(w.boxes_shown(), 3);
    EXPECT_NE(w.window->photoshop.get(), nullptr);   // made once, kept
}

// Photoshop is registered and running here, so a refusal can only come from the window's own check
// for an image. That is why no bridge, lookup or script may exist at the end.
TEST(photoshop_actions_on_linux, with_nothing_developed_the_sends_refuse_before_the_overlay)
{
    zo_test::scoped_fake_com_runtime runtime;
    runtime->register_prog_id("Photoshop.Application");
    runtime->running = true;
    photoshop_window w;
    const struct {
        action start;
        QString title;
    } rows[] = {
        {&MainWindow::start_send_lut_to_photoshop, "Sending LUT to Adobe Photoshop failed"},
        {&MainWindow::start_send_image_to_photoshop, "Sending image to Adobe Photoshop failed"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title.toStdString());
        // Starts as true so that the check below fails if the box never appears.
        bool overlay_shown = true;
        zo_test::box_facts seen;
        // The overlay has to be looked at while the box is open; once run() returns it is hidden
        // in either case.
        zo_test::on_next_box(
            [&](QMessageBox* box) {
                overlay_shown = w.window->waiting_overlay->isVisible();
                box->button(QMessageBox::Ok)->click();
            },
            &seen);
        w.run(r.start);
        EXPECT_EQ(seen.title, r.title);
        EXPECT_EQ(seen.text, no_image_text);
        EXPECT_FALSE(overlay_shown);
    }
    EXPECT_EQ(w.window->photoshop.get(), nullptr);
    EXPECT_TRUE(runtime->photoshop.scripts.isEmpty());
    EXPECT_TRUE(runtime->prog_id_lookups.isEmpty());
}

TEST_F(photoshop_actions, send_lut_sends_the_17_point_sampling_of_the_development)
{
    w.load_scan();
    // Started from the open Export menu, whose panel the veil covers too.
    w.window->export_menu->showPopup();
    // Taken while the popup is open, in the coordinates childAt() is asked with later.
    const QPoint menu_middle = w.window->export_menu->popup->geometry().center();
    ASSERT_TRUE(w.window->export_menu->popup->isVisible());
    QByteArray profile;
    QWidget* on_top_of_menu = nullptr;
    answer = [&](const QString& script) {
        profile = put_data(script, "profile");
        // childAt() gives the topmost visible child at the point, so it must be asked during the
        // job, while the overlay is up.
        on_top_of_menu = w.window->childAt(menu_middle);
        return script_answer::returns("undefined");
    };
    w.run(&MainWindow::start_send_lut_to_photoshop);
    EXPECT_EQ(w.boxes_shown(), 0);
    EXPECT_EQ(overlay_seen, QList<bool>{true});
    EXPECT_EQ(on_top_of_menu, w.window->waiting_overlay);

    const zo::lut_rgba table = w.window->calc_lut();
    const std::vector<cmsUInt16Number> clut = clut_of(profile);
    ASSERT_EQ(clut.size(), std::size_t(17 * 17 * 17 * 3));
    for (int i = 0; i < 17 * 17 * 17; ++i) {
        // Splits i into three grid indices, the last running fastest, to match the order of the
        // CLUT: i = 300 gives 1, 0 and 11, as 289 + 0 + 11 = 300.
        const zo::pixel_argb_float want = table.sample_at_17(i / 289, i / 17 % 17, i % 17);
        ASSERT_EQ(clut[3 * i], encoded(want.r)) << i;
        ASSERT_EQ(clut[3 * i + 1], encoded(want.g)) << i;
        ASSERT_EQ(clut[3 * i + 2], encoded(want.b)) << i;
    }
    // The corners are the 32-point table's own corners, not blends.
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose the low or high end of each axis: 5 is binary 101, so r
        // = 1, g = 0, b = 1.
        const int r = corner >> 2 & 1, g = corner >> 1 & 1, b = corner & 1;
        // Read from the table directly, so a mistake inside sample_at_17, which the loop above
        // would share, still shows. Corner 5 is entry (31 * 32 + 0) * 32 + 31 = 31775.
        const zo::pixel_argb_float want = table.values[(r * 31 * 32 + g * 31) * 32 + b * 31];
        // The same corner in the 17-point grid, times three outputs per node: corner 5 gives ((16
        // * 17 + 0) * 17 + 16) * 3 = 13920.
        const int at = ((r * 16 * 17 + g * 16) * 17 + b * 16) * 3;
        EXPECT_EQ(clut[at], encoded(want.r)) << corner;
        EXPECT_EQ(clut[at + 1], encoded(want.g)) << corner;
        EXPECT_EQ(clut[at + 2], encoded(want.b)) << corner;
    }
}

TEST_F(photoshop_actions, send_image_sends_the_whole_scan_at_full_size_whatever_the_view_shows)
{
    w.load_scan();
    MainWindow& window = *w.window;
    window.spinbox_angle->setValue(2.5);
    window.crop_rect = QRect(10, 5, 70, 50);
    window.update_image();
    ASSERT_EQ(window.image_rotated_cropped.size(), QSize(70, 50));
    window.image_area->view_widget->set_zoom(4.0f);
    window.image_area->view_widget->view->horizontalScrollBar()->setValue(60);
    // repaint() draws at once instead of waiting for the event loop, so the zoomed and scrolled
    // view has really been painted before the send starts.
    window.image_area->view_widget->view->viewport()->repaint();

    QString sent;
    QImage arrived;
    answer = [&](const QString& script) {
        sent = script_string(script, "path");
        // Read inside the reply, which proves the file is complete by the time Photoshop is asked
        // to open it. The conversion gives four bytes per pixel, as the memcmp below expects.
        arrived = QImage(sent).convertToFormat(QImage::Format_ARGB32);
        return script_answer::returns("undefined");
    };
    w.run(&MainWindow::start_send_image_to_photoshop);
    EXPECT_EQ(w.boxes_shown(), 0);
    EXPECT_EQ(overlay_seen, QList<bool>{true});

    // In the bridge's folder, named after the application with its spaces; it stays there.
    EXPECT_EQ(QFileInfo(sent).absolutePath(), zo::psapi::exchange_folder());
    EXPECT_TRUE(QFileInfo(sent).fileName().startsWith(QCoreApplication::applicationName() + "-"));
    EXPECT_FALSE(sent.contains('\\'));
    EXPECT_TRUE(QFileInfo(sent).isFile());

    // The kernel at one output pixel per scan pixel, with the frame the job left.
    ASSERT_EQ(arrived.size(), QSize(70, 50));
    zo::image_unified<zo::image_crossbreed> reference(70, 50);
    window.develop_pixels(reference, true, true);
    EXPECT_EQ(std::memcmp(arrived.constBits(), reference.constBits(), 70 * 50 * 4), 0);
    // A successful send keeps its file, so the test clears it away itself.
    QFile::remove(sent);
}

TEST_F(photoshop_actions, a_failed_send_image_removes_its_file)
{
    w.load_scan();
    const QStringList before = exchange_files();
    const struct {
        const char* name;
        // One reply raises a script error, the other returns normally but with something other
        // than "undefined"; both must count as failures.
        script_answer reply;
    } rows[] = {
        {"photoshop cannot open it", script_answer::raises(8800, "File could not be opened")},
        {"an unexpected result", script_answer::returns("false")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Assigned afresh for each row, so no reply from the row before is left over.
        runtime->photoshop.answers = {r.reply};
        zo_test::box_facts seen;
        w.run(&MainWindow::start_send_image_to_photoshop, &seen);
        EXPECT_EQ(seen.title, "Sending image to Adobe Photoshop failed");
        EXPECT_EQ(exchange_files(), before);
    }

    // A file that could not be written (nothing developed) is never offered to Photoshop.
    photoshop_window empty;
    const int scripts = runtime->photoshop.scripts.size();
    zo_test::box_facts seen;
    zo_test::click_on_next_box(QMessageBox::Ok, &seen);
    // Called directly, because the start_ handler refuses an empty window before it gets this far.
    empty.window->send_image_to_photoshop();
    EXPECT_EQ(seen.title, "Sending image to Adobe Photoshop failed");
    EXPECT_EQ(runtime->photoshop.scripts.size(), scripts);
    EXPECT_EQ(exchange_files(), before);
}

TEST_F(photoshop_actions, get_loads_what_photoshop_wrote_at_the_size_asked_for)
{
    struct row {
        const char* name;
        QVariant full_res;   // invalid: the key is absent
        QString reduced;
    };
    const row rows[] = {
        {"key absent", QVariant(), "true"},
        {"full resolution", QVariant(true), "false"},
        {"reduced", QVariant(false), "true"},
    };
    QString reduced;
    QString written;
    answer = [&](const QString& script) {
        // Captures the bare word true or false that the script assigns.
        reduced = QRegularExpression("var use_reduced_resolution = (\\w+);").match(script).captured(1);
        written = script_string(script, "path");
        // Plays Photoshop's part: the layer is written to the path the script names, and the
        // window must then load that file.
        QImage layer(40, 30, QImage::Format_RGB32);
        layer.fill(qRgb(200, 120, 40));
        layer.save(written, "PNG");
        return script_answer::returns("undefined");
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The row without the key has to come first, since the later rows leave it set for the
        // rest of the test.
        if (r.full_res.isValid())
            w.window->settings.setValue("photoshop_transfer_full_res", r.full_res);
        w.run(&MainWindow::start_load_from_photoshop);
        // The script's flag is the opposite of the setting: full resolution true gives "false",
        // and an absent key acts like false and gives "true".
        EXPECT_EQ(reduced, r.reduced);
        EXPECT_EQ(w.window->loaded_image(), written);
        EXPECT_EQ(w.window->image_rotated_cropped.size(), QSize(40, 30));
        // The log keeps the lines of earlier rows, so a count of exactly one also shows that each
        // load used a path of its own.
        EXPECT_EQ(w.log.count_containing(QString("PS saved image at: '%1'.").arg(written)), 1);
    }
    EXPECT_EQ(w.boxes_shown(), 0);
    EXPECT_EQ(overlay_seen, (QList<bool>{true, true, true}));
}

TEST_F(photoshop_actions, get_without_a_document_tells_the_user)
{
    // The script runs and returns normally here, so the failure has to be recognised from the text
    // of the reply.
    answer = [](const QString&) { return script_answer::returns("No document"); };
    zo_test::box_facts seen;
    w.run(&MainWindow::start_load_from_photoshop, &seen);
    EXPECT_EQ(seen.title, "Loading from Adobe Photoshop failed");
    EXPECT_EQ(seen.text, "Failed to load an image/layer from Adobe Photoshop.\nPlease make sure Adobe Photoshop is "
                         "running and a document is open.");
    EXPECT_EQ(overlay_seen, QList<bool>{true});
    EXPECT_FALSE(w.window->waiting_overlay->isVisible());
    EXPECT_TRUE(w.window->loaded_image().isEmpty());
}

TEST_F(photoshop_actions, a_photoshop_started_after_a_failure_is_found_by_the_kept_bridge)
{
    runtime->register_prog_id("Photoshop.Application.130");
    // The plain program id is registered as well, so the lookups checked at the end show that the
    // setting decides which one is used.
    w.window->settings.setValue("photoshop_version", "Photoshop.Application.130");
    w.load_scan();
    // The program id still resolves; it is the search for a running instance that fails, a later
    // step than the failed lookup in the first test.
    runtime->running = false;
    zo_test::box_facts seen;
    w.run(&MainWindow::start_send_lut_to_photoshop, &seen);
    EXPECT_EQ(seen.title, "Sending LUT to Adobe Photoshop failed");
    EXPECT_GT(w.log.count_containing("PSAPI: GetActiveObject failed"), 0);
    // Kept only to compare addresses: the second attempt must go through the same object, not a
    // new one.
    const zo::psapi* bridge = w.window->photoshop.get();

    runtime->running = true;
    w.run(&MainWindow::start_send_lut_to_photoshop);
    EXPECT_EQ(w.boxes_shown(), 1);
    // One script over both attempts: the failed one never got as far as running any.
    EXPECT_EQ(runtime->photoshop.scripts.size(), 1);
    EXPECT_EQ(w.window->photoshop.get(), bridge);
    for (const QString& looked_up : runtime->prog_id_lookups)
        EXPECT_EQ(looked_up, "Photoshop.Application.130");
}
