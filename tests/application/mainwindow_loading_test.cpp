// How an image enters the window, the folder's thumbnail strip and its keys.

#include "mainwindow.h"
#include "mainwindow_fixture.h"

#include "support/frame_dialogs.h"
#include "support/image_load_fixtures.h"
#include "support/message_capture.h"
#include "support/size_bomb_fixtures.h"

#include "zo/io/image_libraries.h"
#include "zo/io/image_load.h"
#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_box_scrollable.h"
#include "zo/views/widget_image_area.h"
#include "zo/views/widget_thumbnail.h"
#include "zo/widgets/label.h"
#include "zo/widgets/spinbox.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using zo_test::fresh_window;
using zo_test::write_image;

zo::widget_thumbnail* entry(const MainWindow& w, int i)
{
    return static_cast<zo::widget_thumbnail*>(w.thumbnail_strip->widgets.at(static_cast<std::size_t>(i)));
}

QStringList strip_names(const MainWindow& w)
{
    QStringList names;
    for (QWidget* e : w.thumbnail_strip->widgets)
        names << QFileInfo(static_cast<zo::widget_thumbnail*>(e)->path).fileName();
    return names;
}

QStringList file_names(const MainWindow& w)
{
    QStringList names;
    for (const QString& path : w.folder_files)
        names << QFileInfo(path).fileName();
    return names;
}

// Runs the GUI task queue until every entry of the strip has its thumbnail.
bool thumbnails_arrive(MainWindow& w)
{
    return zo_test::wait_until([&] {
        w.run_gui_tasks();
        if (w.thumbnail_strip->widgets.size() != w.strip_paths.size())
            return false;
        for (QWidget* e : w.thumbnail_strip->widgets)
            if (static_cast<zo::widget_thumbnail*>(e)->image.isNull())
                return false;
        return true;
    }, 20000);   // a bound for a busy machine, not a speed
}

// count copies of one width × height image, scan00.png, scan01.png, ...; the first one's path.
QString folder_of_copies(const QString& dir, int count, int width, int height)
{
    const QString first = write_image(dir, "scan00.png", width, height);
    for (int i = 1; i < count; ++i)
        EXPECT_TRUE(QFile::copy(first, dir + QString("/scan%1.png").arg(i, 2, 10, QChar('0'))));
    return first;
}

const QString plain_sheet = "*{background:none;} #widget_thumbnail{border:none;}";
const QString highlight_sheet = "*{background:none;} #widget_thumbnail{border:2px solid white;border-radius:10px;}";

class mainwindow_loading : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(mainwindow_loading, the_folder_lists_its_image_files_in_natural_order_and_keeps_growing)
{
    QTemporaryDir dir;
    for (const char* name : {"img10.jpg", "img2.jpg", "IMG1.JPG"})
        write_image(dir.path(), name);
    write_image(dir.path(), "notes.txt");
    QDir(dir.path()).mkdir("folder.jpg");
    auto w = fresh_window();

    ASSERT_TRUE(w->load_image(dir.path() + "/img2.jpg"));
    EXPECT_EQ(file_names(*w), QStringList({"IMG1.JPG", "img2.jpg", "img10.jpg"}));
    EXPECT_EQ(strip_names(*w), file_names(*w));
    EXPECT_EQ(w->settings.value("loaded_image").toString(), dir.path() + "/img2.jpg");
    EXPECT_EQ(w->current_folder, QDir(dir.path()));
    ASSERT_TRUE(thumbnails_arrive(*w));
    QWidget* first_entry = entry(*w, 0);

    // Another load in the folder keeps the strip; a new file joins at the next refresh.
    ASSERT_TRUE(w->load_image(dir.path() + "/img10.jpg"));
    EXPECT_EQ(entry(*w, 0), first_entry);
    write_image(dir.path(), "img3.jpg");
    w->update_thumbnails();
    EXPECT_EQ(strip_names(*w), QStringList({"IMG1.JPG", "img2.jpg", "img3.jpg", "img10.jpg"}));
    // A deleted file keeps its entry until another folder is loaded.
    QFile::remove(dir.path() + "/img3.jpg");
    w->update_thumbnails();
    EXPECT_EQ(strip_names(*w).size(), 4);

