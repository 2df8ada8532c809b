#include "window_geometry.h"

#include "mainwindow.h"
#include "support/message_capture.h"
#include "zo/image/image_crossbreed.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QByteArray saved_geometry(const QRect& rect)
{
    QWidget source;
    source.setGeometry(rect);
    return source.saveGeometry();
}

QRect screen_area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(window_geometry, taken_only_when_it_fits_the_screens)
{
    const QRect area = screen_area();
    const QRect inside(area.x() + 10, area.y() + 20, area.width() / 2, area.height() / 2);
    struct row {
        const char* name;
        QByteArray stored;
        bool taken;
        QRect want; // null: the built size, centred
    };
    const row rows[] = {
        {"inside the screen", saved_geometry(inside), true, inside},
        {"millions of pixels", saved_geometry(QRect(0, 0, 60000, 40000)), false, QRect()},
        {"wider than the screen", saved_geometry(QRect(area.x(), area.y(), area.width() + 1, 100)), false, QRect()},
        {"taller than the screen", saved_geometry(QRect(area.x(), area.y(), 100, area.height() + 1)), false, QRect()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget window;
        window.resize(300, 200);
        zo_test::message_capture messages;
        EXPECT_EQ(restore_geometry_within_screens(window, r.stored), r.taken);
        if (r.taken) {
            EXPECT_EQ(window.geometry(), r.want);
            EXPECT_EQ(messages.count_containing("ignores the stored window geometry"), 0);
        } else {
            EXPECT_EQ(window.size(), QSize(300, 200));
            EXPECT_EQ(window.pos(), area.topLeft() + QPoint((area.width() - 300) / 2, (area.height() - 200) / 2));
            EXPECT_EQ(messages.count_containing("ignores the stored window geometry"), 1);
        }
    }
    // Bytes that are no geometry change nothing.
    QWidget window;
    window.setGeometry(5, 6, 300, 200);
    EXPECT_FALSE(restore_geometry_within_screens(window, QByteArray("no geometry")));
    EXPECT_EQ(window.geometry(), QRect(5, 6, 300, 200));
}

// A huge stored geometry leaves the window at its built size, and it paints without asking for
// gigabytes or showing a box.
TEST(window_geometry, a_huge_stored_geometry_opens_the_window_at_its_built_size)
{
    int boxes = 0;
    static int* counter = nullptr;
    counter = &boxes;
    const auto previous = zo::image_crossbreed::set_out_of_memory_presenter([](QSize) { ++*counter; });
    QSettings().clear();
    QSettings().setValue("window_geometry", saved_geometry(QRect(0, 0, 60000, 40000)));
    {
        MainWindow w;
        EXPECT_EQ(w.size(), QSize(1050, 897));
        w.show();
        (void)w.grab();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(boxes, 0);
    zo::image_crossbreed::set_out_of_memory_presenter(previous);
    QSettings().clear();
}

} // namespace
