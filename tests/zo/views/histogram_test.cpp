#include "zo/views/histogram.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Whether a 1 px line at x (or y) shows: antialiasing may split it over the pixel before.
bool column_shows(const QImage& shot, int x, int y, const QColor& fill)
{
    return QColor(shot.pixel(x, y)) != fill || QColor(shot.pixel(x - 1, y)) != fill;
}

TEST(histogram, frame_middle_line_and_guides)
{
    zo::histogram h;
    h.resize(255, 105);
    const QColor fill(36, 36, 36);
    const QImage shot = h.grab().toImage();
    EXPECT_EQ(h.frame_rect(), QRect(QPoint(5, 0), QPoint(244, 99)));

    EXPECT_EQ(QColor(shot.pixel(60, 30)), fill);
    for (int x : {125, 20, 225}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(column_shows(shot, x, 30, fill));
        EXPECT_EQ(QColor(shot.pixel(x - 3, 30)), fill);
        EXPECT_EQ(QColor(shot.pixel(x + 2, 30)), fill);
    }
    EXPECT_TRUE(QColor(shot.pixel(60, 50)) != fill || QColor(shot.pixel(60, 49)) != fill);
    EXPECT_EQ(QColor(shot.pixel(60, 47)), fill);
    EXPECT_EQ(QColor(shot.pixel(60, 52)), fill);
    // Outside the frame nothing is painted.
    EXPECT_NE(QColor(shot.pixel(2, 30)), fill);
    EXPECT_NE(QColor(shot.pixel(250, 30)), fill);
    EXPECT_NE(QColor(shot.pixel(60, 102)), fill);
}

TEST(histogram, draw_gets_the_frame_last)
{
    zo::histogram h;
    h.resize(255, 105);
    QRect given;
    h.draw = [&](QPainter& p, QRect frame) {
        given = frame;
        p.fillRect(QRect(120, 45, 10, 10), Qt::red);
    };
    const QImage shot = h.grab().toImage();
    EXPECT_EQ(given, QRect(QPoint(5, 0), QPoint(244, 99)));
    EXPECT_EQ(QColor(shot.pixel(125, 50)), QColor(Qt::red));   // over the guide and the middle line
}

} // namespace
