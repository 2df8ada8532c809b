#include "zo/views/widget_image_area.h"

#include "zo/io/image_file_types.h"
#include "zo/views/graphics_view.h"
#include "zo/views/scene_image.h"
#include "zo/views/view_widget.h"
#include "zo/widgets/button_dark.h"

#include "support/image_load_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileOpenEvent>
#include <QGraphicsScene>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using area = zo::widget_image_area;

// The paths the area announced, in order.
struct load_log {
    explicit load_log(area& a)
    {
        QObject::connect(&a, &area::signal_image_load, [this](const QString& name) { names << name; });
    }
    QStringList names;
};

bool all_pixels_are(const QImage& img, std::uint32_t value)
{
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (row[x] != value)
                return false;
    }
    return true;
}

TEST(widget_image_area, forms_and_their_buttons)
{
    struct row {
        const char* name;
        bool original_only, without_buttons;
        bool has_bar, has_save, compare_in_bar;
    };
    for (const row& r : {row{"window_form", false, true, false, false, false},
                         row{"full", false, false, true, true, true},
                         row{"original_only", true, false, true, false, false}}) {
        SCOPED_TRACE(r.name);
        area a(nullptr, true, r.original_only, r.without_buttons);
        EXPECT_EQ(a.view_widget->styleSheet(), "background-color:rgb(0,0,0);border-style:none;");
        EXPECT_EQ(a.button_paste != nullptr, r.has_bar);
        EXPECT_EQ(a.button_next != nullptr, r.has_bar);
        EXPECT_EQ(a.button_save != nullptr, r.has_save);
        ASSERT_NE(a.button_compare, nullptr);
        EXPECT_EQ(a.button_compare->parent() != nullptr, r.compare_in_bar);
        EXPECT_TRUE(a.button_compare->isCheckable());
        EXPECT_TRUE(a.button_compare->momentary_check);
        if (r.has_bar) {
            EXPECT_EQ(a.button_paste->size(), QSize(23, 22));
            EXPECT_EQ(a.button_previous->toolTip(),
                      "Loads the previous image in the folder of the currently loaded image.");
        }
    }
}

TEST(widget_image_area, deletes_the_compare_button_the_bar_did_not_take)
{
    QPointer<zo::button_dark> compare;
    {
        area a(nullptr, true, false, true);
        compare = a.button_compare;
    }
    EXPECT_TRUE(compare.isNull());
}

TEST(widget_image_area, folder_starts_from_the_setting_or_the_pictures_folder)
{
    QSettings().remove("last_image_load_path");
    EXPECT_EQ(area(nullptr, true, false, true).folder,
              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    QSettings().setValue("last_image_load_path", "/some/folder");
    EXPECT_EQ(area(nullptr, true, false, true).folder, "/some/folder");
    QSettings().remove("last_image_load_path");
}

class image_area_files : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name, int w = 6, int h = 4)
    {
        return zo_test::write_pattern_png(dir.path(), name, w, h);
    }
};

TEST_F(image_area_files, load_announces_the_file_before_it_is_shown)
{
    const QString path = file("big.png", 3000, 2000);
    area a(nullptr, true, false, true);
    a.folder = "/kept";
    a.current_file = "kept.png";
    QImage* shown_at_signal = reinterpret_cast<QImage*>(1);
    load_log log(a);
    QObject::connect(&a, &area::signal_image_load, [&](const QString&) {
        shown_at_signal = a.view_widget->item->image;
        a.image_displayed = zo::image_unified<zo::image_crossbreed>(10, 10);   // the owner develops
    });
    ASSERT_TRUE(a.load(path));

    EXPECT_EQ(log.names, QStringList{path});
    EXPECT_NE(shown_at_signal, &a.image_canvas);
    EXPECT_EQ(a.view_widget->item->image, &a.image_canvas);
    EXPECT_EQ(a.image_canvas.size(), QSize(3000, 2000));
    EXPECT_TRUE(all_pixels_are(a.image_canvas, 0u));
    EXPECT_EQ(a.view_widget->view->sceneRect(), QRectF(0, 0, 3000, 2000));
    EXPECT_EQ(a.image_original.width(), 3000);
    EXPECT_EQ(a.image_original_display.size(), QSize(3000, 2000));
    EXPECT_EQ(a.folder, "/kept");
    EXPECT_EQ(a.current_file, "kept.png");

    // Same size again: the canvas is kept, not made afresh.
    const qint64 canvas = a.image_canvas.cacheKey();
    ASSERT_TRUE(a.load(path));
    EXPECT_EQ(a.image_canvas.cacheKey(), canvas);

    // With the compare button checked a load shows the original.
    a.button_compare->setChecked(true);
    ASSERT_TRUE(a.load(file("small.png")));
    EXPECT_EQ(a.view_widget->item->image, &a.image_original_display);
}

TEST_F(image_area_files, what_is_not_a_readable_image_file_leaves_the_area_alone)
{
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString corrupt = dir.filePath("corrupt.png");
    ASSERT_TRUE(zo_test::write_bytes(corrupt, QByteArray("\x89PNG\r\n\x1a\n not really", 20)));
    const QString link = dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(fifo, link));
    QDir(dir.path()).mkdir("folder.png");

    area a(nullptr, true, false, true);
    ASSERT_TRUE(a.load(file("first.png")));
    load_log log(a);
    for (const QString& path : {QString(), dir.filePath("missing.png"), dir.filePath("folder.png"), fifo, link, corrupt}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(a.load(path));
    }
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(a.image_original.width(), 6);
    EXPECT_EQ(a.image_original_display.size(), QSize(6, 4));
}