    // A folder without listed files leaves the strip; the keys then do nothing.
    QTemporaryDir other;
    const QString odd = other.path() + "/scan.pnm";   // a suffix outside the list
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(odd, "PNG"));
    ASSERT_TRUE(w->load_image(odd));
    EXPECT_TRUE(w->folder_files.empty());
    EXPECT_EQ(strip_names(*w).size(), 4);
    w->select_next_image();
    EXPECT_EQ(w->loaded_image(), odd);
}

TEST_F(mainwindow_loading, captions_are_elided_on_the_left)
{
    QTemporaryDir dir;
    const QString name = "a_very_long_file_name_of_a_scan_from_the_lab_roll_17_frame_36.png";
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(write_image(dir.path(), name)));
    const QString caption = entry(*w, 0)->label_caption->text();
    EXPECT_TRUE(caption.startsWith(QChar(0x2026))) << caption.toStdString();
    EXPECT_TRUE(name.endsWith(caption.mid(1)));
    EXPECT_LE(QFontMetrics(entry(*w, 0)->label_caption->font()).horizontalAdvance(caption), 110);
}

TEST_F(mainwindow_loading, thumbnail_sizes_keep_the_aspect_within_224_by_160)
{
    struct row {
        QSize image, want;
    };
    for (const row& r : {row{{3000, 2000}, {224, 149}}, row{{4000, 1000}, {224, 56}}, row{{500, 500}, {160, 160}},
                         row{{1400, 1000}, {224, 160}}, row{{1000, 3000}, {53, 160}}}) {
        SCOPED_TRACE(r.image.width());
        EXPECT_EQ(MainWindow::thumbnail_size(r.image), r.want);
    }

    // Rendered on the worker: an unreadable file gets the placeholder at its own size.
    QTemporaryDir dir;
    write_image(dir.path(), "a.png", 300, 200);
    QFile broken(dir.path() + "/b.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(dir.path() + "/a.png"));
    ASSERT_TRUE(thumbnails_arrive(*w));
    EXPECT_EQ(entry(*w, 0)->image.size(), QSize(224, 149));
    EXPECT_EQ(entry(*w, 1)->image.size(), QSize(112, 80));
}

TEST_F(mainwindow_loading, a_large_folder_gets_its_entries_over_a_few_turns_and_no_thumbnail_is_lost)
{
    QTemporaryDir dir;
    const QString first = folder_of_copies(dir.path(), 30, 60, 40);
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(first));
    EXPECT_EQ(w->strip_paths.size(), 30u);
    ASSERT_LT(w->thumbnail_strip->widgets.size(), 30u);   // the rest come from the event loop
    const QString late = w->strip_paths[29];
    // Every render done and handed over without turning the event loop: the last entries'
    // thumbnails arrive before their entries exist. Then one more arrives for the last entry.
    for (int waited = 0; !w->thumbnail_pool.is_idle() && waited < 20000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(w->thumbnail_pool.is_idle());
    w->run_gui_tasks();
    ASSERT_LT(w->thumbnail_strip->widgets.size(), 30u);
    w->apply_thumbnail(late, QImage(7, 5, QImage::Format_ARGB32));

    // Made in order, each once; each early thumbnail is taken by its entry, the latest one wins.
    EXPECT_TRUE(zo_test::wait_until([&] { return w->thumbnail_strip->widgets.size() == 30u; }, 20000));
    EXPECT_EQ(entry(*w, 29)->path, late);
    EXPECT_EQ(strip_names(*w), file_names(*w));
    ASSERT_TRUE(thumbnails_arrive(*w));
    EXPECT_EQ(entry(*w, 28)->image.size(), QSize(224, 149));
    EXPECT_EQ(entry(*w, 29)->image.size(), QSize(7, 5));
}

TEST_F(mainwindow_loading, a_path_not_taken_in_changes_nothing_and_only_interactive_roads_tell)
{
    QTemporaryDir dir;
    const QString good = write_image(dir.path(), "good.png", 40, 30);
    const QString deleted = write_image(dir.path(), "deleted.png");
    QFile::remove(deleted);
    const QString fifo = dir.path() + "/pipe.png";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString corrupt = dir.path() + "/corrupt.png";
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
    }
    QTemporaryDir elsewhere;
    const QString in_other_folder = elsewhere.path() + "/missing.png";
    // A TIFF cut short in its pixels: the decoder hands back what it read.
    std::vector<quint16> ramp(40 * 30, 0x8000);
    const QByteArray tiff = zo_test::tiff_grey16(40, 30, false, ramp);
    const QString cut_tiff = dir.path() + "/cut.tif";
    ASSERT_TRUE(zo_test::write_bytes(cut_tiff, tiff.left(tiff.size() / 2)));

    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(good));
    w->crop_rect = QRect(QPoint(5, 5), QPoint(20, 20));
    w->spinbox_angle->setValue(3.5);
    // Contents, not buffers: a file that fails to decode had the copies let go and made again.
    const QImage pixels = w->image_area->image_original_display.copy();
    w->update_image();
    const QImage scan = w->image_rotated_cropped.copy();
    const QStringList strip = strip_names(*w);

    for (const QString& path : {deleted, fifo, corrupt, in_other_folder, cut_tiff}) {
        for (bool interactive : {false, true}) {
            SCOPED_TRACE(path.toStdString() + (interactive ? " interactive" : " quiet"));
            zo_test::box_facts seen;
            if (interactive)
                zo_test::click_on_next_box(QMessageBox::Ok, &seen);
            zo_test::message_capture messages;
            EXPECT_FALSE(w->load_image(path, interactive));
            EXPECT_EQ(messages.count_containing("could not load " + path), 1);
            EXPECT_EQ(seen.title, interactive ? "Could not load the image" : "");
            EXPECT_EQ(static_cast<const QImage&>(w->image_area->image_original_display), pixels);
            EXPECT_EQ(static_cast<const QImage&>(w->image_rotated_cropped), scan);
            EXPECT_EQ(w->image_area->image_working.constBits(), w->image_area->image_original_display.constBits());
            EXPECT_EQ(w->crop_rect, QRect(QPoint(5, 5), QPoint(20, 20)));
            EXPECT_EQ(w->spinbox_angle->value(), 3.5);
            EXPECT_EQ(w->settings.value("loaded_image").toString(), good);
            EXPECT_EQ(w->current_folder, QDir(dir.path()));
            EXPECT_EQ(strip_names(*w), strip);
        }
    }

    // The scan's file has changed since it was read: the scan is kept through the decode rather
    // than read again, which would show the new file.
    write_image(dir.path(), "good.png", 50, 30);
    EXPECT_FALSE(w->load_image(corrupt));
    EXPECT_EQ(static_cast<const QImage&>(w->image_area->image_original_display), pixels);
    EXPECT_EQ(w->image_area->image_original.width(), 40);
}

