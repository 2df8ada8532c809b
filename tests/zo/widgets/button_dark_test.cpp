#include "support/message_capture.h"

#include "zo/widgets/button_dark.h"

#include <QButtonGroup>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString tool_tip =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
const QString dark_checked =
    "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}";
const QString dark_pressed =
    "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}";
const QString grey_disabled = "QPushButton::disabled{color:rgba(129,136,133,50%);}";
const QString flat_rules = "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb(255,255,255);}"
                           "QPushButton::checked      {color:rgb(228,228,228);}";
const QString flat_tool_tip = "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);"
                              "color:rgb(228,228,228);font-size:10px;}";

const QString auto_sheet =
    "QPushButton         {color:#ffffff;background-color:rgb( 81, 81, 81);border-radius:5px;font-size:12px;}"
    "QPushButton::hover  {color:#ffffff;background-color:rgb(133,133,133);}";

QString dark_main(const QString& extra, const QString& padding)
{
    return "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;"
           "border-image:url(:/gui/button/dark_normal.png) 3 stretch;text-align:center;"
        + extra + ";background:transparent;" + padding + "}QPushButton::hover{color:#f0f0f0;}" + tool_tip;
}

// Restores the process-wide switch whatever a test did with it.
struct padding_switch {
    bool saved = zo::button_dark::default_padding;
    explicit padding_switch(bool on) { zo::button_dark::default_padding = on; }
    ~padding_switch() { zo::button_dark::default_padding = saved; }
};

TEST(button_dark, composes_its_style_sheet_byte_for_byte)
{
    struct row {
        const char* name;
        bool default_padding;
        std::function<zo::button_dark*()> make;
        QString expected;
    };
    const row rows[] = {
        {"window settings", false, [] { return new zo::button_dark("x"); },
         dark_main("", "") + dark_checked + dark_pressed + grey_disabled},
        {"default padding", true, [] { return new zo::button_dark("x"); },
         dark_main("", "padding: 0.25em 1em;") + dark_checked + dark_pressed + grey_disabled},
        {"padding and text colour", false,
         [] {
             auto* b = new zo::button_dark;
             b->set_padding(4);
             b->set_text_color(zo::pixel_argb(0xff102030u));
             return b;
         },
         dark_main("padding-left: 4px; padding-right: 4px;color:rgba(16,32,48,255);", "") + dark_checked
             + dark_pressed + "QPushButton::disabled{color:rgba(16,32,48,50%);}"},
        {"flat", false,
         [] {
             auto* b = new zo::button_dark_flat("Load file...");
             b->set_image_set("blank");
             return b;
         },
         "QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;border-image:url(:/gui/button/"
         "blank_normal.png) 3 stretch;font-size:12px;background:transparent;}QPushButton::hover{color:#d0d0d0;}"
             + flat_tool_tip + flat_rules + grey_disabled},
        {"round", false, [] { return new zo::button_dark_round("Auto"); },
         "QPushButton{color:rgb(146,152,148);border:1px solid rgb(75,75,75);background-color:rgb(68,68,68);"
         "border-radius:5px;font-size:12px;}QPushButton::checked{color:#d0d0d0;border:1px solid rgb(120,120,120);"
         "background-color:rgb(113,113,113);}QPushButton::hover{color:#d0d0d0;border:1px solid rgb(120,120,120);"
         "background-color:rgb(133,133,133);}"
             + flat_tool_tip + flat_rules + grey_disabled},
        {"replaced template without placeholders", false,
         [] {
             auto* b = new zo::button_dark_round("Auto");
             b->sheet_template = auto_sheet;
             b->set_padding(4);
             return b;
         },
         auto_sheet + flat_rules + grey_disabled},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        padding_switch on(r.default_padding);
        zo_test::message_capture messages;
        std::unique_ptr<zo::button_dark> b(r.make());
        EXPECT_EQ(b->styleSheet().toStdString(), r.expected.toStdString());
        EXPECT_EQ(messages.count_containing("Argument missing"), 0);
    }
}

TEST(button_dark, switching_default_padding_later_leaves_existing_buttons_alone)
{
    padding_switch on(true);
    zo::button_dark b;
    zo::button_dark::default_padding = false;
    b.apply_stylesheet();
    EXPECT_TRUE(b.styleSheet().contains("padding: 0.25em 1em;}"));
}

