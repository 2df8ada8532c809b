/*
 * Turns the mouse, wheel, key and paint events of a graphics view into picked colours, pans,
 * zooms, clicks and hook calls. The mouse handlers share remembered positions: mouse_pos follows
 * the live cursor, the held positions are scene points mapped from it, and pan_anchor and
 * press_pos measure pans and clicks from the event's own position. The Space flag splits the move
 * and wheel handlers into a hook-only path and the ordinary one. Painting goes in layers:
 * background and overlay, the scene by the base class, then the hook and the loupe.
 */
#include "zo/views/graphics_view.h"

#include "zo/platform/key_state.h"
#include "zo/views/graphics_view_navigation.h"
#include "zo/views/hook_guard_p.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace zo {

namespace {

// Asks the platform for the modifiers held now, not those of the last event Qt delivered, so a
// Shift pressed while another window had the focus still counts.
bool shift_held()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

QPoint rounded(const QPointF& p)
{
    return p.toPoint();
}

// The mean of blue, green and red over an ARGB32 image, each truncated, alpha 255; opaque black
// for an empty image. The same sums as image_unified<image_crossbreed>::average_color(), taken
// here on the GUI thread: the loupe has 25 pixels, and waiting for a pool worker to wake up
// costs more than a frame on a busy machine.
pixel_argb mean_colour(const QImage& argb)
{
    std::uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const pixel_argb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            sum[0] += row[x].b;
            sum[1] += row[x].g;
            sum[2] += row[x].r;
        }
    }
    // The floor of 1 prevents a division by zero for an empty image, whose sums are all 0. The
    // integer division drops the fraction: 10, 10 and 11 give 31 / 3 = 10.
    const std::uint64_t n = std::max<std::uint64_t>(1, std::uint64_t(argb.width()) * std::uint64_t(argb.height()));
    pixel_argb mean(0xff000000u);
    mean.b = static_cast<std::uint8_t>(sum[0] / n);
    mean.g = static_cast<std::uint8_t>(sum[1] / n);
    mean.r = static_cast<std::uint8_t>(sum[2] / n);
    return mean;
}

} // namespace

graphics_view::graphics_view(QGraphicsScene* scene, bool wheel_zoom)
    : QGraphicsView(scene, nullptr)
    , wheel_zoom(wheel_zoom)
    , background_image(":/gui/graphics_view/background.png")
{
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_MouseTracking);
    // Mouse events reach a scroll area through its viewport, which has a tracking flag of its own;
    // without this, moves would arrive only while a button is down.
    viewport()->setMouseTracking(true);
}

graphics_view::~graphics_view() = default;

// Each call refreshes the flag, so the handlers call it again for every event instead of keeping a
// value. Where a live key state exists, anything written through the pointer lasts only until the
// next call.
bool* graphics_view::space_key_state()
{
    static bool space_down = false;
    if (key_state_available())
        space_down = is_key_down(vk_space);
    return &space_down;
}

void graphics_view::set_transform_notify(const QTransform& transform, bool combine)
{
    // The scale is read back from the view on both sides because with combine the result differs
    // from the argument. Only m11 is compared, so a pure translation emits nothing.
    const qreal before = this->transform().m11();
    setTransform(transform, combine);
    const qreal after = this->transform().m11();
    if (after != before)
        emit zoom_level_changed(after);
}

void graphics_view::pick_color(const QPoint& pos)
{
    // grab() renders the widget on the spot, so paintEvent and its hooks run inside this call, and
    // the colour is that of the finished picture, overlay included.
    const QImage pixel = grab(QRect(pos, QSize(1, 1))).toImage();
    // A position outside the widget, as in a drag that leaves it, yields no image; the last picked
    // colour then stays.
    if (pixel.isNull())
        return;
    picked_color = pixel_argb(pixel.pixel(0, 0) | 0xff000000u);
}

// Moves the oldest value first, since the reverse order would copy the new point into all three.
// The new point comes from mouse_pos, so it matters whether a caller has refreshed that
// beforehand.
void graphics_view::shift_held_positions()
{
    mouse_held_pos_older = mouse_held_pos_old;
    mouse_held_pos_old = mouse_held_pos;
    mouse_held_pos = rounded(mapToScene(mouse_pos));
}