// A file that its header already refuses leaves the scan in memory: a camera raw would otherwise
// be decoded again for nothing, the window frozen meanwhile. A file that fails only in its
// decode still has the scan let go and read again. Each load checks its file once.
TEST_F(mainwindow_loading, a_file_refused_by_its_header_keeps_the_scan_without_reading_it_again)
{
    QTemporaryDir dir;
    const auto write_bmp = [&dir](const QColor& colour) {
        QImage image(40, 30, QImage::Format_RGB888);
        image.fill(colour);
        const QString path = dir.path() + "/scan.bmp";
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    };
    const QString scan = write_bmp(QColor(180, 120, 90));
    const QString claim = dir.path() + "/claim.tga";
    ASSERT_TRUE(zo_test::write_bytes(claim, zo_test::file_claiming(QStringLiteral("tga"), 20000, 20000)));
    const QString png_claim = dir.path() + "/claim.png";
    ASSERT_TRUE(zo_test::write_bytes(png_claim, zo_test::file_claiming(QStringLiteral("png"), 20000, 20000)));
    std::vector<quint16> ramp(40 * 30, 0x8000);
    const QByteArray tiff = zo_test::tiff_grey16(40, 30, false, ramp);
    // Half a row short: its strip passes the byte bound, its decode fails.
    const QString cut_tiff = dir.path() + "/cut.tif";
    ASSERT_TRUE(zo_test::write_bytes(cut_tiff, tiff.left(tiff.size() - 40)));

    auto w = fresh_window();
    const auto checks_of = [](const std::function<void()>& load) {
        const std::uint64_t before = zo::load_steps::header_check_count();
        load();
        return zo::load_steps::header_check_count() - before;
    };
    EXPECT_EQ(checks_of([&] { ASSERT_TRUE(w->load_image(scan)); }), 1u);
    w->spinbox_angle->setValue(1.5);
    const QImage pixels = w->image_area->image_original_display.copy();
    // The scan and its copies as they are: a refusal lets go of none and makes none again.
    const unsigned char* original_bits = w->image_area->image_original.bits();
    const uchar* display_bits = w->image_area->image_original_display.constBits();
    const qint64 rotated = w->image_rotated_cropped.cacheKey();
    ASSERT_NE(rotated, 0);
    // The same bytes' count and time with other pixels: the scan's file looks unchanged, and a
    // read of it would show the new colour.
    const QDateTime stamp = QFileInfo(scan).lastModified();
    const qint64 size = QFileInfo(scan).size();
    write_bmp(QColor(20, 200, 40));
    {
        QFile f(scan);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(scan).size(), size);

    for (const QString& path : {claim, png_claim}) {
        SCOPED_TRACE(path.toStdString());
        zo_test::message_capture messages;
        EXPECT_EQ(checks_of([&] { EXPECT_FALSE(w->load_image(path)); }), 1u);
        EXPECT_EQ(messages.count_containing("refuses to load " + path), 1) << messages.messages().join("\n").toStdString();
        EXPECT_EQ(static_cast<const QImage&>(w->image_area->image_original_display), pixels);
        EXPECT_EQ(w->image_area->image_original.bits(), original_bits);
        EXPECT_EQ(w->image_area->image_original_display.constBits(), display_bits);
        EXPECT_EQ(w->image_area->image_working.constBits(), display_bits);
        EXPECT_EQ(w->image_rotated_cropped.cacheKey(), rotated);
        EXPECT_EQ(w->spinbox_angle->value(), 1.5);
        EXPECT_FALSE(w->taking_in_scan);
    }
    // Names whose format no signature tells: the file is tried as a camera raw and then as its
    // name's format, and a claim that format's checks refuse (or that no reader of the name
    // reads) makes no room either.
    for (const char* suffix : {"wap", "wbmp", "wbm", "cur", "svg", "cut", "icns"}) {
        SCOPED_TRACE(suffix);
        const QString path = dir.path() + "/claim." + suffix;
        ASSERT_TRUE(zo_test::write_bytes(path, zo_test::file_claiming(QString::fromLatin1(suffix), 20000, 20000)));
        const zo_test::message_capture quiet;
        EXPECT_LE(checks_of([&] { EXPECT_FALSE(w->load_image(path)); }), 1u);
        EXPECT_EQ(static_cast<const QImage&>(w->image_area->image_original_display), pixels);
        EXPECT_EQ(w->image_area->image_original.bits(), original_bits);
        EXPECT_EQ(w->image_area->image_original_display.constBits(), display_bits);
        EXPECT_EQ(w->image_rotated_cropped.cacheKey(), rotated);
        EXPECT_EQ(w->spinbox_angle->value(), 1.5);
    }
    // Its own checks, and the scan's as it is read again.
    EXPECT_EQ(checks_of([&] { EXPECT_FALSE(w->load_image(cut_tiff)); }), 2u);
    EXPECT_NE(static_cast<const QImage&>(w->image_area->image_original_display), pixels);
    EXPECT_EQ(w->spinbox_angle->value(), 1.5);
}

