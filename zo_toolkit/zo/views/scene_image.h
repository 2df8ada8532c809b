#pragma once

// zo::scene_image: the one item of the view widget's scene. It draws the QImage its pointer names
// (not owned), optionally over a second image stretched to the same size. The item's bounds
// follow the pointer and the image's size, which the owner may change at any time: the scene
// that holds it must not index its items (the view widget's scene uses no index).

#include <QGraphicsItem>

#include <functional>

class QImage;

namespace zo {

class scene_image : public QGraphicsItem {
public:
    scene_image(QImage* image, QImage* image_behind);
    ~scene_image() override;

    // Drawn first, stretched to the image's size; may be null.
    QImage* image_behind;
    // The image shown; null draws nothing.
    QImage* image;
    // The drawn size is trunc(size × scale) at (offset_x, offset_y), in scene pixels.
    float scale = 1.0f;
    int offset_x = 0;
    int offset_y = 0;
    // Before the item's own press handling.
    std::function<void(QGraphicsSceneMouseEvent*)> callback_mouse_press;

    // (0, 0, width, height) of the image, or (0, 0, 1, 1) without one.
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
};

} // namespace zo
