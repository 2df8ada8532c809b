/*
 * Shows a second graphics view's scene in miniature and steers that view from it. Both views share
 * one scene; a press or drag is mapped to a scene point and passed on by go_to, while the main
 * view's paints request repaints here. Each paint first settles the widget's size, then draws the
 * background, the scene and the frame. Fitting the scene into the widget is a separate step, done
 * by refit().
 */
#include "zo/views/graphics_view_navigation.h"

#include "zo/views/graphics_view.h"
#include "zo/views/hook_guard_p.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zo {

// The view must not be null, as its scene is read at once; that scene is not followed if the view
// later gets another. A second overview replaces the first as the view's navigation.
graphics_view_navigation::graphics_view_navigation(graphics_view* view, bool fixed_size)
    : QGraphicsView(view->scene(), nullptr)
    , view(view)
    , background_image(":/gui/graphics_view/background.png")
    , fixed_size(fixed_size)
{
    view->navigation = this;
    if (fixed_size)
        setFixedSize(240, 150);
}

graphics_view_navigation::~graphics_view_navigation() = default;

void graphics_view_navigation::set_style_base(const QString& style)
{
    style_base = style.trimmed();
    if (!style_base.endsWith(';'))
        style_base += ';';
    apply_style();
}

void graphics_view_navigation::set_background_color(const QColor& color)
{
    background_color = color;
    apply_style();
}

void graphics_view_navigation::apply_style()
{
    auto channel = [](int v) { return std::clamp(v, 0, 255); };
    // The colour comes after the base text, so it wins over a background-color given there. The
    // default members would give "border:none;background-color: rgba(0, 0, 0, 255);".
    setStyleSheet(style_base
                  + QString("background-color: rgba(%1, %2, %3, %4);")
                        .arg(channel(background_color.red()))
                        .arg(channel(background_color.green()))
                        .arg(channel(background_color.blue()))
                        .arg(channel(background_color.alpha())));
}

// The largest size within 240 x 150 with the aspect of the scene's items.
void graphics_view_navigation::follow_scene_size()
{
    if (fixed_size || !scene())
        return;
    const QRectF items = scene()->itemsBoundingRect();
    const double w = items.width();
    const double h = items.height();
    // Without any width the division below would fail, so the full size is used.
    if (w <= 0) {
        setFixedSize(240, 150);
        return;
    }
    // d scales the width to 240 and e is the height that results. Items of 2400 x 3000 give d = 10
    // and e = 300, twice the limit, hence 120 x 150; 4800 x 2400 gives 240 x 120.
    const double d = w / 240;
    const double e = h / d;
    if (e > 150)
        setFixedSize(static_cast<int>(w / d / (e / 150)), static_cast<int>(e / (e / 150)));
    else
        setFixedSize(240, static_cast<int>(e));
}

// Painting is only possible inside a paint event: the size step of the paint runs here directly,
// the picture follows with the next paint.
void graphics_view_navigation::refit()
{
    follow_scene_size();
    viewport()->update();
    // Comes after the size step because it fits to the current viewport. paintEvent does not
    // repeat it, so a change in the items' extent needs another refit().
    if (scene())
        fitInView(scene()->itemsBoundingRect(), Qt::IgnoreAspectRatio);
}

void graphics_view_navigation::go_to(const QPoint& view_pos)
{
    const QPointF p = mapToScene(view_pos);
    if (callback_click)
        run_hook(Q_FUNC_INFO, "callback_click", [&] { callback_click(p); });
    else if (view)
        view->centerOn(p);
}

void graphics_view_navigation::mousePressEvent(QMouseEvent* e)
{
    QGraphicsView::mousePressEvent(e);
    go_to(e->pos());
}

void graphics_view_navigation::mouseMoveEvent(QMouseEvent* e)
{
    QGraphicsView::mouseMoveEvent(e);
    // Plain hovering must not move the main view, should mouse tracking be on.
    if (e->buttons() != Qt::NoButton)
        go_to(e->pos());
}

void graphics_view_navigation::paintEvent(QPaintEvent* e)
{
    if (!scene())
        return;
    follow_scene_size();
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        // Starts from the items' bounds, which remain if the main view's hook is absent or throws.
        // That hook therefore runs for paints of this widget too.
        QRectF area = scene()->itemsBoundingRect();
        if (view && view->callback_image_rect)
            run_hook(Q_FUNC_INFO, "callback_image_rect", [&] { area = view->callback_image_rect(); });
        paint_view_background(*this, painter, background_mode, background_image, area, overlay_image);
    }
    QGraphicsView::paintEvent(e);

    QRect r;
    if (view) {
        // The main view's visible part goes through scene coordinates into this widget's own; for
        // a view of 800 x 600 it is the rectangle from (2, 2) to (791, 581).
        const QPolygonF seen = view->mapToScene(QRect(QPoint(2, 2), QPoint(view->width() - 9, view->height() - 19)));
        r = mapFromScene(seen).boundingRect();
    }
    if (callback_visible_rect)
        run_hook(Q_FUNC_INFO, "callback_visible_rect", [&] { r = callback_visible_rect().toRect(); });
    // Null when the main view is gone and no hook supplied a rectangle; a hook can also return a
    // null one to hide the frame.
    if (r.isNull())
        return;
    QPainter painter(viewport());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 150), 2));
    painter.drawRect(r);
    // The white line lies just outside the dark one, so the frame shows on both light and dark
    // pictures.
    painter.setPen(QPen(QColor(255, 255, 255, 150), 2));
    painter.drawRect(r.adjusted(-2, -2, 2, 2));
}

} // namespace zo