// The checks and the decode run while the window's events go on: a timer keeps firing and the
// shown window keeps painting, the scan before still shown and developed while the new file is
// checked. The file's 65,536 strips make the checks last a few milliseconds.
TEST_F(mainwindow_loading, the_window_paints_while_a_load_is_checked_and_decoded)
{
    QTemporaryDir dir;
    const QString scan = write_image(dir.path(), "scan.png", 60, 40);
    const QString strips = dir.path() + "/strips.tif";
    ASSERT_TRUE(zo_test::write_bytes(strips, zo_test::tiff_of_many_lzw_strips()));
    auto w = fresh_window();
    w->show();
    ASSERT_TRUE(w->load_image(scan));

    struct counts {
        int ticks = 0;
        int paints = 0;
        int showing_scan = 0;   // ticks that found the scan before developed and shown
    } checking, taken_in;
    counts* stage = nullptr;
    struct paint_counter : QObject {
        counts*& stage;
        explicit paint_counter(counts*& stage) : stage(stage) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && stage)
                ++stage->paints;
            return false;
        }
    } painted(stage);
    w->image_area->view_widget->view->viewport()->installEventFilter(&painted);

    const std::uint64_t before = zo::load_steps::header_check_count();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Until the checks have begun on their thread, nothing of the load has run.
        if (zo::load_steps::header_check_count() == before)
            return;
        stage = w->taking_in_scan ? &taken_in : &checking;
        ++stage->ticks;
        if (!w->taking_in_scan && !w->image_area->image_displayed.isNull() && w->image_area->image_original.width() == 60)
            ++stage->showing_scan;
        w->image_area->view_widget->view->viewport()->update();
    });
    tick.start(0);
    ASSERT_TRUE(w->load_image(strips));
    tick.stop();
    stage = nullptr;

    EXPECT_EQ(w->image_area->image_original.height(), 65536);
    EXPECT_GT(checking.ticks, 0);
    EXPECT_GT(checking.paints, 0);
    EXPECT_EQ(checking.showing_scan, checking.ticks);
    // The decode and the ExifTool wait: nothing of the scan before is developed meanwhile.
    EXPECT_GT(taken_in.ticks, 0);
    EXPECT_EQ(taken_in.showing_scan, 0);
}

