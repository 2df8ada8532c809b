#pragma once

// zo::graphics_view: the zoomable image view. The wheel zooms about the point under the cursor
// (m11 kept in 0.01..10), holding Space pans in whole scene pixels through callback_pan, every
// press, release and move picks the colour under the cursor, an optional loupe magnifies the 5 x 5
// view pixels around the cursor, and a background (checkerboard, white or black) is painted
// under the image only.
//
// The owner steers it through the public fields: every callback_ member is an optional hook,
// skipped while empty. Hooks run on the GUI thread inside the event handlers; one that throws is
// logged at critical level and the event goes on. Coordinates named "view" are those of the
// viewport (the frame is 0 in every use), "scene" those of the image in pixels.

#include "zo/image/pixel_argb.h"

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRectF>

#include <functional>

class QFocusEvent;

namespace zo {

class graphics_view_navigation;

class graphics_view : public QGraphicsView {
    Q_OBJECT
public:
    // No parent; focus by wheel and click; mouse tracking on, so moves arrive without a button.
    graphics_view(QGraphicsScene* scene, bool wheel_zoom);
    ~graphics_view() override;

    // The colour of the view pixel under the cursor at the last press, release or ordinary move;
    // alpha always 255.
    pixel_argb picked_color{0xff000000u};
    // The wheel zooms; without it the wheel does nothing unless Space is held.
    bool wheel_zoom;
    // Paint the loupe beside the cursor; the view then repaints on every move.
    bool show_loupe = false;

    // Cursor in view coordinates at the last press or move, and the two before.
    QPoint mouse_pos;
    QPoint mouse_pos_old;
    QPoint mouse_pos_older;
    // Scene position (rounded) of the last left press or left drag, and the two before. A press
    // without Shift sets all three to the new position; with Shift the previous press stays in
    // mouse_held_pos_old.
    QPoint mouse_held_pos;
    QPoint mouse_held_pos_old;
    QPoint mouse_held_pos_older;

    // Supplies the loupe's pixels instead of loupe_pixmap.
    std::function<QPixmap()> callback_loupe_source;
    // Takes drops; while set, every drag entering the view is accepted.
    std::function<void(QDropEvent*)> callback_drop;
    // The 5 x 5 view pixels around the cursor, grabbed at every move.
    QPixmap loupe_pixmap;
    // The mean colour of the loupe's pixels at its last paint; invalid before.
    QColor loupe_color;
    // The new scale (m11) after a wheel zoom and after a refresh of the view widget.
    std::function<void(float)> callback_zoom;
    // While Space is held: pan by whole scene pixels (positive: the cursor moved left or up).
    std::function<void(int dx, int dy)> callback_pan;
    // While Space is held: the wheel factor instead of a zoom.
    std::function<void(float factor)> callback_wheel_space;
    // Right button pressed (true) or released (false).
    std::function<void(bool pressed)> callback_right_button;
    // The scene rectangle the background fills, instead of the items' bounding rectangle.
    std::function<QRectF()> callback_image_rect;
    // After each press, release and ordinary move.
    std::function<void()> callback_mouse_any;
    // Event position (view, rounded) of the last press, for the click test.
    QPoint press_pos;
    // After the view's own press and release handling.
    std::function<void(QMouseEvent*)> callback_mouse_press;
    std::function<void(QMouseEvent*)> callback_mouse_release;
    // A release within 9 view pixels (|dx| + |dy|) of its press.
    std::function<void(QMouseEvent*)> callback_click;
    // An ordinary move (not a Space pan); clearing call_base keeps QGraphicsView from seeing it.
    std::function<void(QMouseEvent*, bool& call_base)> callback_mouse_move;
    // Before QGraphicsView's own key handling.
    std::function<void(QKeyEvent*)> callback_key_press;
    std::function<void(QKeyEvent*)> callback_key_release;
    // Paint on the viewport before the background and the scene, and after the scene (before the
    // loupe).
    std::function<void(QPainter&)> callback_paint_before;
    std::function<void(QPainter&)> callback_paint_after;
    // The overview attached to this view, repainted after each paint. Guarded: it clears itself
    // when the overview is destroyed first.
    QPointer<graphics_view_navigation> navigation;
    // 0 the checkerboard texture, 1 white, 2 black; any other value fills nothing.
    unsigned char background_mode = 0;
    // The checkerboard: 20 x 20 pixels of 10-pixel grey (128) and white squares.
    QImage background_image;
    // Painted unscaled at the viewport's origin before the scene; not owned.
    const QImage* overlay_image = nullptr;
    // View position from which the next Space pan step is measured; keeps the part of a move
    // that did not make a whole scene pixel.
    QPoint pan_anchor;

    // setTransform(transform, combine); emits zoom_level_changed(new m11) when m11 changed. The
    // only place the signal comes from.
    void set_transform_notify(const QTransform& transform, bool combine);

    // The process-wide Space flag. Where the platform offers a live key state it is refreshed
    // from it first; elsewhere the views' own key events set and clear it. GUI thread.
    static bool* space_key_state();

signals:
    void zoom_level_changed(double new_zoom);
    void focus_out(QFocusEvent* event);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Sets picked_color from the view pixel at pos.
    void pick_color(const QPoint& pos);
    // Keeps m11 in 0.01..10 (a negative scale resets the transform).
    void clamp_zoom();
    void paint_loupe(QPainter& painter);
    // Shifts the held positions and takes the scene point under mouse_pos as the newest.
    void shift_held_positions();
};

// Fills the view's image area with the background brush and draws the overlay: the first two
// paint steps, which the overview repeats for its own viewport.
void paint_view_background(QGraphicsView& target, QPainter& painter, unsigned char mode, const QImage& texture,
                           const QRectF& scene_rect, const QImage* overlay);

} // namespace zo
