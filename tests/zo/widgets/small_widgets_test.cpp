/*
 * Checks the small input and label widgets on three levels: the exact style sheet text, the
 * reaction to events sent straight to a widget, and the pixels of a grabbed image. The sheets are
 * compared character by character, so a changed blank in a widget's sheet needs the same change
 * here. Helpers build the wheel and mouse events and carry a wheel event up the parent chain,
 * which Qt does not do for events sent by a program.
 */
#include "zo/widgets/checkbox.h"
#include "zo/widgets/combobox.h"
#include "zo/widgets/label.h"
#include "zo/widgets/lineedit.h"
#include "zo/widgets/spinbox.h"
#include "zo/widgets/validator_numbers_percent.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared ending of the check box and line edit sheets. The double spin box has the same rule with
// other blanks, so it cannot use this string.
const QString tool_tip =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";

// The validator corrects the text in place and accepts every row, even the empty one. In " 12,5 %"
// the blanks and the comma go, which leaves "125%"; several points are kept, a minus is dropped,
// and a percent sign survives only at the end.
TEST(validator_numbers_percent, keeps_digits_points_and_a_trailing_percent)
{
    struct row {
        const char* in;
        const char* want;
    };
    const row rows[] = {{" 12,5 %", "125%"}, {"a1.2.3b", "1.2.3"}, {"-7", "7"}, {"%", "%"}, {"", ""}, {"5% ", "5%"},
                        {"%5", "5"}};
    validator_numbers_percent v(nullptr);
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        QString text = r.in;
        int pos = 3;
        EXPECT_EQ(v.validate(text, pos), QValidator::Acceptable);
        EXPECT_EQ(text, r.want);
        // The cursor position is left alone even when the text becomes shorter than it, as with
        // "5% ", which ends up with two characters.
        EXPECT_EQ(pos, 3);
    }
}

// The branch depends on the images given: both images, the checked image alone, or the colour when
// there is no checked image. The box keeps 16 px in each state that has a border: 14 + 2 * 1
// unchecked and 10 + 2 * 3 checked.
TEST(checkbox, set_style_branches)
{
    const QString base_default =
        "QCheckBox{spacing:4px;color:rgb(198,213,210);background:transparent;}" + tool_tip;
    zo::checkbox box("x");
    EXPECT_EQ(box.styleSheet(),
              base_default
                  + "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
                    "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
                    "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
                    "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}");

    const QString base = "QCheckBox{spacing:7px;color:rgb(1,2,3);background:transparent;}" + tool_tip;
    // Both images are given, so the colour does not appear in the sheet. The disabled states reuse
    // the same two images.
    box.set_style(7, QColor(0, 0, 0, 0), ":/c.png", ":/u.png", QColor(1, 2, 3));
    EXPECT_EQ(box.styleSheet(),
              base
                  + "QCheckBox::indicator:enabled:unchecked{image:url(:/u.png);border:1px solid "
                    "rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:enabled:checked{image:url(:/c.png);"
                    "border:3px solid rgb(255,255,255);width:10px;height:10px;}QCheckBox::indicator:!enabled:unchecked{"
                    "image:url(:/u.png);border:1px solid rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:!"
                    "enabled:checked{image:url(:/c.png);border:3px solid rgb(255,255,255);width:10px;height:10px;}");

    // With only a checked image, the unchecked states fall back to the built-in pictures, which
    // need no border or size. The colour is still unused.
    box.set_style(7, QColor(10, 20, 30, 40), ":/c.png", "", QColor(1, 2, 3));
    EXPECT_EQ(box.styleSheet(),
              base
                  + "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}QCheckBox::"
                    "indicator:enabled:checked{image:url(:/c.png);border:3px solid "
                    "rgb(255,255,255);width:10px;height:10px;}QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/"
                    "checkbox/disabled_unchecked.png);}QCheckBox::indicator:!enabled:checked{image:url(:/c.png);"
                    "border:3px solid rgb(255,255,255);width:10px;height:10px;}");

    // An unchecked image alone is not used: the colour decides.
    box.set_style(7, QColor(10, 20, 30, 40), "", ":/u.png", QColor(1, 2, 3));
    // The colour branch makes no difference between enabled and disabled, and it keeps the alpha
    // value of 40.
    EXPECT_EQ(box.styleSheet(),
              base
                  + "QCheckBox::indicator:unchecked{background-color:rgba(10,20,30,40);border:1px solid "
                    "rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:checked{background-color:rgba(10,20,"
                    "30,40);border:3px solid rgb(255,255,255);width:10px;height:10px;}");
}