TEST_F(image_area_files, previous_and_next_walk_the_folder_with_wrap)
{
    for (const char* name : {"a.png", "b.png", "c.png"})
        file(name);
    zo_test::write_bytes(dir.filePath("notes.txt"), "x");
    struct row {
        const char* name;
        QString current;
        bool next;
        QString want;   // file name loaded, empty for none
    };
    for (const row& r : {row{"next", "a.png", true, "b.png"},
                         row{"next_on_the_last_wraps", "c.png", true, "a.png"},
                         row{"previous", "b.png", false, "a.png"},
                         row{"previous_on_the_first_wraps", "a.png", false, "c.png"},
                         row{"next_from_a_file_not_listed_gives_the_first", "gone.png", true, "a.png"},
                         row{"previous_from_a_file_not_listed_gives_nothing", "gone.png", false, ""}}) {
        SCOPED_TRACE(r.name);
        area a(nullptr, true, false, true);
        a.folder = dir.path();
        a.current_file = r.current;
        load_log log(a);
        r.next ? a.load_next() : a.load_previous();
        EXPECT_EQ(log.names, r.want.isEmpty() ? QStringList() : QStringList{dir.path() + "/" + r.want});
        EXPECT_EQ(a.current_file, r.current);
    }
    area empty(nullptr, true, false, true);
    QTemporaryDir nothing;
    empty.folder = nothing.path();
    load_log log(empty);
    empty.load_next();
    empty.load_previous();
    EXPECT_TRUE(log.names.isEmpty());
}

TEST_F(image_area_files, drops_and_file_open_events_load_the_first_local_file)
{
    const QString one = file("one.png");
    const QString two = file("two.png");
    area a(nullptr, true, false, true);
    load_log log(a);

    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // A drop reaches the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&a, &enter);
        QDropEvent e(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&a, &e);
    };
    drop({QUrl::fromLocalFile(dir.path())});
    drop({QUrl("https://example.org/one.png")});
    EXPECT_TRUE(log.names.isEmpty());
    drop({QUrl::fromLocalFile(two), QUrl::fromLocalFile(one)});
    EXPECT_EQ(log.names, QStringList{two});

    QFileOpenEvent folder_event(dir.path());
    QApplication::sendEvent(&a, &folder_event);
    QFileOpenEvent file_event(one);
    QApplication::sendEvent(&a, &file_event);
    EXPECT_EQ(log.names, (QStringList{two, one}));
}

TEST_F(image_area_files, paste_takes_urls_first_then_image_data)
{
    const QString one = file("one.png");
    area a(nullptr, true, false, true);
    a.current_file = "before.png";
    load_log log(a);

    auto* urls = new QMimeData;
    urls->setUrls({QUrl::fromLocalFile(one)});
    urls->setImageData(QImage(3, 3, QImage::Format_ARGB32));
    QGuiApplication::clipboard()->setMimeData(urls);
    a.paste_from_clipboard();
    EXPECT_EQ(log.names, QStringList{one});
    EXPECT_EQ(a.current_file, "before.png");

    QImage raw(7, 5, QImage::Format_RGB32);
    raw.fill(qRgb(10, 20, 30));
    bool seen = false;
    a.callback_paste = [&](zo::image_unified<zo::image_freeimage>& img) {
        seen = true;
        EXPECT_EQ(img.get(6, 4), zo::pixel_argb(0xff0a141eu));
    };
    QGuiApplication::clipboard()->setImage(raw);
    a.paste_from_clipboard();
    EXPECT_TRUE(seen);
    EXPECT_EQ(log.names, (QStringList{one, QString()}));
    EXPECT_TRUE(a.current_file.isEmpty());
    EXPECT_EQ(a.image_original.width(), 7);
    EXPECT_TRUE(a.image_original.tags.empty());
    QGuiApplication::clipboard()->clear();
}

TEST_F(image_area_files, the_open_dialog_remembers_the_chosen_folder)
{
    const QString chosen = file("chosen.png");
    area a(nullptr, true, false, true);
    a.folder = QDir::tempPath();
    load_log log(a);
    QString caption;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    a.open_file_dialog();
    EXPECT_EQ(caption, "Please select a file to open");
    EXPECT_EQ(filters, QStringList{"All Supported Image Files (" + zo::image_file_filters().join(" ") + ")"});
    EXPECT_EQ(log.names, QStringList{chosen});
    EXPECT_EQ(a.folder, dir.path());
    EXPECT_EQ(a.current_file, "chosen.png");
    EXPECT_EQ(QSettings().value("last_image_load_path").toString(), dir.path());
    QSettings().remove("last_image_load_path");
}

TEST(widget_image_area, the_compare_button_switches_between_original_and_processed)
{
    area a(nullptr, false, false, false);
    load_log log(a);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(qRgb(0x33, 0x66, 0x99));
    a.current_file = "before.png";
    a.set_qimage(picture);
    EXPECT_EQ(log.names, QStringList{QString()});
    EXPECT_TRUE(a.current_file.isEmpty());
    EXPECT_EQ(a.image_original.get(7, 5), zo::pixel_argb(0xff336699u));

    a.image_displayed = zo::image_unified<zo::image_crossbreed>(8, 6);
    a.button_compare->setChecked(true);
    EXPECT_EQ(a.view_widget->item->image, &a.image_original_display);
    a.button_compare->setChecked(false);
    EXPECT_EQ(a.view_widget->item->image, &a.image_displayed);
    // The right button on the view shows the original while it is held.
    a.view_widget->view->callback_right_button(true);
    EXPECT_EQ(a.view_widget->item->image, &a.image_original_display);
    a.view_widget->view->callback_right_button(false);
    EXPECT_EQ(a.view_widget->item->image, &a.image_displayed);
}

} // namespace
