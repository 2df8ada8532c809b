/*
 * Checks the hints that the style answers itself, those it leaves to the platform style, and their
 * effect on a real slider. Platform values are read from the application's style instead of being
 * written down, as they differ between systems.
 */
#include "zo/frame/proxy_style.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

TEST(proxy_style, fixed_hints_and_tooltip_delays)
{
    const int platform_wake = QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
    const int platform_sleep = QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay);

    zo::proxy_style style;
    EXPECT_EQ(style.tooltip_delay, platform_wake);
    EXPECT_EQ(style.tooltip_cooldown, platform_sleep);

    // Written straight to the field: styleHint must read it at each call, and the cooldown must
    // stay as it was.
    style.tooltip_delay = 2000;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay), platform_sleep);
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
    // Anything else is the platform style's answer.
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_PageSetButtons),
              QApplication::style()->styleHint(QStyle::SH_Slider_PageSetButtons));

    style.set_tooltip_delay(10);
    style.set_tooltip_cooldown(20);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 10);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 20);
}

TEST(proxy_style, a_click_on_the_groove_moves_the_handle_there)
{
    auto* style = new zo::proxy_style();
    QSlider slider(Qt::Horizontal);
    slider.setStyle(style);
    // QWidget::setStyle does not take ownership, so the slider is made the parent and deletes the
    // style with itself.
    style->setParent(&slider);
    slider.setRange(0, 1000);
    slider.setValue(0);
    slider.setPageStep(10);
    slider.resize(400, 30);
    slider.show();

    // x = 300 of 400 is three quarters along, so the value should land near 750. The wide limits
    // below leave room for the handle's width; a page step would give just 10.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 15), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(300, 15), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &release);
    // A paging click would have moved by one page step only.
    EXPECT_GT(slider.value(), 600);
    EXPECT_LT(slider.value(), 900);
}

} // namespace
