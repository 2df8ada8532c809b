#pragma once

// Dark check boxes. The indicator comes from the style sheet (four images, two custom images or
// a coloured square); checkbox_flat paints an image of its own instead.

#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QString>

namespace zo {

class checkbox : public QCheckBox {
    Q_OBJECT
public:
    // Spacing 4, no indicator colour, the default indicator images, text rgb(198,213,210).
    explicit checkbox(const QString& text = QString(), QWidget* parent = nullptr);

    // Replaces the style sheet. With both images: those as indicators (unchecked 14 px with a thin
    // frame, checked 10 px with a 3 px white frame). With only checked_image: that one for the
    // checked states, the default images for the unchecked ones. With no image: the default images
    // when indicator_color is rgba(0,0,0,0), else squares filled with indicator_color. An
    // unchecked_image without a checked_image is not used.
    void set_style(int spacing, const QColor& indicator_color, const QString& checked_image,
                   const QString& unchecked_image, const QColor& text_color);

    static QString style_sheet(int spacing, const QColor& indicator_color, const QString& checked_image,
                               const QString& unchecked_image, const QColor& text_color);
};

// Draws one of three images as its indicator, 14 px high at the left edge, vertically centred,
// keeping the aspect of image_checked (every state uses that box).
class checkbox_flat : public checkbox {
    Q_OBJECT
public:
    explicit checkbox_flat(const QString& text = QString(), QWidget* parent = nullptr);

    QImage image_checked;
    QImage image_unchecked;
    QImage image_disabled;

    // The box the image is drawn into for a widget of the given height; empty without a checked
    // image.
    QRect image_box(int widget_height) const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace zo