// A 3 x 1 icon: (R, G, B, A) = (10, 20, 30, 255), (200, 100, 50, 128), (250, 5, 0, 1).
QString write_fixture(const QTemporaryDir& dir, const QString& name, std::initializer_list<QRgb> pixels)
{
    QImage image(int(pixels.size()), 1, QImage::Format_ARGB32);
    int x = 0;
    for (QRgb p : pixels)
        image.setPixel(x++, 0, p);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

std::vector<QRgb> pixels_of(const QImage& image)
{
    std::vector<QRgb> out;
    for (int x = 0; x < image.width(); ++x)
        out.push_back(image.pixel(x, 0));
    return out;
}

TEST(button_dark, recolours_each_icon_once_per_load)
{
    QTemporaryDir dir;
    const QString three = write_fixture(dir, "three.png", {qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 128), qRgba(250, 5, 0, 1)});
    const QString white = write_fixture(dir, "white.png", {qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 40)});
    struct row {
        const char* name;
        QString path;
        bool keep_colors;
        QRgb normal_colour, highlight_colour;
        std::vector<QRgb> normal, highlight, disabled;
    };
    const row rows[] = {
        {"flat tint, half alpha when disabled", three, false, 0xff010203u, 0xff040506u,
         {qRgba(1, 2, 3, 255), qRgba(1, 2, 3, 128), qRgba(1, 2, 3, 1)},
         {qRgba(4, 5, 6, 255), qRgba(4, 5, 6, 128), qRgba(4, 5, 6, 1)},
         {qRgba(1, 2, 3, 127), qRgba(1, 2, 3, 64), qRgba(1, 2, 3, 0)}},
        {"keep colours: shift by highlight - reference, clamped", three, true, 0xffc86432u, 0xffff0064u,
         {qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 128), qRgba(250, 5, 0, 1)},
         {qRgba(65, 0, 80, 255), qRgba(255, 0, 100, 128), qRgba(255, 0, 50, 1)},
         {qRgba(10, 20, 30, 127), qRgba(200, 100, 50, 64), qRgba(250, 5, 0, 0)}},
        {"keep colours: the nearest pixel is the reference", three, true, 0xffcd6432u, 0xffff0064u,
         {qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 128), qRgba(250, 5, 0, 1)},
         {qRgba(65, 0, 80, 255), qRgba(255, 0, 100, 128), qRgba(255, 0, 50, 1)},
         {qRgba(10, 20, 30, 127), qRgba(200, 100, 50, 64), qRgba(250, 5, 0, 0)}},
        // Every pixel is 765 away from black: the reference is black, so a black highlight
        // shifts nothing (a white reference would turn the icon black).
        {"keep colours: no reference pixel means black", white, true, 0xff000000u, 0xff000000u,
         {qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 40)},
         {qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 40)},
         {qRgba(255, 255, 255, 127), qRgba(255, 255, 255, 20)}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::button_dark::img_highlighter h;
        h.path = r.path;
        h.keep_colors = r.keep_colors;
        h.color_normal = zo::pixel_argb(r.normal_colour);
        h.color_highlight = zo::pixel_argb(r.highlight_colour);
        h.reload();
        EXPECT_EQ(pixels_of(*h.image_normal), r.normal);
        EXPECT_EQ(pixels_of(*h.image_highlight), r.highlight);
        EXPECT_EQ(pixels_of(*h.image_disabled), r.disabled);
        EXPECT_EQ(h.width, int(r.normal.size()));
    }
}

TEST(button_dark, icon_setters_keep_or_replace_images_and_report_missing_files)
{
    QTemporaryDir dir;
    const QString icon = write_fixture(dir, "icon.png", {qRgba(9, 9, 9, 255)});
    zo::button_dark b;
    b.set_icon(icon, -1, -1, zo::pixel_argb(0xffffffffu), zo::pixel_argb(0xff102030u));
    // An empty path recolours what is loaded.
    b.set_icon(QString(), -1, -1, zo::pixel_argb(0xffffffffu), zo::pixel_argb(0xff405060u));
    EXPECT_EQ(b.icon_normal.image_normal->pixel(0, 0), qRgba(0x40, 0x50, 0x60, 255));

    zo_test::message_capture messages;
    const QString missing = dir.filePath("missing.png");
    b.set_icon(missing, -1, -1, zo::pixel_argb(0xffffffffu), zo::pixel_argb(0xff405060u));
    EXPECT_EQ(messages.count_containing("Debug: Can't open icon \"" + missing + "\""), 1) << messages.messages().join("\n").toStdString();
    EXPECT_TRUE(b.icon_normal.image_normal->isNull());
    b.grab();   // a null image paints nothing and does not fail

    // The checked icon turns the checked rule off, but only the next composition drops it.
    b.set_checked_icon(icon, -1, -1, zo::pixel_argb(0xffffffffu), zo::pixel_argb(0xff405060u));
    EXPECT_FALSE(b.use_checked_sheet);
    EXPECT_TRUE(b.styleSheet().contains("QPushButton::checked{"));
    b.apply_stylesheet();
    EXPECT_FALSE(b.styleSheet().contains("QPushButton::checked{"));
}

