/*
 * Loads the images and fonts that are compiled in as Qt resources and checks their size, alpha
 * channel and a few telling pixels. Fonts have to be registered before Qt can resolve them by
 * name, so the font test does that first.
 */
#include "zo/widgets/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(resources, every_widget_image_loads_with_its_size_and_alpha)
{
    struct row {
        const char* path;
        QSize size;
        bool alpha;
    };
    const row rows[] = {
        {":/gui/button/dark_normal.png", {9, 9}, true},
        {":/gui/button/dark_pressed.png", {9, 9}, true},
        {":/gui/button/blank_normal.png", {9, 9}, true},
        {":/gui/button/blank_pressed.png", {9, 9}, true},
        {":/gui/button/header_normal.png", {9, 9}, true},
        {":/gui/button/header_pressed.png", {9, 9}, true},
        {":/gui/checkbox/unchecked.png", {16, 16}, false},
        {":/gui/checkbox/checked.png", {16, 16}, false},
        {":/gui/checkbox/disabled_unchecked.png", {16, 16}, true},
        {":/gui/checkbox/disabled_checked.png", {16, 16}, true},
        {":/gui/combobox/arrow.png", {24, 24}, true},
        {":/gui/fader/slider_knob.png", {38, 38}, true},
        {":/gui/fader/fader_normal_center_mark_vertical.png", {4840, 250}, true},
        {":/gui/fader/fader_normal_no_center_mark_vertical.png", {4840, 250}, true},
        {":/gui/graphics_view/background.png", {20, 20}, false},
        {":/images/logo.png", {458, 140}, true},
        {":/images/Head.png", {480, 97}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        const QImage image(r.path);
        // A wrong or missing path gives a null image. The assertion then ends the whole test, so
        // later rows are not looked at.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), r.size);
        EXPECT_EQ(image.hasAlphaChannel(), r.alpha);
    }
}

TEST(resources, images_hold_what_the_widgets_expect)
{
    // The sampled corners fit a 20 px tile made of four 10 px squares, with grey on the diagonal
    // and white beside it.
    const QImage checker(":/gui/graphics_view/background.png");
    EXPECT_EQ(QColor(checker.pixel(0, 0)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(checker.pixel(19, 19)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(checker.pixel(10, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(checker.pixel(0, 10)), QColor(Qt::white));

    EXPECT_EQ(QColor(QImage(":/gui/button/dark_normal.png").pixel(4, 4)), QColor(36, 36, 36));
    EXPECT_EQ(qAlpha(QImage(":/gui/button/blank_normal.png").pixel(4, 4)), 0);

    // Frame i of the vertical fader is the part (i·40 + 9, 10, 22, 230): nothing outside it.
    const QImage strip(":/gui/fader/fader_normal_no_center_mark_vertical.png");
    // The strip is 4840 px wide, which makes 121 frames of 40 px; these are the first, the middle
    // and the last. For frame 60 the part covers x 2409 to 2430 and y 10 to 239, so the points at
    // 2408, 2431, 9 and 240 lie just outside.
    for (int i : {0, 60, 120}) {
        SCOPED_TRACE(i);
        EXPECT_GT(qAlpha(strip.pixel(i * 40 + 9 + 11, 10 + 115)), 0);
        EXPECT_EQ(qAlpha(strip.pixel(i * 40 + 8, 125)), 0);
        EXPECT_EQ(qAlpha(strip.pixel(i * 40 + 31, 125)), 0);
        EXPECT_EQ(qAlpha(strip.pixel(i * 40 + 20, 9)), 0);
        EXPECT_EQ(qAlpha(strip.pixel(i * 40 + 20, 240)), 0);
    }
}

TEST(resources, fonts_register_and_the_bold_name_finds_free_sans)
{
    ASSERT_TRUE(zo::register_resource_fonts());
    EXPECT_TRUE(QFontDatabase().families().contains("FreeSans"));
    // QFontInfo reports the font Qt really uses, so a silent substitute would show up here.
    EXPECT_EQ(QFontInfo(QFont("FreeSans", 9)).family(), "FreeSans");
    QFont bold("FreeSansBold", 11);
    // 75 is bold on the Qt 5 weight scale.
    bold.setWeight(75);
    EXPECT_EQ(QFontInfo(bold).family(), "FreeSans");
    EXPECT_TRUE(QFontInfo(bold).bold());
}

} // namespace