// While a load runs its waits, what else asks for an image (a file-open event, a drop) waits for
// it and then runs in the order it came: each image is taken in after the one before has ended,
// and the one asked for last is shown.
TEST_F(mainwindow_loading, loads_asked_for_during_a_load_wait_for_it_and_run_in_order)
{
    QTemporaryDir dir;
    const QString strips = dir.path() + "/strips.tif";
    ASSERT_TRUE(zo_test::write_bytes(strips, zo_test::tiff_of_many_lzw_strips()));
    const QString second = write_image(dir.path(), "second.png", 30, 20);
    const QString third = write_image(dir.path(), "third.png", 40, 10);
    auto w = fresh_window();
    QStringList taken_in;
    QObject::connect(w->image_area, &zo::widget_image_area::signal_image_load,
                     [&taken_in](const QString& path) { taken_in << QFileInfo(path).fileName(); });

    bool asked = false;
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(third)});
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (asked || !w->image_job_running())
            return;
        asked = true;
        QFileOpenEvent open(second);
        QApplication::sendEvent(w.get(), &open);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        w->view_drop(&drop);
    });
    tick.start(0);
    ASSERT_TRUE(w->load_image(strips, true));
    tick.stop();
    ASSERT_TRUE(asked);
    EXPECT_EQ(taken_in, QStringList{"strips.tif"});

    EXPECT_TRUE(zo_test::wait_until([&] { return taken_in.size() >= 3; }));
    EXPECT_EQ(taken_in, (QStringList{"strips.tif", "second.png", "third.png"}));
    EXPECT_EQ(QFileInfo(w->loaded_image()).fileName(), "third.png");
    EXPECT_EQ(w->image_area->image_original.width(), 40);
}

// A path given relative to the working folder is stored absolute, so a start from another
// folder restores it.
TEST_F(mainwindow_loading, a_relative_path_is_stored_absolute_and_restored_from_another_folder)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString scan = write_image(dir.path(), "neg1.png", 30, 20);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        auto w = fresh_window();
        EXPECT_TRUE(w->load_image("neg1.png"));
        EXPECT_EQ(w->settings.value("loaded_image").toString(), QFileInfo(scan).absoluteFilePath());
    }
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    zo_test::message_capture messages;
    MainWindow restored;
    QDir::setCurrent(before);
    EXPECT_EQ(messages.count_containing("could not load"), 0) << messages.messages().join("\n").toStdString();
    EXPECT_EQ(restored.image_area->image_original.width(), 30);
}

TEST_F(mainwindow_loading, a_start_without_a_stored_image_loads_and_reports_nothing)
{
    zo_test::message_capture messages;
    auto w = fresh_window();
    EXPECT_EQ(messages.count_containing("could not"), 0) << messages.messages().join("\n").toStdString();
    EXPECT_TRUE(w->folder_files.empty());
    EXPECT_TRUE(w->thumbnail_strip->widgets.empty());
}

