#include "zo/views/dark_styles.h"
#include "zo/views/widget_box_scrollable.h"
#include "zo/views/widget_thumbnail.h"
#include "zo/widgets/label.h"

#include "view_test_support.h"

#include <QBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

using namespace zo_test;

// The image fills the label's area as far as its aspect allows, centred on the label.
TEST(widget_thumbnail, draws_the_image_fitted_and_centred_on_its_label)
{
    struct row {
        const char* name;
        QSize image;
    };
    const row rows[] = {{"wide", {200, 50}}, {"portrait 90 x 160", {90, 160}}, {"square", {64, 64}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::widget_thumbnail tile(120, 120);
        tile.show();
        QApplication::processEvents();
        ASSERT_NE(tile.findChild<QWidget*>("widget_thumbnail"), nullptr);
        const QRect label = QRect(tile.label_image->mapTo(&tile, QPoint(0, 0)), tile.label_image->size());
        EXPECT_GE(label.width(), 112);
        EXPECT_GE(label.height(), 80);
        EXPECT_TRUE(colour_bounds(tile.grab().toImage(), Qt::red).isNull());   // no image yet

        tile.image = solid_image(r.image.width(), r.image.height(), Qt::red);
        const QImage shot = tile.grab().toImage();
        const double a = double(r.image.width()) / r.image.height();
        QSize drawn = label.size();
        if (a > double(label.width()) / label.height())
            drawn.setHeight(int(label.width() / a));
        else
            drawn.setWidth(int(a * label.height()));
        const QPoint centre((label.left() + label.right()) / 2, (label.top() + label.bottom()) / 2);
        const QRect want(centre.x() - drawn.width() / 2, centre.y() - drawn.height() / 2, drawn.width(), drawn.height());
        EXPECT_EQ(colour_bounds(shot, Qt::red), want);
    }
    zo::widget_thumbnail tile(120, 120);
    tile.show();
    QApplication::processEvents();
    tile.image = solid_image(90, 160, Qt::red);
    EXPECT_EQ(colour_bounds(tile.grab().toImage(), Qt::red).width(), int(0.5625 * tile.label_image->height()));
}

TEST(widget_box_scrollable, scrolls_along_the_box_only)
{
    struct row {
        const char* name;
        bool horizontal;
    };
    for (const row& r : {row{"horizontal", true}, row{"vertical", false}}) {
        SCOPED_TRACE(r.name);
        zo::widget_box_scrollable box(r.horizontal);
        box.resize(200, 100);
        for (int i = 0; i < 6; ++i) {
            auto* w = new QWidget;
            w->setFixedSize(120, 300);   // wider and taller than the box
            box.layout_box->insertWidget(box.layout_box->count() - 1, w);
            box.widgets.push_back(w);
        }
        box.show();
        QApplication::processEvents();
        QScrollBar* along = r.horizontal ? box.scroll_area->horizontalScrollBar() : box.scroll_area->verticalScrollBar();
        QScrollBar* across = r.horizontal ? box.scroll_area->verticalScrollBar() : box.scroll_area->horizontalScrollBar();
        EXPECT_FALSE(across->isVisible());
        EXPECT_FALSE(across->isEnabled());
        EXPECT_TRUE(along->isVisible());
        EXPECT_EQ(r.horizontal ? along->height() : along->width(), 11);   // the dark bar
    }
}

TEST(widget_box_scrollable, handlers_run_in_order_and_decide_acceptance)
{
    zo::widget_box_scrollable box(true);
    auto send_press = [&] {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        e.setAccepted(true);
        QApplication::sendEvent(&box, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(send_press());   // no handlers: QWidget ignores it

    std::string ran;
    lfgui::qt_hybrid::handler<QMouseEvent*> second;
    second.plain = [&] { ran += "second "; };
    box.handlers_press.emplace(2, second);
    EXPECT_TRUE(send_press());
    EXPECT_EQ(ran, "second ");

    lfgui::qt_hybrid::handler<QMouseEvent*> first;
    first.with_stop = [&](QMouseEvent*, bool& stop) {
        ran += "first ";
        stop = true;
    };
    first.with_event = [&](QMouseEvent*) { ran += "never "; };
    box.handlers_press.emplace(1, first);
    ran.clear();
    EXPECT_TRUE(send_press());
    EXPECT_EQ(ran, "first ");
}

TEST(dark_styles, scroll_bars_carry_the_dark_sheets)
{
    QScrollArea area;
    zo::qt::set_dark_scrollbars(&area);
    EXPECT_EQ(area.verticalScrollBar()->styleSheet().toStdString(),
              "QScrollBar:vertical {    border: none;    background-color:rgb(47,47,47);    width:11px;        margin: "
              "0px 0px 0px 0px;}"
              "QScrollBar::handle:vertical {    border: 1px solid black;    border-radius: 5px;    background: "
              "rgb(0,0,0);    min-height: 20px;}"
              "QScrollBar::add-line:vertical {    background: black;    height: 0px;    subcontrol-position: bottom;    "
              "subcontrol-origin: margin;}"
              "QScrollBar::sub-line:vertical {    background: black;    height: 0px;    subcontrol-position: top;    "
              "subcontrol-origin: margin;}");
    EXPECT_EQ(area.horizontalScrollBar()->styleSheet().toStdString(),
              "QScrollBar:horizontal {    border: none;    background-color:rgb(47,47,47);    height:11px;        "
              "margin: 0px 0px 0px 0px;}"
              "QScrollBar::handle:horizontal {    border: 1px solid black;    border-radius: 5px;    background: "
              "rgb(0,0,0);    min-width: 20px;}"
              "QScrollBar::add-line:horizontal {    background: black;    width: 0px;    subcontrol-position: left;    "
              "subcontrol-origin: margin;}"
              "QScrollBar::sub-line:horizontal {    background: black;    width: 0px;    subcontrol-position: right;    "
              "subcontrol-origin: margin;}");
}

TEST(dark_styles, progress_bar_is_dark)
{
    QProgressBar bar;
    bar.resize(200, 24);
    bar.setValue(50);
    zo::qt::set_dark_progressbar(&bar);
    const QImage shot = bar.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 12), QColor(91, 91, 91));      // the chunk
    EXPECT_EQ(shot.pixelColor(180, 12), QColor(47, 47, 47));     // the rest
}

} // namespace
