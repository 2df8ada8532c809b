/*
 * Checks where a window may open, first as plain arithmetic on made-up screens, then with real
 * widgets and the main window on the screen the tests run on. Stored geometry comes as the bytes
 * QWidget itself saves, passed directly or through QSettings. A place that has to be given up is
 * expected to be cut to the primary screen less the title bar's height and then centred there.
 */
#include "window_geometry.h"

#include "mainwindow.h"
#include "support/message_capture.h"
#include "zo/image/image_crossbreed.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace window_geometry {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// placement. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const placement& p, std::ostream* os)
{
    *os << p.size.width() << " x " << p.size.height() << " at (" << p.frame_top_left.x() << ", "
        << p.frame_top_left.y() << ")";
}

} // namespace window_geometry

namespace {

using window_geometry::placement;
using window_geometry::title_bar_px;

// The widget is never shown; it only serves to have Qt encode the rectangle in its own format, so
// the tests need not know the layout of the bytes.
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

// A laptop screen with its panel at the bottom as the primary, and a larger screen to its right.
const QRect laptop(0, 0, 1366, 740);
// Starts at x = 1366, right after the laptop's last column 1365, so the two screens touch without
// overlapping.
const QRect monitor(1366, 0, 1920, 1080);

TEST(window_geometry, a_stored_place_is_kept_while_its_title_bar_shows_and_its_size_fits)
{
    struct row {
        const char* name;
        QVector<QRect> screens;
        placement stored;
        placement want;
    };
    const QVector<QRect> one{laptop};
    const QVector<QRect> two{laptop, monitor};
    // A placement is the frame's top left, then the size. A left edge of 467 ends a 900 wide
    // window at 1367, one past the screen; -780 leaves 120 px of the bar showing and is kept,
    // while 1300 leaves 66 px and is not. A rejected 900 wide window is centred at (1366 - 900) /
    // 2 = 233. In the row across the border the laptop shows the same 66 px, but the monitor shows
    // the other 434.
    const row rows[] = {
        {"wholly on the screen", one, {{100, 50}, {900, 600}}, {{100, 50}, {900, 600}}},
        {"1 px beyond the right edge", one, {{467, 50}, {900, 600}}, {{467, 50}, {900, 600}}},
        {"mostly beyond the left edge, the bar's right end shows", one, {{-780, 50}, {900, 600}},
         {{-780, 50}, {900, 600}}},
        {"bottom beyond the screen", one, {{100, 500}, {900, 600}}, {{100, 500}, {900, 600}}},
        {"too little of the bar shows to grab it", one, {{1300, 50}, {900, 600}},
         {{(1366 - 900) / 2, (740 - title_bar_px - 600) / 2}, {900, 600}}},
        {"title bar above the screen", one, {{100, -10}, {900, 600}},
         {{(1366 - 900) / 2, (740 - title_bar_px - 600) / 2}, {900, 600}}},
        {"title bar below the screen", one, {{100, 730}, {900, 600}},
         {{(1366 - 900) / 2, (740 - title_bar_px - 600) / 2}, {900, 600}}},
        {"on a screen that is gone", one, {{2000, 100}, {1200, 900}},
         {{(1366 - 1200) / 2, 0}, {1200, 740 - title_bar_px}}},
        {"larger than the largest screen", two, {{1366, 0}, {2000, 1200}},
         {{0, 0}, {1366, 740 - title_bar_px}}},
        {"too tall for the largest screen with its title bar", two, {{1366, 0}, {1200, 1080}},
         {{(1366 - 1200) / 2, 0}, {1200, 740 - title_bar_px}}},
        {"too large for the primary, fits the other", two, {{1400, 10}, {1800, 1000}}, {{1400, 10}, {1800, 1000}}},
        {"bar across the two screens' border", two, {{1300, 10}, {500, 400}}, {{1300, 10}, {500, 400}}},
        {"no screens", {}, {{-5000, -5000}, {60000, 40000}}, {{-5000, -5000}, {60000, 40000}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // For the empty list value(0) returns a null QRect instead of asserting, so the row
        // without screens also passes a null primary.
        EXPECT_EQ(window_geometry::fit_to_screens(r.stored, r.screens, r.screens.value(0)), r.want);
    }
}

TEST(window_geometry, the_built_size_shrinks_only_to_fit_the_primary_screen)
{
    // Width and height are limited separately: 1366 x 768 cuts only the height, 1024 x 600 cuts
    // both. A null rectangle, as when there is no screen, leaves the built size alone.
    EXPECT_EQ(window_geometry::fit_built_size(QSize(1050, 897), QRect(0, 0, 1366, 768)), QSize(1050, 768 - title_bar_px));
    EXPECT_EQ(window_geometry::fit_built_size(QSize(1050, 897), QRect(0, 0, 1024, 600)), QSize(1024, 600 - title_bar_px));
    EXPECT_EQ(window_geometry::fit_built_size(QSize(1050, 897), QRect(0, 0, 1920, 1050)), QSize(1050, 897));
    EXPECT_EQ(window_geometry::fit_built_size(QSize(1050, 897), QRect()), QSize(1050, 897));
}

// The window itself on the test screen: a place that fits is taken as stored; one that does not
// is moved and shrunk onto the screen, with a warning; bytes that are no geometry change nothing.
TEST(window_geometry, the_window_takes_a_fitting_place_and_moves_one_that_does_not)
{
    const QRect area = screen_area();
    const QRect inside(area.x() + 10, area.y() + 30, area.width() / 2, area.height() / 2);
    // QRect::right() is the last column inside, hence the + 2. On an area 800 wide starting at 0
    // the left edge is 799 - 400 + 2 = 401 and the last column 800, one past 799.
    const QRect off_right(area.right() - area.width() / 2 + 2, area.y() + 30, area.width() / 2, area.height() / 2);
    const QSize shrunk(area.width(), area.height() - title_bar_px);
    struct row {
        const char* name;
        QRect stored;
        bool taken;
        QRect want;
    };
    // The last row is too wide by a single pixel: its width is cut to the screen's, its height of
    // 100 stays, and it is centred vertically in what the title bar leaves.
    const row rows[] = {
        {"inside the screen", inside, true, inside},
        {"1 px beyond the right edge", off_right, true, off_right},
        {"millions of pixels", QRect(0, 0, 60000, 40000), false, QRect(area.topLeft(), shrunk)},
        {"wider than the screen", QRect(area.x(), area.y() + 30, area.width() + 1, 100), false,
         QRect(area.topLeft() + QPoint(0, (area.height() - title_bar_px - 100) / 2), QSize(area.width(), 100))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new widget and a new capture for each row keep one row's geometry and warnings out of
        // the next.
        QWidget window;
        window.resize(300, 200);
        zo_test::message_capture messages;
        EXPECT_EQ(restore_geometry_within_screens(window, saved_geometry(r.stored)), r.taken);
        EXPECT_EQ(window.geometry(), r.want);
        EXPECT_EQ(messages.count_containing("moves the stored window geometry"), r.taken ? 0 : 1);
    }
    QWidget window;
    window.setGeometry(5, 6, 300, 200);
    EXPECT_FALSE(restore_geometry_within_screens(window, QByteArray("no geometry")));
    EXPECT_EQ(window.geometry(), QRect(5, 6, 300, 200));
}

// The window opens no larger than the test screen (smaller than the built 1050 x 897) without a
// stored geometry, and with a huge one, which it paints without asking for gigabytes or showing
// a box.
TEST(window_geometry, the_window_opens_within_the_screen)
{
    int boxes = 0;
    // The presenter's lambda captures nothing, so it reaches the local count through a static
    // pointer, which needs no capture.
    static int* counter = nullptr;
    counter = &boxes;
    const auto previous = zo::image_crossbreed::set_out_of_memory_presenter([](QSize) { ++*counter; });
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a huge stored geometry" : "none stored");
        // Clearing first keeps a geometry left by an earlier test or round out of this one. The
        // stored value has to be written before the window is built, since its size is checked
        // before it is shown.
        QSettings().clear();
        if (stored)
            QSettings().setValue("window_geometry", saved_geometry(QRect(0, 0, 60000, 40000)));
        MainWindow w;
        // Both rounds can share one expected size because the test screen is smaller than the
        // built size, so the huge geometry and the built one are cut to the same limits.
        const QSize built(1050, 897);
        // The window's minimum width may exceed a small screen's.
        EXPECT_EQ(w.size(), window_geometry::fit_built_size(built, screen_area()).expandedTo(w.minimumSize()));
        // Grabbing renders the window into a pixmap at once, so painting happens even if no paint
        // event has arrived yet; the events still queued are handled after it.
        w.show();
        (void)w.grab();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(boxes, 0);
    // The counting presenter has to go before the test returns, as its static pointer would then
    // point at a dead local.
    zo::image_crossbreed::set_out_of_memory_presenter(previous);
    QSettings().clear();
}

} // namespace
