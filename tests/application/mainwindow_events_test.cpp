// The window's events, its lifetime, the toggles and shortcuts, the about and changelog windows
// and the mouse over the image view.

#include "mainwindow.h"
#include "mainwindow_fixture.h"

#include "support/frame_dialogs.h"
#include "support/stream_capture.h"

#include "zo/frame/dialog_about.h"
#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_combobox.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/label.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using zo_test::fresh_window;
using zo_test::write_image;

// Drives a MainWindow through posted events, synthetic clicks and keys and direct calls to its
// handlers, then checks the state left behind: the loaded path, the settings, the buttons, the
// crop rectangle, the scroll bars. Each test builds its own window on a settings store emptied
// first, so stored values do not carry over. What the window puts off needs a turn of the event
// loop before it is checked, and a click on a message box is armed before the event that opens the
// box. The crop tests share one fixture and feed mouse moves straight to the window's handler.
int updates_during(const std::function<void()>& act)
{
    zo_test::stdout_capture capture;
    act();
    const std::string out = capture.text();
    int n = 0;
    // The header is counted in two forms, with a newline or with a space and a tab after the name.
    // No occurrence matches both, and a longer name that merely starts with update_image matches
    // neither.
    for (const char* header : {"<- update_image\n", "<- update_image \t"})
        for (std::size_t at = out.find(header); at != std::string::npos; at = out.find(header, at + 1))
            ++n;
    return n;
}

// Finds a window whose constructor has not returned, when its creator has no pointer to it yet.
// Gives null when no top-level MainWindow has its constructing flag set.
MainWindow* window_under_construction()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w))
            if (m->constructing)
                return m;
    return nullptr;
}

TEST(mainwindow_events, gui_tasks_run_newest_first_and_only_take_the_lock_when_queued)
{
    auto w = fresh_window();
    {
        // Nothing queued: the drain must not even try the lock.
        const std::lock_guard<std::mutex> held(w->gui_task_mutex);
        // This thread already holds the mutex, which is not recursive, so a drain that locked it
        // here would most likely hang rather than fail an expectation.
        w->run_gui_tasks();
    }
    QString order;
    for (const char* name : {"A", "B", "C"}) {
        const std::lock_guard<std::mutex> lock(w->gui_task_mutex);
        // The task runs after the loop has ended, so name is copied, while order is taken by
        // reference and has to outlive the drain.
        w->gui_task_queue.push_back([&order, name] { order += name; });
        // The count is kept by hand beside the queue, under the same lock, so that the two agree
        // when the drain looks at them.
        ++w->gui_task_count;
    }
    w->run_gui_tasks();
    EXPECT_EQ(order, "CBA");
    EXPECT_EQ(w->gui_task_count, 0);
    EXPECT_TRUE(w->gui_task_queue.empty());
}

TEST(mainwindow_events, a_posted_file_open_loads_the_file_and_tells_when_it_cannot)
{
    QTemporaryDir dir;
    const QString path = write_image(dir.path(), "scan.png", 30, 20);
    auto w = fresh_window();
    // The event queue takes ownership of a posted event, hence the plain new without a delete.
    QCoreApplication::postEvent(w.get(), new QFileOpenEvent(path));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->loaded_image(), path);
    EXPECT_EQ(w->image_area->image_original.width(), 30);

    zo_test::box_facts seen;
    // Armed before the event is delivered: the box waits for its answer inside processEvents, so a
    // click asked for afterwards would come too late.
    zo_test::click_on_next_box(QMessageBox::Ok, &seen);
    QCoreApplication::postEvent(w.get(), new QFileOpenEvent(dir.path() + "/missing.png"));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.title, "Could not load the image");
    EXPECT_EQ(seen.text, "\"" + dir.path() + "/missing.png\" could not be read as an image.");
    EXPECT_EQ(w->loaded_image(), path);
}

