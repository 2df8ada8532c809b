#include "zo/views/graphics_view.h"
#include "zo/views/scene_image.h"
#include "zo/views/view_widget.h"

#include "support/stream_capture.h"
#include "view_test_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace zo_test;

TEST(view_widget, set_zoom_keeps_the_other_entries_and_skips_an_equal_value)
{
    zo::view_widget widget(nullptr, false);
    QSignalSpy spy(widget.view, &zo::graphics_view::zoom_level_changed);
    widget.view->setTransform(QTransform(1.5, 0.25, 0, 0.125, 1.5, 0, 0, 0, 1));

    widget.set_zoom(widget.zoom());
    EXPECT_EQ(spy.count(), 0);

    widget.set_zoom(3);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDouble(), 3.0);
    const QTransform t = widget.view->transform();
    EXPECT_EQ(t.m11(), 3.0);
    EXPECT_EQ(t.m22(), 3.0);
    EXPECT_EQ(t.m12(), 0.25);
    EXPECT_EQ(t.m21(), 0.125);
    EXPECT_EQ(widget.zoom(), 3.0f);
}

TEST(view_widget, refresh_fits_or_keeps_the_zoom)
{
    QImage big = solid_image(4000, 3000, Qt::darkGreen);
    zo::view_widget widget(nullptr, false);
    widget.resize(400, 300);
    widget.show();
    QApplication::processEvents();
    float told = 0;
    widget.view->callback_zoom = [&](float z) { told = z; };

    widget.set_image(&big, true);
    EXPECT_LT(widget.zoom(), 0.1f);
    EXPECT_EQ(told, widget.zoom());
    const QRectF seen = widget.view->mapToScene(widget.view->viewport()->rect()).boundingRect();
    EXPECT_TRUE(seen.adjusted(-1, -1, 1, 1).contains(QRectF(0, 0, 4000, 3000)));
    EXPECT_NEAR(seen.width() / seen.height() > 4.0 / 3 ? seen.height() : seen.width() * 0.75, 3000, 60);

    widget.set_zoom(0.5f);
    QImage small = solid_image(100, 50, Qt::darkGreen);
    widget.set_image(&small, false);
    widget.refresh(false);
    EXPECT_EQ(widget.zoom(), 0.5f);
    EXPECT_EQ(widget.view->sceneRect(), QRectF(0, 0, 100, 50));
    EXPECT_EQ(widget.item->boundingRect(), QRectF(0, 0, 100, 50));
}

TEST(view_widget, a_null_image_paints_and_refreshes_nothing)
{
    QImage shown = solid_image(50, 40, Qt::red);
    zo::view_widget widget(nullptr, false);
    widget.resize(200, 100);
    widget.set_image(&shown, true);
    ASSERT_FALSE(colour_bounds(widget.view->grab().toImage(), Qt::red).isNull());

    int zooms = 0;
    widget.view->callback_zoom = [&](float) { ++zooms; };
    widget.view->setTransform(QTransform::fromScale(2, 2));
    widget.set_image(nullptr, true);
    EXPECT_EQ(zooms, 0);
    EXPECT_EQ(widget.zoom(), 2.0f);
    EXPECT_EQ(widget.item->boundingRect(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(colour_bounds(widget.view->grab().toImage(), Qt::red).isNull());
}

TEST(view_widget, buttons_stand_in_their_groups_in_the_order_added)
{
    zo::view_widget widget(nullptr, true);
    ASSERT_NE(widget.findChild<QWidget*>("buttons"), nullptr);
    EXPECT_EQ(widget.view->objectName(), "view");
    widget.resize(900, 400);
    std::vector<QLabel*> made[3];
    for (int group = 0; group < 3; ++group)
        for (int i = 0; i < 3; ++i) {
            auto* b = new QLabel(QString("b%1%2").arg(group).arg(i));
            b->setFixedSize(40, 20);
            widget.add_button(b, group);
            made[group].push_back(b);
        }
    widget.show();
    QApplication::processEvents();
    for (int group = 0; group < 3; ++group)
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(made[group][i]->x(), made[group][i - 1]->x() + 46);   // spacing 6
    EXPECT_EQ(made[0][0]->x(), 14);
    EXPECT_EQ(made[2][2]->geometry().right(), 900 - 14 - 1);
    const int centre = (made[1][0]->x() + made[1][2]->geometry().right()) / 2;
    EXPECT_NEAR(centre, 450, 60);
    EXPECT_EQ(made[0][0]->y(), 6);
    EXPECT_EQ(widget.view->y(), 32);   // below the bar: 6 + 20 + 6
}

TEST(view_widget, add_button_without_a_bar_says_so)
{
    zo::view_widget widget(nullptr, false);
    QLabel button("x");
    image_stderr_capture err;
    widget.add_button(&button, 1);
    EXPECT_EQ(err.text(), "This view_widget has buttons disabled... you can't do this.\n");
    EXPECT_EQ(button.parent(), nullptr);
    EXPECT_EQ(widget.layout_main->count(), 1);
}

TEST(view_widget, drops_go_to_the_hook)
{
    zo::view_widget widget(nullptr, false);
    widget.setAcceptDrops(true);   // as an owner that takes drops sets it
    QMimeData data;
    data.setText("file");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    int drops = 0;
    widget.callback_drop = [&](QDropEvent*) { ++drops; };
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &drop);
    EXPECT_EQ(drops, 1);
}

} // namespace