void graphics_view::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = rounded(e->localPos());
    if (e->button() == Qt::LeftButton) {
        // From the position of the last move, which mouse tracking keeps next to the press.
        shift_held_positions();
        // A press at A without Shift makes all three A. Shift presses at B and then C, with no
        // drag between, leave C, B and A from newest to oldest.
        if (!shift_held())
            mouse_held_pos_old = mouse_held_pos_older = mouse_held_pos;
        for (const auto& [label, p] : {std::pair{"mouse_held_pos_older", mouse_held_pos_older},
                                       {"mouse_held_pos_old", mouse_held_pos_old},
                                       {"mouse_held_pos", mouse_held_pos},
                                       {"mouse_pos", mouse_pos}})
            std::cout << label << ": " << double(p.x()) << ":" << double(p.y()) << " ";
        std::cout << std::endl;
    }
    mouse_pos_older = QPoint(0, 0);
    mouse_pos = mouse_pos_old = mapFromGlobal(QCursor::pos());
    pick_color(pos);
    pan_anchor = pos;
    if (e->button() == Qt::RightButton && callback_right_button)
        run_hook(Q_FUNC_INFO, "callback_right_button", [&] { callback_right_button(true); });
    QGraphicsView::mousePressEvent(e);
    if (callback_mouse_press)
        run_hook(Q_FUNC_INFO, "callback_mouse_press", [&] { callback_mouse_press(e); });
    if (callback_mouse_any)
        run_hook(Q_FUNC_INFO, "callback_mouse_any", [&] { callback_mouse_any(); });
    // Set after the hooks have run, so a press hook that reads press_pos still sees the previous
    // press.
    press_pos = pos;
}

void graphics_view::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = rounded(e->localPos());
    pick_color(pos);
    if (e->button() == Qt::RightButton && callback_right_button)
        run_hook(Q_FUNC_INFO, "callback_right_button", [&] { callback_right_button(false); });
    QGraphicsView::mouseReleaseEvent(e);
    if (callback_mouse_release)
        run_hook(Q_FUNC_INFO, "callback_mouse_release", [&] { callback_mouse_release(e); });
    // The distance is |dx| + |dy|, for whichever button was released: an offset of (5, 4) gives 9
    // and is a click, (7, 3) gives 10 and is not.
    if (callback_click && (press_pos - pos).manhattanLength() <= 9)
        run_hook(Q_FUNC_INFO, "callback_click", [&] { callback_click(e); });
    if (callback_mouse_any)
        run_hook(Q_FUNC_INFO, "callback_mouse_any", [&] { callback_mouse_any(); });
}

void graphics_view::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = rounded(e->localPos());
    mouse_pos_older = mouse_pos_old;
    mouse_pos_old = mouse_pos;
    mouse_pos = mapFromGlobal(QCursor::pos());
    const bool shift = shift_held();
    // Unlike a press, a drag shifts after mouse_pos has been refreshed, so the newest held point
    // is the current one. With Shift down the held points stay as the press left them.
    if ((e->buttons() & Qt::LeftButton) && !shift)
        shift_held_positions();

    loupe_pixmap = grab(QRect(mouse_pos - QPoint(2, 2), QSize(5, 5)));
    if (show_loupe)
        viewport()->update();

    if (*space_key_state()) {
        // Whole scene pixels only; what the move did not make up stays between anchor and cursor.
        const QPoint d = pan_anchor - pos;
        // Dividing by the scale turns view pixels into scene pixels, and Shift makes ten of them
        // count as one step. At scale 2, an offset of 7 gives step 3 and moves the anchor by 6,
        // leaving 1 for the next move; with Shift, an offset of 45 gives step 2 and moves it by
        // 40, leaving 5.
        const float z = static_cast<float>(transform().m11());
        const float unit = shift ? 10.0f : 1.0f;
        const int step_x = static_cast<int>(d.x() / z / unit);
        const int step_y = static_cast<int>(d.y() / z / unit);
        pan_anchor -= QPoint(static_cast<int>(step_x * z * unit), static_cast<int>(step_y * z * unit));
        // The hook is also called with steps of 0, when the cursor has not yet covered a whole
        // step.
        if (callback_pan)
            run_hook(Q_FUNC_INFO, "callback_pan", [&] { callback_pan(step_x, step_y); });
        viewport()->update();
        return;
    }

    pick_color(pos);
    bool call_base = true;
    if (callback_mouse_move)
        run_hook(Q_FUNC_INFO, "callback_mouse_move", [&] { callback_mouse_move(e, call_base); });
    if (callback_mouse_any)
        run_hook(Q_FUNC_INFO, "callback_mouse_any", [&] { callback_mouse_any(); });
    if (call_base)
        QGraphicsView::mouseMoveEvent(e);
    // The anchor follows every ordinary move, so a pan begun by pressing Space starts at the
    // cursor instead of jumping from an old position.
    pan_anchor = pos;
}