TEST(mainwindow_events, what_arrives_while_the_window_is_built_waits_for_it)
{
    // The restore reads the stored image's tags with ExifTool, which runs the event loop inside
    // the constructor: a file-open event and a close arrive there.
    QTemporaryDir dir;
    const QString first = write_image(dir.path(), "first.png", 40, 30);
    const QString second = write_image(dir.path(), "second.png", 50, 20);
    // The store is prepared by hand, as fresh_window would empty it again and leave the
    // constructor no image to restore.
    QSettings().clear();
    QSettings().setValue("loaded_image", first);
    bool seen_constructing = false;
    // A zero timer fires at the next turn of the event loop, which is the one inside the
    // constructor of w below.
    QTimer::singleShot(0, [&] {
        if (MainWindow* m = window_under_construction()) {
            seen_constructing = true;
            QCoreApplication::postEvent(m, new QFileOpenEvent(second));
            m->close();
        }
    });
    MainWindow w;
    // Had the constructor not turned the event loop, neither event would have been sent and the
    // checks below would prove nothing.
    ASSERT_TRUE(seen_constructing);
    w.show();
    // The second file was asked for during construction, yet the restored one is still shown: the
    // request has been kept, not run.
    EXPECT_EQ(w.loaded_image(), first);
    EXPECT_TRUE(zo_test::wait_until([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.loaded_image(), second);   // in the order they came
    // The store held only loaded_image at the start, so the geometry was written since, and the
    // put-off close did more than hide the window.
    EXPECT_TRUE(w.settings.contains("window_geometry"));
}

TEST(mainwindow_events, a_press_anywhere_closes_an_open_menu_panel_without_swallowing_the_press)
{
    auto w = fresh_window();
    w->show();
    // Keyboard focus is given only within the active window, so this comes before setFocus.
    QApplication::setActiveWindow(w.get());
    w->load_menu->setFocus();
    w->load_menu->showPopup();
    ASSERT_TRUE(w->load_menu->popup->isVisible());
    QTest::mouseClick(w->button_hatching, Qt::LeftButton);
    EXPECT_TRUE(w->button_hatching->isChecked());   // the press went on to the button
    EXPECT_TRUE(zo_test::wait_until([&] { return !w->load_menu->popup->isVisible(); }, 1000));
}

TEST(mainwindow_events, toggles_develop_and_store_as_their_kind_wants)
{
    auto w = fresh_window();
    w->show();
    QApplication::setActiveWindow(w.get());
    // Read first, so that the test holds whichever way the button starts.
    const bool inverted = w->button_invert->isChecked();
    // One click on this button develops twice, where the hatching and eye toggles below develop
    // once.
    EXPECT_EQ(updates_during([&] { w->button_invert->click(); }), 2);
    EXPECT_EQ(w->settings.value("invert_colors").toBool(), !inverted);

    // The keys click the buttons: the same road as the mouse, nothing stored.
    EXPECT_EQ(updates_during([&] { QTest::keyClick(w.get(), Qt::Key_E); }), 1);
    EXPECT_TRUE(w->button_hatching->isChecked());
    EXPECT_EQ(updates_during([&] { QTest::keyClick(w.get(), Qt::Key_Q); }), 1);
    EXPECT_FALSE(w->button_eye->isChecked());
    // The store was emptied for this window, so a missing key shows that the toggle wrote nothing.
    EXPECT_FALSE(w->settings.contains("hatching"));
    QTest::keyClick(w.get(), Qt::Key_C);
    EXPECT_TRUE(w->button_crop->isChecked());
    QTest::keyClick(w.get(), Qt::Key_C);
    EXPECT_FALSE(w->button_crop->isChecked());
}

TEST(mainwindow_events, the_about_window_is_made_once_and_its_link_opens_the_changelog)
{
    auto w = fresh_window();
    w->show_about();
    w->show_about();
    zo::dialog_about* about = nullptr;
    int dialogs = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<zo::dialog_about*>(top)) {
            about = d;
            ++dialogs;
        }
    // The search covers the whole application, so a second dialog from the second call would be
    // counted. Exactly one also means that about is not null below.
    ASSERT_EQ(dialogs, 1);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    // Without this attribute an open about window does not keep the application running once the
    // main window has closed.
    EXPECT_FALSE(about->testAttribute(Qt::WA_QuitOnClose));
    QList<zo::clickable_label*> links;
    for (auto* label : about->findChildren<zo::clickable_label*>())
        if (label->text().contains("Changelog"))
            links.append(label);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0]->text(), "<span style=\"color:#728a84; text-decoration:underline;\">Changelog</span><br>");
    // The width sits at its lower limit and the height at its upper one: the window can't be made
    // narrower or taller.
    EXPECT_EQ(about->width(), about->minimumWidth());
    EXPECT_EQ(about->height(), about->maximumHeight());

    emit links[0]->clicked();
    QTextEdit* changelog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == "Changelog")
            changelog = qobject_cast<QTextEdit*>(top);
    // Null either when no window has the title or when the one that has it is not a QTextEdit.
    ASSERT_NE(changelog, nullptr);
    EXPECT_TRUE(changelog->isVisible());
    EXPECT_TRUE(changelog->isReadOnly());
    EXPECT_EQ(changelog->size(), QSize(700, 700));
    EXPECT_EQ(changelog->minimumSize(), QSize(200, 100));
    EXPECT_TRUE(changelog->toPlainText().contains("Sarnel Zoze Dazaruvor Changelog"));
    EXPECT_TRUE(changelog->toPlainText().contains("First version"));
    EXPECT_TRUE(changelog->styleSheet().startsWith("color:rgb(184,196,191);"));
    about->close();
    changelog->close();
}

