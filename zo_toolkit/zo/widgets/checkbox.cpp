/*
 * Composes the style sheet of a check box from spacing, colours and image paths, and paints an
 * image indicator for the flat variant. The constructor and set_style() both go through
 * style_sheet(), which picks one of four indicator variants, custom images taking precedence over
 * the colour. checkbox_flat keeps that sheet and draws over the result, in a box that image_box()
 * derives from the checked image alone.
 */
#include "zo/widgets/checkbox.h"

#include <QPainter>

#include <cmath>

namespace zo {

namespace {
// Part of every sheet built here because a tool tip takes on the style sheet of the widget it
// belongs to.
const char* const tool_tip_rule =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
} // namespace

checkbox::checkbox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    // The colour rgba(0,0,0,0) together with two empty paths selects the default indicator images.
    set_style(4, QColor(0, 0, 0, 0), QString(), QString(), QColor(198, 213, 210));
}

QString checkbox::style_sheet(int spacing, const QColor& indicator_color, const QString& checked_image,
                              const QString& unchecked_image, const QColor& text_color)
{
    const QString base =
        QString("QCheckBox{spacing:%1px;color:rgb(%2,%3,%4);background:transparent;}")
            .arg(spacing)
            .arg(text_color.red())
            .arg(text_color.green())
            .arg(text_color.blue())
        + tool_tip_rule;

    // Both states take up 16 px, 14 + 2 × 1 unchecked and 10 + 2 × 3 checked, so toggling does not
    // shift the text. The two-argument arg() fills both places in one pass, so a percent sign in
    // the first path is not taken for a marker.
    if (!checked_image.isEmpty() && !unchecked_image.isEmpty()) {
        return base
            + QString("QCheckBox::indicator:enabled:unchecked{image:url(%2);border:1px solid "
                      "rgb(99,99,99);width:14px;height:14px;}"
                      "QCheckBox::indicator:enabled:checked{image:url(%1);border:3px solid "
                      "rgb(255,255,255);width:10px;height:10px;}"
                      "QCheckBox::indicator:!enabled:unchecked{image:url(%2);border:1px solid "
                      "rgb(99,99,99);width:14px;height:14px;}"
                      "QCheckBox::indicator:!enabled:checked{image:url(%1);border:3px solid "
                      "rgb(255,255,255);width:10px;height:10px;}")
                  .arg(checked_image, unchecked_image);
    }
    // unchecked_image is empty from here on, and indicator_color has no effect in this branch.
    if (!checked_image.isEmpty()) {
        return base
            + QString("QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
                      "QCheckBox::indicator:enabled:checked{image:url(%1);border:3px solid "
                      "rgb(255,255,255);width:10px;height:10px;}"
                      "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
                      "QCheckBox::indicator:!enabled:checked{image:url(%1);border:3px solid "
                      "rgb(255,255,255);width:10px;height:10px;}")
                  .arg(checked_image);
    }
    // Only this exact value means no colour. A red with alpha 0 or a default-constructed QColor
    // compares unequal and goes on to the squares.
    if (indicator_color == QColor(0, 0, 0, 0)) {
        return base
            + "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
              "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
              "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
              "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}";
    }
    const QString rgba = QString("%1,%2,%3,%4")
                             .arg(indicator_color.red())
                             .arg(indicator_color.green())
                             .arg(indicator_color.blue())
                             .arg(indicator_color.alpha());
    // These rules name no enabled state, so a disabled box keeps the same square.
    return base
        + QString("QCheckBox::indicator:unchecked{background-color:rgba(%1);border:1px solid "
                  "rgb(99,99,99);width:14px;height:14px;}"
                  "QCheckBox::indicator:checked{background-color:rgba(%1);border:3px solid "
                  "rgb(255,255,255);width:10px;height:10px;}")
              .arg(rgba);
}

void checkbox::set_style(int spacing, const QColor& indicator_color, const QString& checked_image,
                         const QString& unchecked_image, const QColor& text_color)
{
    setStyleSheet(style_sheet(spacing, indicator_color, checked_image, unchecked_image, text_color));
}

checkbox_flat::checkbox_flat(const QString& text, QWidget* parent)
    : checkbox(text, parent)
{
}

// A 40 × 20 image in a widget 30 px high has aspect 2 and gets a box 28 × 14 at y = 15 - 7 = 8.
// Beyond a width of 9999 the height shrinks instead: aspect 1000 gives 9999 × 9. Truncation can
// bring a side to 0, as for a 1 × 20 image with 0.7 px of width; the box is then empty and
// paintEvent() draws nothing.
QRect checkbox_flat::image_box(int widget_height) const
{
    // A null or zero-height image has no aspect; converting its NaN or infinite width to int
    // would be undefined, so nothing is drawn then.
    if (image_checked.isNull() || image_checked.height() <= 0)
        return QRect();
    const double aspect = double(image_checked.width()) / double(image_checked.height());
    int w = static_cast<int>(14 * aspect);
    int h = 14;
    if (aspect > 9999.0 / 14.0) {
        w = 9999;
        h = static_cast<int>(9999 / aspect);
    }
    return QRect(0, widget_height / 2 - h / 2, w, h);
}

void checkbox_flat::paintEvent(QPaintEvent* e)
{
    // The base class must paint first, since its indicator and text would otherwise cover the
    // image.
    QCheckBox::paintEvent(e);
    const QRect box = image_box(height());
    if (box.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Disabled wins over the checked state. The image is stretched to the box, so one with another
    // aspect than image_checked is distorted. Assigning the image fields does not trigger a
    // repaint.
    const QImage& image = !isEnabled() ? image_disabled : !isChecked() ? image_unchecked : image_checked;
    painter.drawImage(box, image);
}

} // namespace zo