TEST(lineedit, sheet_names_the_class_with_four_blanks_per_declaration)
{
    zo::lineedit edit("text");
    EXPECT_EQ(edit.border_color, QColor(99, 99, 99));
    EXPECT_EQ(edit.default_border_color, QColor(99, 99, 99));
    EXPECT_FALSE(edit.testAttribute(Qt::WA_MacShowFocusRect));
    // Qt style sheets write the "::" of a namespace as "--", so this selector matches zo::lineedit
    // by its meta-object name. The runs of four blanks are part of the compared text.
    EXPECT_EQ(edit.styleSheet(),
              "zo--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid "
              "rgb(99,99,99);    selection-background-color:rgb(198,213,210);    selection-color: "
              "#000;}zo--lineedit:disabled{    border: 1px solid rgb(75,75,75);    background: rgb(47,47,47);    "
              "color: rgb(100,100,100);}"
                  + tool_tip);
    // The border is written as rgb, so the alpha of 7 is dropped.
    EXPECT_TRUE(zo::lineedit::sheet(QColor(200, 10, 5, 7)).contains("border: 1px solid rgb(200,10,5);"));
}

// Qt 5.15 hands a wheel event on to the parents only when it comes from the system. This walks
// the parents the same way: ignore, deliver, stop at the first widget that accepts.
QWidget* deliver_wheel(QWidget* target)
{
    // An angle delta of 120 is one notch of an ordinary mouse wheel.
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    for (QWidget* w = target; w; w = w->parentWidget()) {
        // A new event starts out accepted. Clearing the flag before each delivery means that only
        // a widget that accepts it explicitly ends the walk.
        e.ignore();
        QApplication::sendEvent(w, &e);
        if (e.isAccepted())
            return w;
    }
    return nullptr;
}

// Takes every wheel event, which gives the walk a known end above the boxes under test.
struct wheel_sink : QWidget {
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

TEST(wheel, spin_and_combo_boxes_leave_the_wheel_to_their_parent)
{
    // The panel is declared first and owns the three boxes, so they are deleted with it.
    wheel_sink panel;
    auto* spin = new zo::spinbox_double(&panel);
    spin->setRange(0, 100);
    // The start values lie inside their ranges, 5 in 0 to 100 and index 1 of 0 to 2, so a step in
    // either direction would be visible.
    spin->setValue(5);
    auto* plain_spin = new zo::spinbox(&panel);
    plain_spin->setValue(5);
    auto* combo = new zo::combobox(&panel);
    combo->addItems({"a", "b", "c"});
    combo->setCurrentIndex(1);

    EXPECT_EQ(deliver_wheel(spin), &panel);
    EXPECT_EQ(deliver_wheel(plain_spin), &panel);
    EXPECT_EQ(deliver_wheel(combo), &panel);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(plain_spin->value(), 5);
    EXPECT_EQ(combo->currentIndex(), 1);

    // Without the flag the box takes the wheel itself.
    spin->ignore_wheel = false;
    combo->ignore_wheel = false;
    EXPECT_EQ(deliver_wheel(spin), spin);
    EXPECT_EQ(deliver_wheel(combo), combo);
    // Only a change is required; the direction of the step is left open.
    EXPECT_NE(spin->value(), 5);
    EXPECT_NE(combo->currentIndex(), 1);
}

// The button is passed both as the one that caused the event and as the one held. accepted may be
// null when the caller has no use for the answer.
void send_mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {},
                bool* accepted = nullptr)
{
    QMouseEvent e(type, QPointF(2, 2), QPointF(2, 2), QPointF(2, 2), button, button, modifiers);
    QApplication::sendEvent(w, &e);
    if (accepted)
        *accepted = e.isAccepted();
}