TEST_F(mainwindow_loading, the_taken_in_image_fills_both_working_images_and_the_view_shows_nothing_yet)
{
    QTemporaryDir dir;
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(write_image(dir.path(), "scan.png", 64, 48)));
    const zo::widget_image_area* area = w->image_area;
    EXPECT_EQ(area->image_working.size(), QSize(64, 48));
    EXPECT_EQ(area->image_working.pixel(3, 3), area->image_original_display.pixel(3, 3));
    // The develop that followed the load wrote into a buffer of its own: the display copy is
    // still the taken-in image byte for byte, whatever shares its pixels.
    EXPECT_NE(area->image_displayed.constBits(), area->image_original_display.constBits());
    const zo::image_freeimage& original = area->image_original;
    ASSERT_EQ(original.bytes_per_pixel(), 4);
    for (int y = 0; y < 48; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(original.bits()) + static_cast<std::ptrdiff_t>(y) * original.pitch();
        ASSERT_EQ(std::memcmp(area->image_original_display.constScanLine(y), row, 64 * 4), 0) << "row " << y;
    }
    EXPECT_EQ(w->crop_rect, QRect(QPoint(0, 0), QPoint(63, 47)));
    EXPECT_EQ(w->spinbox_angle->value(), 0.0);
}

TEST_F(mainwindow_loading, clicks_and_keys_load_highlight_and_wrap)
{
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"})
        write_image(dir.path(), name);
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(dir.path() + "/c.png"));
    EXPECT_EQ(w->current_thumbnail_index, 2);
    EXPECT_EQ(entry(*w, 2)->styleSheet(), highlight_sheet);

    emit entry(*w, 1)->label_image->clicked();
    EXPECT_EQ(w->current_thumbnail_index, 1);
    EXPECT_EQ(entry(*w, 1)->styleSheet(), highlight_sheet);
    EXPECT_EQ(entry(*w, 0)->styleSheet(), plain_sheet);
    EXPECT_EQ(entry(*w, 2)->styleSheet(), plain_sheet);

    struct row {
        const char* name;
        int from;
        void (MainWindow::*key)();
        int want;
    };
    for (const row& r : {row{"Right on the last", 2, &MainWindow::select_next_image, 0},
                         row{"Left on the first", 0, &MainWindow::select_previous_image, 2},
                         row{"first Right after start", -1, &MainWindow::select_next_image, 0},
                         row{"Right beyond the list", 7, &MainWindow::select_next_image, 0},
                         row{"Home", 2, &MainWindow::select_first_image, 0},
                         row{"End", 0, &MainWindow::select_last_image, 2}}) {
        SCOPED_TRACE(r.name);
        w->current_thumbnail_index = r.from;
        (w.get()->*r.key)();
        EXPECT_EQ(w->current_thumbnail_index, r.want);
        EXPECT_EQ(QFileInfo(w->loaded_image()).fileName(), strip_names(*w).at(r.want));
        EXPECT_EQ(entry(*w, r.want)->styleSheet(), highlight_sheet);
    }
}

TEST_F(mainwindow_loading, a_click_that_rebuilds_the_strip_highlights_the_new_entry_of_its_path)
{
    QTemporaryDir dir;
    for (const char* name : {"b.png", "d.png"})
        write_image(dir.path(), name);
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(dir.path() + "/b.png"));
    QPointer<zo::widget_thumbnail> clicked = entry(*w, 1);
    write_image(dir.path(), "a.png");   // joins at the click's refresh, before the clicked entry

    emit clicked->label_image->clicked();   // the entry delivering the click is replaced
    EXPECT_EQ(strip_names(*w), QStringList({"a.png", "b.png", "d.png"}));
    EXPECT_EQ(w->loaded_image(), dir.path() + "/d.png");
    EXPECT_EQ(entry(*w, 2)->styleSheet(), highlight_sheet);
    EXPECT_EQ(entry(*w, 1)->styleSheet(), plain_sheet);
    EXPECT_FALSE(clicked.isNull());   // still alive until the event loop has it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    ASSERT_TRUE(thumbnails_arrive(*w));
}