TEST(button_dark, icon_lands_in_its_box)
{
    QTemporaryDir dir;
    struct row {
        const char* name;
        QSize icon, button;
        bool scale;
        int icon_width, x, y;
        QRect box;
    };
    const row rows[] = {
        // round(20 / 32 x 30) = 19 high, at (16 - 10, 15 - 9).
        {"scaled to icon_width 20", {7, 5}, {32, 30}, true, 20, -1, -1, {6, 6, 20, 19}},
        {"scaled to the whole button", {7, 5}, {32, 30}, true, 0, -1, -1, {0, 0, 32, 30}},
        {"unscaled, centred by truncating division", {8, 8}, {33, 21}, false, 0, -1, 3, {12, 3, 8, 8}},
    };
    const QColor tint(200, 40, 10);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QImage solid(r.icon, QImage::Format_ARGB32);
        solid.fill(Qt::white);
        const QString path = dir.filePath(QString("solid%1x%2.png").arg(r.icon.width()).arg(r.icon.height()));
        ASSERT_TRUE(solid.save(path));

        zo::button_dark b;
        b.paint_base = false;
        b.setFixedSize(r.button);
        b.scale_icon = r.scale;
        b.icon_width = r.icon_width;
        b.set_icon(path, r.x, r.y, zo::pixel_argb(0xffffffffu), zo::pixel_argb(tint.rgba()));
        const QImage shot = b.grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                EXPECT_EQ(QColor(shot.pixel(x, y)) == tint, r.box.contains(x, y)) << x << "," << y;
    }
}

TEST(button_dark, paint_function_on_another_button_logs_and_draws_nothing)
{
    zo::button_dark::img_highlighter h;
    QPushButton plain;
    QImage canvas(10, 10, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    zo_test::message_capture messages;
    {
        QPainter p(&canvas);
        EXPECT_NO_THROW(h.get_custom_paint_ex(-1, -1)(p, &plain));
    }
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages()[0].startsWith("Critical: assert \"bd\" failed at")) << messages.messages()[0].toStdString();
}

TEST(button_dark, momentary_button_is_checked_while_the_left_button_is_held)
{
    zo::button_dark b;
    b.setCheckable(true);
    b.momentary_check = true;
    b.resize(40, 20);
    QSignalSpy toggled(&b, &QAbstractButton::toggled);
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    int releases = 0;
    b.on_release = [&](QMouseEvent*) { ++releases; };

    QTest::mousePress(&b, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(b.isChecked());
    EXPECT_EQ(b.pressed_modifiers(), int(Qt::ShiftModifier));
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_FALSE(b.isChecked());
    EXPECT_EQ(b.pressed_modifiers(), 0);
    EXPECT_EQ(toggled.count(), 2);

    QTest::mousePress(&b, Qt::RightButton);
    QTest::mouseRelease(&b, Qt::RightButton);
    EXPECT_TRUE(b.isChecked());
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_FALSE(b.isChecked());
    EXPECT_EQ(toggled.count(), 4);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(releases, 3);
}

} // namespace

namespace {

TEST(button_dark, click_on_the_checked_button_of_an_exclusive_group)
{
    for (bool may_uncheck : {false, true}) {
        SCOPED_TRACE(may_uncheck);
        QButtonGroup group;
        zo::button_dark a("a"), b("b");
        for (zo::button_dark* x : {&a, &b}) {
            x->setCheckable(true);
            x->resize(30, 20);
            x->uncheck_in_exclusive_group = may_uncheck;
            group.addButton(x);
        }
        int releases = 0;
        a.on_release = [&](QMouseEvent*) { ++releases; };
        a.setChecked(true);
        QTest::mouseClick(&a, Qt::LeftButton);
        EXPECT_EQ(a.isChecked(), !may_uncheck);
        EXPECT_TRUE(group.exclusive());
        EXPECT_EQ(releases, 1);
        QTest::mouseClick(&b, Qt::LeftButton);
        EXPECT_TRUE(b.isChecked());
        EXPECT_FALSE(a.isChecked());
    }
}

} // namespace