// The click is emitted on the press, not on the release. Each press stores its modifiers, whatever
// the button, and the release resets them to 0.
TEST(clickable_label, left_press_clicks_right_press_does_not_and_hover_underlines)
{
    zo::clickable_label link("link");
    EXPECT_TRUE(link.hasMouseTracking());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    int clicks = 0;
    QObject::connect(&link, &zo::clickable_label::clicked, [&] { ++clicks; });

    bool accepted = false;
    send_mouse(&link, QEvent::MouseButtonPress, Qt::RightButton, Qt::ShiftModifier, &accepted);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(accepted) << "the press must not reach QLabel, which would ignore it";
    EXPECT_EQ(link.pressed_modifiers, int(Qt::ShiftModifier));
    send_mouse(&link, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(link.pressed_modifiers, 0);
    send_mouse(&link, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&link, &enter);
    EXPECT_EQ(link.styleSheet(), zo::clickable_label::sheet("underline"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.styleSheet(), zo::clickable_label::sheet("none"));

    // A label built without text does not underline on hover, so the same enter event leaves it
    // with the "none" sheet.
    zo::clickable_label area;
    EXPECT_FALSE(area.underline_on_hover);
    QApplication::sendEvent(&area, &enter);
    EXPECT_EQ(area.styleSheet(), zo::clickable_label::sheet("none"));
}

// Unlike the clickable label, the combo box emits clicked on release.
TEST(combobox, release_emits_clicked_and_line_edit_selects_all_after_focus)
{
    zo::combobox combo;
    int clicks = 0;
    QObject::connect(&combo, &zo::combobox::clicked, [&] { ++clicks; });
    send_mouse(&combo, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    zo::combobox_lineedit edit;
    edit.setText("12.5");
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&edit, &focus);
    EXPECT_EQ(edit.selectedText(), "") << "selection waits for the event loop";
    // Runs the selection that the focus event only queued; before this call nothing is selected.
    QApplication::processEvents();
    EXPECT_EQ(edit.selectedText(), "12.5");
}

// Counts pixels that differ from the colour, ignoring those inside except. The default rectangle
// is empty and contains no point, so then the whole image is counted.
int count_pixels_not(const QImage& image, QRgb colour, const QRect& except = QRect())
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!except.contains(x, y) && image.pixel(x, y) != colour)
                ++n;
    return n;
}

// The two combo boxes differ in their frames and text colour: the flat one uses border:none and
// sets its own grey text, while the framed one has 1 px borders, also left of the drop-down, and
// names no text colour for the closed box.
TEST(dark_look, combo_and_spin_box_sheets)
{
    const zo::combobox framed;
    const zo::combobox_flat flat;
    const zo::spinbox_double spin;
    // Both combo box sheets end alike.
    const std::string list_rules =
        "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}"
        "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
        "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
        "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); "
        "min-height: 20px;}"
        "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; "
        "subcontrol-origin: margin;}"
        "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; "
        "subcontrol-origin: margin;}";
    struct row {
        const char* name;
        QString sheet;
        std::string want;
    };
    const row rows[] = {
        {"framed combo box", framed.styleSheet(),
         "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
         "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px "
         "solid rgb(99,99,99);selection-color:#000;}"
         "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
         "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);border: 1px solid "
         "rgb(99,99,99);selection-color:#000;color:rgb(198,213,210);}"
         "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
         "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;"
         "border-left:1px solid rgb(99,99,99);}"
         + list_rules},
        {"flat combo box", flat.styleSheet(),
         "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
         "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);border:none;"
         "selection-color:#000;color:rgb(160,160,160);}"
         "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
         "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);border:none;"
         "selection-color:#000;color:rgb(198,213,210);}"
         "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
         "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}"
         + list_rules},
        {"double spin box", spin.styleSheet(),
         "QDoubleSpinBox { background:rgb(38,38,38); color:rgb(198,213,210); border: 1px solid rgb(99,99,99); "
         "selection-background-color:rgb(198,213,210); selection-color: #000; }"
         "QDoubleSpinBox:disabled { border: 1px solid rgb(75,75,75); background: rgb(47,47,47); color: "
         "rgb(100,100,100); }"
         "QToolTip{ border:1px solid rgb(99,99,99); background-image:none; background-color:rgb(47,47,47); }"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.sheet.toStdString(), r.want);
    }
}