void graphics_view::wheelEvent(QWheelEvent* e)
{
    // Every wheel stays here: an ignored one would scroll the parents.
    e->accept();
    // A delta of 120 gives 1.2 and -120 gives 0.8. Large deltas fall back to those one-notch
    // factors: -600 would give 0 and collapse the view, so it becomes 0.8.
    float factor = static_cast<float>(e->angleDelta().y() / 600.0 + 1.0);
    if (factor > 10.0f)
        factor = 1.2f;
    if (factor < 0.1f)
        factor = 0.8f;

    if (*space_key_state()) {
        if (callback_wheel_space)
            run_hook(Q_FUNC_INFO, "callback_wheel_space", [&] { callback_wheel_space(factor); });
        return;
    }
    if (!wheel_zoom)
        return;

    // Keep the scene point under the cursor where it is. The centre is taken from the whole
    // widget, scroll bars included; 5 px per visible bar make up for them.
    const QPoint p = rounded(e->position());
    // Must be taken before scale(), while the cursor position still maps to the old scene point.
    const QPointF s = mapToScene(p);
    scale(factor, factor);
    const QPoint q = mapFromScene(s);
    const int a = verticalScrollBar()->isVisible() ? 5 : 0;
    const int b = horizontalScrollBar()->isVisible() ? 5 : 0;
    // The offset q - p is how far scaling moved the point, and shifting the centre by it brings
    // the point back. In a view 800 wide without scroll bars, factor 1.2 moves x = 100 to 40;
    // centring on 400 + 40 - 100 = 340 shifts the picture by 60, and the point is at 100 again.
    centerOn(mapToScene(QPoint(width() / 2 + q.x() - p.x() - a, height() / 2 + q.y() - p.y() - b)));
    // Runs before the hook, so callback_zoom is given the limited scale. scale() itself does not
    // pass through set_transform_notify; only a correction made here does.
    clamp_zoom();
    if (callback_zoom) {
        const float m11 = static_cast<float>(transform().m11());
        run_hook(Q_FUNC_INFO, "callback_zoom", [&] { callback_zoom(m11); });
    }
}

void graphics_view::clamp_zoom()
{
    // Only m11 is tested, but both axes get the limit, while the other elements are kept. The
    // comparison is in float, so a scale already set to 0.01 or 10 is not corrected again.
    const QTransform t = transform();
    const float m = static_cast<float>(t.m11());
    auto with_scale = [&t](qreal s) {
        return QTransform(s, t.m12(), t.m13(), t.m21(), s, t.m23(), t.m31(), t.m32(), t.m33());
    };
    // The negative case has to come first, as the next test would catch it too and turn it into
    // 0.01.
    if (m < 0.0f)
        set_transform_notify(QTransform(), false);
    else if (m < 0.01f)
        set_transform_notify(with_scale(0.01), false);
    else if (m > 10.0f)
        set_transform_notify(with_scale(10.0), false);
}

void graphics_view::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        *space_key_state() = true;
    if (callback_key_press)
        run_hook(Q_FUNC_INFO, "callback_key_press", [&] { callback_key_press(e); });
    QGraphicsView::keyPressEvent(e);
}

void graphics_view::keyReleaseEvent(QKeyEvent* e)
{
    // On some platforms a held key repeats as pairs of release and press; skipping the repeats
    // keeps the flag set until the real release.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        *space_key_state() = false;
    if (callback_key_release)
        run_hook(Q_FUNC_INFO, "callback_key_release", [&] { callback_key_release(e); });
    QGraphicsView::keyReleaseEvent(e);
}

void graphics_view::focusOutEvent(QFocusEvent* e)
{
    // The event lives only as long as its delivery, so receivers need a direct connection and must
    // not keep the pointer.
    emit focus_out(e);
}

void graphics_view::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    // Leaving brings no further move, so this repaint is what removes the loupe: paintEvent leaves
    // it out once the cursor is outside.
    viewport()->update();
}

