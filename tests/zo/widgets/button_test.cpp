/*
 * Drives the button widgets with synthetic mouse events and checks what follows: where a panel
 * shows up, which style sheet is set, what is checked and in which order signals arrive. Every
 * test builds its own widgets, so no state passes from one to the next. The group test calls the
 * integrity check directly instead of pressing, and the highlight test waits in real time with the
 * event loop running.
 */
#include "zo/widgets/button.h"
#include "zo/widgets/button_combobox.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(button_combobox, each_press_toggles_the_panel_below_the_button)
{
    QWidget window;
    window.resize(400, 300);
    auto* b = new zo::button_combobox("", 300, 80, &window);
    // Declared after the window, so it is destroyed first and leaves the window's child list; in
    // the other order the window would delete a stack object.
    QWidget holder(&window);
    holder.setGeometry(30, 40, 200, 100);
    // The panel stays a child of the window when the button moves into the holder, so its place
    // must be mapped through both levels: x = 30 + 10 = 40, y = 40 + 10 = 50, and the panel starts
    // at 50 + 30 - 1 = 79.
    b->setParent(&holder);
    b->setGeometry(10, 10, 120, 30);
    QSignalSpy clicked(b, &zo::button_combobox::clicked);

    ASSERT_TRUE(b->popup);
    EXPECT_EQ(b->popup->parentWidget(), &window);
    // The window is not shown, so isVisible() would stay false even for an opened panel;
    // isHidden() tells the panel's own state.
    EXPECT_TRUE(b->popup->isHidden());
    EXPECT_EQ(b->popup->size(), QSize(300, 80));
    EXPECT_EQ(b->popup->styleSheet(), "background-color:rgb(47,47,47);border:1px solid rgb(146,152,148);font-size:16px;");

    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_FALSE(b->popup->isHidden());
    // The button sits at (40, 50) in the window; the panel covers its last pixel row.
    EXPECT_EQ(b->popup->pos(), QPoint(40, 79));
    EXPECT_EQ(window.children().last(), b->popup.data());   // above the holder made after it
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(b->popup->isHidden());

    b->skip_next_popup = true;
    // The flag swallows one opening and is cleared by that press, yet the press still counts as a
    // click, which makes three.
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(b->popup->isHidden());
    EXPECT_FALSE(b->skip_next_popup);
    EXPECT_EQ(clicked.count(), 3);
}

TEST(button_combobox, panel_dies_with_the_button_or_before_it)
{
    QWidget window;
    QPointer<QWidget> panel;
    {
        // The window outlives this block, so only the button's destructor can have removed the
        // panel.
        zo::button_combobox b("", 300, 160, &window);
        panel = b.popup.data();
    }
    EXPECT_TRUE(panel.isNull());

    // The window (the panel's parent) goes first: the button must not delete the panel again.
    auto other_window = std::make_unique<QWidget>();
    auto b = std::make_unique<zo::button_combobox>("", 300, 80, other_window.get());
    // The button is still read and deleted through b afterwards, so the test relies on the window
    // not owning it.
    other_window.reset();
    EXPECT_TRUE(b->popup.isNull());
    b.reset();
}

TEST(button, release_highlights_for_200_ms_and_emits_clicked_released_toggled)
{
    zo::button b("OK");
    b.resize(60, 24);
    QStringList order;
    QObject::connect(&b, &QAbstractButton::clicked, [&](bool checked) { order << QString("clicked %1").arg(checked); });
    QObject::connect(&b, &QAbstractButton::released, [&] { order << "released"; });
    QObject::connect(&b, &QAbstractButton::toggled, [&](bool checked) { order << QString("toggled %1").arg(checked); });
    EXPECT_EQ(b.styleSheet(), "border:none;margin:2px 2px 2px 2px;");

    // QAbstractButton reacts to the left button only, so the signals seen for a right click come
    // from the widget's own handling.
    QTest::mousePress(&b, Qt::RightButton);
    QTest::mouseRelease(&b, Qt::RightButton);
    EXPECT_EQ(order, QStringList({"clicked 0", "released", "toggled 0"}));
    EXPECT_TRUE(b.highlighted);
    // Border and margin add up to 2 px in both sheets, 2 + 0 here and 0 + 2 at rest, so the
    // contents keep their place.
    EXPECT_EQ(b.styleSheet(), "border:2px solid rgb(222,222,222);margin:0px 0px 0px 0px;");
    EXPECT_FALSE(b.isDown());

    // The highlight is sampled after about 100 ms and 300 ms, which leaves 100 ms of slack on
    // either side of the 200 ms limit.
    QTest::qWait(100);
    EXPECT_TRUE(b.highlighted);
    QTest::qWait(200);
    EXPECT_FALSE(b.highlighted);
    EXPECT_EQ(b.styleSheet(), "border:none;margin:2px 2px 2px 2px;");
}

TEST(button_toggle, group_keeps_at_most_one_and_optionally_exactly_one_checked)
{
    // The shared list holds plain pointers and owns no button; it is declared before them and so
    // outlives them.
    auto group = std::make_shared<std::vector<zo::button_toggle*>>();
    zo::button_toggle a, b, c;
    for (zo::button_toggle* t : {&a, &b, &c}) {
        t->setCheckable(true);
        t->keep_one_checked = true;
        t->frame_follows_checked = true;
        t->group = group;
        group->push_back(t);
    }
    a.group_integrity_check(true);
    b.group_integrity_check(true);
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(b.isChecked());
    EXPECT_TRUE(b.show_frame);
    EXPECT_FALSE(a.show_frame);
    b.group_integrity_check(false);   // the only checked one stays
    EXPECT_TRUE(b.isChecked());
}

TEST(button_toggle_switch, press_toggles_except_a_left_press_on_a_checked_switch)
{
    zo::button_toggle_switch s;
    s.setCheckable(true);
    s.toggle_on_press = true;
    s.image_on = ":/gui/button/dark_pressed.png";
    s.image_off = ":/gui/button/dark_normal.png";
    QTest::mousePress(&s, Qt::LeftButton);
    EXPECT_TRUE(s.isChecked());
    QTest::mousePress(&s, Qt::LeftButton);
    EXPECT_TRUE(s.isChecked());
    // Only the right button can switch a checked one off; the left press before it left the state
    // alone.
    QTest::mousePress(&s, Qt::RightButton);
    EXPECT_FALSE(s.isChecked());
    s.grab();   // the paint brings the sheet to the state
    EXPECT_TRUE(s.styleSheet().startsWith("QPushButton{background-image:url(:/gui/button/dark_normal.png);}"));
}

} // namespace
