#pragma once

// The sidebar's tint control: a colour wheel with a dot whose angle picks the tint hue and whose
// distance from the centre picks the tint strength, and to its left an arc with an arrow for the
// overall saturation. The widget is 180 × 160; the wheel's centre is (100, 80), its radius 69.

#include <QImage>
#include <QRect>
#include <QWidget>

class tint_wheel : public QWidget {
    Q_OBJECT
public:
    explicit tint_wheel(QWidget* parent = nullptr);

    // Read by the develop kernel's snapshot; written by the mouse, by the owner's restore and by
    // the booster. Degrees, 0 at the top, 90 to the left, 180 at the bottom; 0 <= hue < 360.
    float hue = 0.0f;
    // Distance of the dot from the centre as a share of the radius: 0 (no tint) .. 1 (the rim).
    float factor = 0.0f;
    // Overall saturation 0..1; 0.5 is neutral.
    float saturation = 0.5f;

    // Sets the three values without a signal, as read from a settings file that may be edited
    // by hand: hue is brought into [0, 360), factor and saturation into [0, 1]; a value that is
    // not finite gives its default (0, 0, 0.5).
    void set_values(float hue_deg, float factor_share, float saturation_share);

    // The wheel's centre and radius for the current size.
    QPoint centre() const;
    float radius() const;

signals:
    void changed(float hue, float saturation, float factor);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // True when p lies in rect and the image pixel there is more than half opaque.
    static bool hit(const QRect& rect, const QImage& image, QPoint p);
    void map_wheel(QPoint p);
    void map_saturation(QPoint p);

    // Inclusive rectangles the two images are drawn into.
    const QRect saturation_rect{QPoint(10, 20), QPoint(95, 138)};
    const QRect wheel_rect{QPoint(30, 10), QPoint(169, 149)};
    bool dragging_wheel = false;
    bool dragging_saturation = false;
    QImage wheel_image;
    QImage saturation_image;
};