TEST_F(mainwindow_loading, every_road_that_takes_an_image_in_moves_the_index_and_the_frame_to_its_entry)
{
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"})
        write_image(dir.path(), name);
    const QString odd = dir.path() + "/d.pnm";   // a suffix the strip does not list
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(odd, "PNG"));
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(dir.path() + "/a.png"));
    emit entry(*w, 0)->label_image->clicked();
    const auto framed = [&] {
        QStringList names;
        for (int i = 0; i < 3; ++i)
            if (entry(*w, i)->styleSheet() == highlight_sheet)
                names << strip_names(*w).at(i);
            else
                EXPECT_EQ(entry(*w, i)->styleSheet(), plain_sheet);
        return names;
    };

    struct row {
        const char* name;
        std::function<void()> take_in;
        QString shown;   // file name
        int index;
        QString after_right;
    };
    const row rows[] = {
        {"Load file...",
         [&] {
             zo_test::on_next_modal([&](QWidget* modal) {
                 auto* dialog = qobject_cast<QFileDialog*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 dialog->setDirectory(dir.path());
                 dialog->selectFile("c.png");
                 QMetaObject::invokeMethod(dialog, "accept");
             });
             w->open_photos();
         },
         "c.png", 2, "a.png"},
        {"file-open event",
         [&] {
             QCoreApplication::postEvent(w.get(), new QFileOpenEvent(dir.path() + "/b.png"));
             QCoreApplication::processEvents();
         },
         "b.png", 1, "c.png"},
        {"drop",
         [&] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(dir.path() + "/a.png")});
             QDropEvent e(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             w->view_drop(&e);
             QCoreApplication::processEvents();
         },
         "a.png", 0, "b.png"},
        {"remote LoadFiles",
         [&] { w->ipc_load_files({{"Files", QStringList{dir.path() + "/c.png"}}}); },
         "c.png", 2, "a.png"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        r.take_in();
        ASSERT_EQ(QFileInfo(w->loaded_image()).fileName(), r.shown);
        EXPECT_EQ(w->current_thumbnail_index, r.index);
        EXPECT_EQ(framed(), QStringList{r.shown});
        // Right goes on from the image shown, not from the entry clicked before.
        w->select_next_image();
        EXPECT_EQ(QFileInfo(w->loaded_image()).fileName(), r.after_right);
        EXPECT_EQ(framed(), QStringList{r.after_right});
    }

    // An image the strip does not list frames nothing; the keys go on from where they were.
    const int index = w->current_thumbnail_index;
    ASSERT_TRUE(w->load_image(odd, true));
    EXPECT_EQ(framed(), QStringList());
    EXPECT_EQ(w->current_thumbnail_index, index);
}

TEST_F(mainwindow_loading, a_rebuilt_strip_frames_and_scrolls_to_the_shown_entry_once_it_is_made)
{
    QTemporaryDir dir;
    const QString first = folder_of_copies(dir.path(), 30, 60, 40);
    auto w = fresh_window();
    w->show();
    ASSERT_TRUE(w->load_image(first));
    ASSERT_TRUE(zo_test::wait_until([&] { return w->thumbnail_strip->widgets.size() == 30u; }, 20000));
    QScrollBar* bar = w->thumbnail_strip->scroll_area->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the strip is wider than the window";

    // The new file sorts first: End's click rebuilds the strip, and the last scan's entry, now
    // the 31st, lies beyond the entries made at once.
    write_image(dir.path(), "frame_00.png", 60, 40);
    QTest::keyClick(w.get(), Qt::Key_End);
    ASSERT_EQ(QFileInfo(w->loaded_image()).fileName(), "scan29.png");
    ASSERT_LT(w->thumbnail_strip->widgets.size(), 31u) << "the rest come from the event loop";
    EXPECT_EQ(w->current_thumbnail_index, 30);
    ASSERT_TRUE(zo_test::wait_until([&] { return w->thumbnail_strip->widgets.size() == 31u; }, 20000));
    QCoreApplication::processEvents();

    zo::widget_thumbnail* last = entry(*w, 30);
    EXPECT_EQ(last->styleSheet(), highlight_sheet);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(entry(*w, i)->styleSheet(), plain_sheet) << i;
    const QWidget* port = w->thumbnail_strip->scroll_area->viewport();
    const int x = last->mapTo(port, QPoint(0, 0)).x();
    EXPECT_GT(bar->value(), 0);
    EXPECT_GE(x, 0);
    EXPECT_LE(x + last->width(), port->width()) << "the framed entry is in sight";

    // Right goes on to the first entry instead of taking the shown scan in again.
    QTest::keyClick(w.get(), Qt::Key_Right);
    EXPECT_EQ(QFileInfo(w->loaded_image()).fileName(), "frame_00.png");
    EXPECT_EQ(w->current_thumbnail_index, 0);
    ASSERT_TRUE(thumbnails_arrive(*w));
}