// The sampled points use widget coordinates, which match image pixels only at a device pixel ratio
// of 1. The points for the fill avoid text and arrow; the line edit is empty so that its centre
// shows nothing but the fill.
TEST(dark_look, combo_and_line_edit_paint_their_dark_fill_and_frame)
{
    zo::combobox combo;
    combo.addItem("Deutsch");
    combo.resize(160, 24);
    const QImage c = combo.grab().toImage();
    EXPECT_EQ(QColor(c.pixel(110, 20)), QColor(36, 36, 36));
    EXPECT_EQ(QColor(c.pixel(0, 12)), QColor(99, 99, 99));

    zo::lineedit edit("");
    edit.resize(160, 24);
    const QImage e = edit.grab().toImage();
    EXPECT_EQ(QColor(e.pixel(80, 12)), QColor(38, 38, 38));
    EXPECT_EQ(QColor(e.pixel(0, 12)), QColor(99, 99, 99));
    EXPECT_EQ(QColor(e.pixel(159, 12)), QColor(99, 99, 99));
}

TEST(label, a_hook_paints_alone)
{
    zo::label text_label("WWWWWWWW");
    QFont font = text_label.font();
    font.setPixelSize(30);
    text_label.setFont(font);
    text_label.resize(200, 40);
    const QImage plain = text_label.grab().toImage();
    // The bottom right corner serves as the background colour for both counts.
    const QRgb background = plain.pixel(199, 39);
    // This has to hold first: if the text were invisible anyway, the count of 0 at the end would
    // prove nothing.
    ASSERT_GT(count_pixels_not(plain, background), 0) << "without a hook QLabel draws the text";

    text_label.on_paint = [](QPainter& p) { p.fillRect(QRect(2, 2, 6, 6), Qt::red); };
    const QImage hooked = text_label.grab().toImage();
    EXPECT_EQ(QColor(hooked.pixel(4, 4)), QColor(Qt::red));
    // Nothing outside the hook's 6 by 6 square differs from the background, so QLabel did not draw
    // its text as well.
    EXPECT_EQ(count_pixels_not(hooked, background, QRect(2, 2, 6, 6)), 0);
}

TEST(checkbox_flat, draws_the_state_image_in_a_14px_box_at_the_left_centred)
{
    EXPECT_EQ(zo::checkbox_flat().image_box(30), QRect()) << "no checked image, nothing drawn";
    zo::checkbox_flat wide;
    // At 14 px height this image would be 1430 / 2 * 14 = 10010 px wide. The limit of 9999 takes
    // over and the height becomes 9999 * 2 / 1430 = 13.98, cut to 13. Only the size is used here,
    // so the pixels stay unset.
    wide.image_checked = QImage(1430, 2, QImage::Format_ARGB32);
    EXPECT_EQ(wide.image_box(30), QRect(0, 9, 9999, 13)) << "aspect above 9999 / 14";

    auto solid = [](QColor c) {
        QImage i(28, 14, QImage::Format_ARGB32);
        i.fill(c);
        return i;
    };
    zo::checkbox_flat box;
    box.image_checked = solid(Qt::red);
    box.image_unchecked = solid(Qt::green);
    box.image_disabled = solid(Qt::blue);
    box.resize(100, 31);
    // The y value fits halves that are cut separately: 31 / 2 - 14 / 2 = 15 - 7 = 8. In the wide
    // case it is 15 - 6 = 9, where halving the difference of 17 once would give 8.
    EXPECT_EQ(box.image_box(31), QRect(0, 8, 28, 14));

    struct row {
        const char* name;
        bool checked;
        bool enabled;
        QColor want;
    };
    // The disabled row is also checked, which shows that the disabled image wins over the state.
    for (const row& r : {row{"checked", true, true, Qt::red}, row{"unchecked", false, true, Qt::green},
                         row{"disabled", true, false, Qt::blue}}) {
        SCOPED_TRACE(r.name);
        box.setChecked(r.checked);
        box.setEnabled(r.enabled);
        const QImage shot = box.grab().toImage();
        // The image covers x 0 to 27 and y 8 to 21, so these are its four corners and a point near
        // the middle. The next list lies one pixel beyond the right, upper and lower edges; the
        // left edge is the widget's own.
        for (const QPoint p : {QPoint(0, 8), QPoint(27, 8), QPoint(0, 21), QPoint(27, 21), QPoint(14, 15)})
            EXPECT_EQ(QColor(shot.pixel(p)), r.want) << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(28, 15), QPoint(14, 7), QPoint(14, 22)})
            EXPECT_NE(QColor(shot.pixel(p)), r.want) << p.x() << "," << p.y();
    }
}

} // namespace
