/*
 * Builds the saving dialog once under a plain parent and checks what construction alone leaves
 * behind: a visible modal window, its flags, fixed size and style, and a label placed by nested
 * layouts. The label's position is read last, after a grab has made the layouts run.
 */
#include "dialog_saving.h"

#include "zo/widgets/layout.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

TEST(dialog_saving, shows_itself_as_a_fixed_tool_window_without_buttons)
{
    QWidget parent;
    dialog_saving d(&parent);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &d);
    EXPECT_EQ(d.parentWidget(), &parent);
    EXPECT_EQ(d.windowTitle(), "Saving...");
    // The mask brings in the close and system menu hints so that their absence is checked too. The
    // type bits are compared whole because Qt::Tool shares bits with other window types.
    EXPECT_EQ(d.windowFlags() & (Qt::WindowType_Mask | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                                 Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
              Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    EXPECT_EQ(d.size(), QSize(285, 70));
    EXPECT_EQ(d.minimumSize(), QSize(285, 70));
    EXPECT_EQ(d.maximumSize(), QSize(285, 70));
    EXPECT_FALSE(d.isSizeGripEnabled());
    EXPECT_EQ(d.styleSheet(), "background-color:rgb(47,47,47);                   color:rgb(198,213,210);"
                              "                   border-color:rgb(99,99,99);                   font: 12px;"
                              "                  ");

    // One cell over the whole dialog, margins 10/10/15/10, holding the label's own grid.
    auto* outer = qobject_cast<zo::qt::layout*>(d.layout());
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->cells().size(), 1u);
    const zo::qt::cell& inner_cell = outer->cells().begin()->second;
    EXPECT_EQ(QMarginsF(inner_cell.margin_left, inner_cell.margin_top, inner_cell.margin_right,
                        inner_cell.margin_bottom),
              QMarginsF(10, 10, 10, 15));

    auto* label = d.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Saving... please wait...");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label->styleSheet().contains("font-size:14px;"));
    // Laid out inside the margins.
    (void)d.grab();
    const QRect at(label->mapTo(&d, QPoint(0, 0)), label->size());
    // The 285 x 70 dialog less its margins: 285 - 10 - 10 = 265 wide and 70 - 10 - 15 = 45 high.
    EXPECT_TRUE(QRect(10, 10, 265, 45).contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    EXPECT_GT(at.width(), 0);
}