void paint_view_background(QGraphicsView& target, QPainter& painter, unsigned char mode, const QImage& texture,
                           const QRectF& scene_rect, const QImage* overlay)
{
    QBrush brush;
    switch (mode) {
    case 0: brush = QBrush(texture); break;
    case 1: brush = QBrush(Qt::white); break;
    case 2: brush = QBrush(Qt::black); break;
    default: break;
    }
    if (brush.style() != Qt::NoBrush) {
        // The rectangle is mapped to viewport pixels and the painter has no transform, so the
        // texture keeps its size at every zoom.
        const QRect r = target.mapFromScene(scene_rect).boundingRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        // The bounding rectangle of integer points includes both ends: corners at 0 and 100 give
        // width 101, and one less is the area's real 100. An empty area shrinks to 0 and paints
        // nothing.
        painter.drawRect(QRect(r.x(), r.y(), r.width() - 1, r.height() - 1));
    }
    if (overlay)
        painter.drawImage(QPoint(0, 0), *overlay);
}

void graphics_view::paintEvent(QPaintEvent* e)
{
    if (!scene())
        return;
    {
        // The block ends this painter before the base class opens its own, because a widget takes
        // only one active painter at a time.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        if (callback_paint_before)
            run_hook(Q_FUNC_INFO, "callback_paint_before", [&] { callback_paint_before(painter); });
        // Stays empty if the hook throws, in which case no background is filled for this paint.
        QRectF area;
        if (callback_image_rect)
            run_hook(Q_FUNC_INFO, "callback_image_rect", [&] { area = callback_image_rect(); });
        else
            area = scene()->itemsBoundingRect();
        paint_view_background(*this, painter, background_mode, background_image, area, overlay_image);
    }
    QGraphicsView::paintEvent(e);
    {
        QPainter painter(viewport());
        if (callback_paint_after)
            run_hook(Q_FUNC_INFO, "callback_paint_after", [&] { callback_paint_after(painter); });
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        if (show_loupe && cursor.x() >= 0 && cursor.x() <= width() && cursor.y() >= 0 && cursor.y() <= height())
            paint_loupe(painter);
    }
    // Keeps the overview's frame in step, since panning or zooming repaints this view.
    if (navigation)
        navigation->viewport()->update();
}

void graphics_view::paint_loupe(QPainter& painter)
{
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // The box is 74 wide, so it spans 10 to 83 right of the cursor or 90 to 17 left of it. Either
    // way it stays clear of the 5 x 5 pixels that are grabbed as its source.
    const int lx = cursor.x() + 10 < width() - 99 ? cursor.x() + 10 : cursor.x() - 90;
    const int ly = cursor.y() + 10 < height() - 99 ? cursor.y() + 10 : cursor.y() - 90;

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRect(lx, ly, 74, 74), 10, 10);

    // The grabbed pixels remain in use when there is no hook or when it throws.
    QPixmap pixels = loupe_pixmap;
    if (callback_loupe_source)
        run_hook(Q_FUNC_INFO, "callback_loupe_source", [&] { pixels = callback_loupe_source(); });
    // mean_colour reads the rows as pixel_argb, so the conversion to 32-bit ARGB is required.
    const pixel_argb mean = mean_colour(pixels.toImage().convertToFormat(QImage::Format_ARGB32));
    loupe_color = QColor(mean.r, mean.g, mean.b, mean.a);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(loupe_color, 5));
    painter.drawRoundedRect(QRect(lx + 5, ly + 5, 64, 64), 5, 5);
    painter.drawPixmap(QRect(lx + 10, ly + 10, 55, 55), pixels);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    // Each source pixel is 55 / 5 = 11 wide and the first starts at 10, so its last column is 20,
    // the next one's 31, and so on to 64.
    for (int k : {20, 31, 42, 53, 64}) {
        painter.drawLine(lx + k, ly + 10, lx + k, ly + 64);
        painter.drawLine(lx + 10, ly + k, lx + 64, ly + k);
    }
}

void graphics_view::dragEnterEvent(QDragEnterEvent* e)
{
    if (callback_drop)
        e->acceptProposedAction();
    else
        QGraphicsView::dragEnterEvent(e);
}

void graphics_view::dropEvent(QDropEvent* e)
{
    if (callback_drop)
        run_hook(Q_FUNC_INFO, "callback_drop", [&] { callback_drop(e); });
    else
        QGraphicsView::dropEvent(e);
}

} // namespace zo
