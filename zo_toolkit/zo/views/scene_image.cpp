/*
 * Shows the owner's images as one scene item, reading the image pointers afresh on each paint and
 * bounds request. Swapping an image needs no new item, but what the pointers name must outlive its
 * use here.
 */
#include "zo/views/scene_image.h"

#include "zo/views/hook_guard_p.h"

#include <QImage>
#include <QPainter>

namespace zo {

scene_image::scene_image(QImage* image, QImage* image_behind)
    : image_behind(image_behind)
    , image(image)
{
}

scene_image::~scene_image() = default;

QRectF scene_image::boundingRect() const
{
    if (!image)
        return QRectF(0, 0, 1, 1);
    return QRectF(0, 0, image->width(), image->height());
}

void scene_image::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!image)
        return;
    if (image_behind)
        painter->drawImage(QRectF(0, 0, image->width(), image->height()), *image_behind);
    // The cast drops the fraction: width 101 at scale 0.5 draws 50 pixels wide.
    painter->drawImage(QRect(offset_x, offset_y, static_cast<int>(image->width() * scale),
                             static_cast<int>(image->height() * scale)),
                       *image, image->rect());
}

void scene_image::mousePressEvent(QGraphicsSceneMouseEvent* e)
{
    if (callback_mouse_press)
        run_hook(Q_FUNC_INFO, "callback_mouse_press", [&] { callback_mouse_press(e); });
    QGraphicsItem::mousePressEvent(e);
}

} // namespace zo