TEST_F(mainwindow_loading, load_file_takes_the_first_chosen_file)
{
    QTemporaryDir dir;
    const QString first = write_image(dir.path(), "first.png");
    write_image(dir.path(), "second.png");
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));   // a dialog shows a missing start folder as another
    auto w = fresh_window();
    QString caption, start, filters;
    zo_test::on_next_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        start = dialog->directory().path();
        filters = dialog->nameFilters().join("|");
        dialog->setDirectory(dir.path());
        dialog->selectFile("\"first.png\" \"second.png\"");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w->open_photos();
    EXPECT_EQ(caption, "Open Photos");
    EXPECT_EQ(QDir(start), QDir(pictures));
    EXPECT_EQ(filters, "Image Files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)");
    EXPECT_EQ(w->loaded_image(), first);
    EXPECT_EQ(w->settings.value("path_images").toString(), first);
}

TEST_F(mainwindow_loading, the_loaded_scans_thumbnail_waits_for_the_job_and_is_the_plain_readers)
{
    // A 16-bit scan, which Qt reads wider than 32 bits, with a gradient in every channel.
    QTemporaryDir dir;
    const QString path = dir.path() + "/scan.tif";
    zo::init_image_libraries();
    FIBITMAP* scan = FreeImage_AllocateT(FIT_RGB16, 331, 207);
    for (int y = 0; y < 207; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(scan, y));
        for (int x = 0; x < 331; ++x)
            row[x] = {static_cast<WORD>(x * 197 + y), static_cast<WORD>(y * 311 + x * 3), static_cast<WORD>((x ^ y) * 251)};
    }
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, scan, QFile::encodeName(path).constData(), TIFF_NONE));
    FreeImage_Unload(scan);

    auto w = fresh_window();
    {
        // While a job runs on the scan, its thumbnail is not decoded beside it.
        const scan_work_gate::job job(w->scan_gate);
        ASSERT_TRUE(w->load_image(path));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < until) {
            w->run_gui_tasks();
            ASSERT_EQ(w->thumbnail_strip->widgets.size(), 1u);
            ASSERT_TRUE(entry(*w, 0)->image.isNull());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(thumbnails_arrive(*w));

    // What the strip's road makes of the file on its own: Qt's reader, nearest neighbour.
    zo::image_unified<zo::image_crossbreed> read;
    ASSERT_TRUE(read.load(path, true, false, false));
    const QSize size = MainWindow::thumbnail_size(read.size());
    const QImage want = static_cast<const QImage&>(read.scaled_fast(size.width(), size.height()));
    const QImage& got = entry(*w, 0)->image;
    ASSERT_EQ(got.size(), QSize(224, 140));
    ASSERT_EQ(got.format(), want.format());
    for (int y = 0; y < got.height(); ++y)
        ASSERT_EQ(std::memcmp(got.constScanLine(y), want.constScanLine(y), static_cast<std::size_t>(got.width()) * 4), 0)
            << "row " << y;
}

TEST_F(mainwindow_loading, deleting_the_window_with_renders_queued_stops_them)
{
    QTemporaryDir dir;
    const QString first = folder_of_copies(dir.path(), 60, 1600, 1200);
    auto w = fresh_window();
    ASSERT_TRUE(w->load_image(first));
    ASSERT_FALSE(w->thumbnail_pool.is_idle());
    // Queued behind the renders, so it runs during the destructor's wait, after every render
    // returned: it counts the thumbnails they handed over. Nothing drains the queue meanwhile.
    const std::size_t queued = w->strip_paths.size();
    int delivered = -1;
    MainWindow* window = w.get();
    w->thumbnail_pool.add_task([window, &delivered](zo::thread&) { delivered = window->gui_task_count; });
    w.reset();   // waits for the running render only; the others return at once
    EXPECT_GE(delivered, 0);
    EXPECT_LT(delivered, static_cast<int>(queued));
}

} // namespace