TEST(mainwindow_events, a_dropped_local_file_is_loaded_anything_else_only_repaints)
{
    QTemporaryDir dir;
    const QString path = write_image(dir.path(), "dropped.png", 25, 15);
    auto w = fresh_window();
    auto drop = [&](const QList<QUrl>& urls) {
        // The drop event keeps a pointer to the data and does not own it, so data is declared
        // first and outlives the event.
        QMimeData data;
        data.setUrls(urls);
        QDropEvent e(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        w->view_drop(&e);
        QCoreApplication::processEvents();
    };
    // The first address is remote and the second is a good local file: the list is not searched
    // for a later one that would load.
    drop({QUrl("https://example.invalid/x.png"), QUrl::fromLocalFile(path)});
    drop({QUrl::fromLocalFile(dir.path())});
    EXPECT_TRUE(w->loaded_image().isEmpty());
    drop({QUrl::fromLocalFile(path)});
    EXPECT_EQ(w->loaded_image(), path);
}

// A window showing a 2000 × 1500 image at zoom 1, larger than the view, the crop tool on.
struct crop_fixture {
    // Declared before the window, so it is destroyed after it: the folder is still there while the
    // window shuts down.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    zo::graphics_view* view = nullptr;

    crop_fixture()
    {
        w = fresh_window();
        w->show();
        EXPECT_TRUE(w->load_image(write_image(dir.path(), "scan.png", 2000, 1500)));
        view = w->image_area->view_widget->view;
        // At zoom 1 one image pixel is one view pixel, so distances in the tests' image
        // coordinates are also distances on screen.
        w->image_area->view_widget->set_zoom(1.0f);
        w->button_crop->setChecked(true);
        QCoreApplication::processEvents();
    }
    // Turns image coordinates into view coordinates at the current scroll position. The result is
    // out of date once the view has panned.
    QPoint view_point(QPointF scene) const { return view->mapFromScene(scene); }
    // A move is caused by no button, so the event's own button is NoButton and those held down go
    // in separately. The position is in view coordinates.
    void move(QPoint p, Qt::MouseButtons held)
    {
        QMouseEvent e(QEvent::MouseMove, p, Qt::NoButton, held, Qt::NoModifier);
        w->view_mouse_move(&e);
    }
};

TEST(mainwindow_events, crop_cursors_follow_the_frame_bands_right_band_first)
{
    crop_fixture f;
    // The fixture's constructor only notes a failed load and goes on; this stops the test before
    // it measures against a missing image.
    ASSERT_EQ(f.w->image_area->image_original.width(), 2000);
    f.w->crop_rect = QRect(QPoint(100, 50), QPoint(300, 250));
    // For example, (102, 52) is 2 px from both the left and the top edge and gets a diagonal
    // cursor, while (95, 150) is 5 px from the left edge but far from top and bottom and gets the
    // horizontal one.
    struct row {
        const char* name;
        QPointF scene;
        Qt::CursorShape want;
    };
    // Bands: 10 px either side of x 100 and 297, y 50 and 247.
    for (const row& r : {row{"top left", {102, 52}, Qt::SizeFDiagCursor}, row{"top right", {295, 52}, Qt::SizeBDiagCursor},
                         row{"bottom left", {102, 245}, Qt::SizeBDiagCursor},
                         row{"bottom right", {295, 245}, Qt::SizeFDiagCursor}, row{"left", {95, 150}, Qt::SizeHorCursor},
                         row{"right", {305, 150}, Qt::SizeHorCursor}, row{"top", {200, 45}, Qt::SizeVerCursor},
                         row{"inside", {200, 150}, Qt::OpenHandCursor}, row{"outside", {20, 150}, Qt::OpenHandCursor}}) {
        SCOPED_TRACE(r.name);
        f.move(f.view_point(r.scene), Qt::NoButton);
        EXPECT_EQ(f.w->image_area->cursor().shape(), r.want);
    }
    f.w->button_crop->setChecked(false);
    f.w->button_align->setChecked(true);
    // The same point gave a diagonal cursor with the crop tool on.
    f.move(f.view_point({102, 52}), Qt::NoButton);
    EXPECT_EQ(f.w->image_area->cursor().shape(), Qt::CrossCursor);
}

TEST(mainwindow_events, dragged_crop_edges_stay_on_the_image_and_the_right_button_pans)
{
    crop_fixture f;
    ASSERT_EQ(f.w->image_area->image_original.width(), 2000);
    f.w->crop_rect = QRect(QPoint(100, 50), QPoint(300, 250));
    // The edges are picked by hand in place of a mouse press, so the move below acts as a drag of
    // the top left corner.
    f.w->crop_edge_left = f.w->crop_edge_top = true;
    const QPointF centre = f.view->mapToScene(f.view->viewport()->rect().center());
    f.move(f.view_point({-50, -80}), Qt::LeftButton);
    // Both coordinates were negative and stop at 0, while the corner that was not picked keeps its
    // 300 and 250.
    EXPECT_EQ(f.w->crop_rect, QRect(QPoint(0, 0), QPoint(300, 250)));
    EXPECT_EQ(f.view->mapToScene(f.view->viewport()->rect().center()), centre);   // no panning meanwhile

    f.w->crop_edge_left = f.w->crop_edge_top = false;
    f.w->crop_edge_right = f.w->crop_edge_bottom = true;
    f.move(f.view_point({5000, 4000}), Qt::LeftButton);
    // A QRect built from two points includes both, so the last column of 2000 is 1999 and the last
    // row of 1500 is 1499.
    EXPECT_EQ(f.w->crop_rect, QRect(QPoint(0, 0), QPoint(1999, 1499)));

    // The right button pans even with edges picked: the image follows the mouse.
    f.w->last_mouse_pos = QPoint(100, 100);
    const int h_before = f.view->horizontalScrollBar()->value();
    const int v_before = f.view->verticalScrollBar()->value();
    // From (100, 100) the mouse goes 10 px left and 5 px up, so the scroll values rise by 10 and
    // 5.
    f.move(QPoint(90, 95), Qt::RightButton);
    // The centre is reckoned from the view's middle less half a scroll bar: within a pixel.
    EXPECT_NEAR(f.view->horizontalScrollBar()->value(), h_before + 10, 1);
    EXPECT_NEAR(f.view->verticalScrollBar()->value(), v_before + 5, 1);
    // The position moves on with each pan, so the next move is measured from here and not from the
    // start of the drag.
    EXPECT_EQ(f.w->last_mouse_pos, QPoint(90, 95));
    // The right and bottom edges are still picked, yet the frame has not followed the mouse.
    EXPECT_EQ(f.w->crop_rect, QRect(QPoint(0, 0), QPoint(1999, 1499)));
}

} // namespace
