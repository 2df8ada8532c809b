#pragma once

// zo::graphics_view_navigation: a small overview of another zo::graphics_view's scene, with a
// frame around the part the main view shows. A press or a drag in it centres the main view on
// that point (or goes to callback_click). It registers itself as the main view's navigation.
// Each side holds the other through a QPointer, so either may be destroyed first.

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

namespace zo {

class graphics_view;

class graphics_view_navigation : public QGraphicsView {
    Q_OBJECT
public:
    // A view on the main view's scene; with fixed_size its size is fixed at 240 x 150, else it
    // follows the scene's aspect within 240 x 150 at every paint.
    graphics_view_navigation(graphics_view* view, bool fixed_size);
    ~graphics_view_navigation() override;

    // The main view; null once it has been destroyed.
    QPointer<graphics_view> view;
    // As the main view's background_mode: 0 checkerboard, 1 white, 2 black, else none.
    unsigned char background_mode = 0;
    QImage background_image;
    // Painted unscaled at the origin before the scene; not owned.
    const QImage* overlay_image = nullptr;
    // Replaces the frame rectangle (navigation view coordinates) of the main view's visible part.
    std::function<QRectF()> callback_visible_rect;
    // Takes a press or drag (scene point) instead of centring the main view.
    std::function<void(QPointF)> callback_click;
    bool fixed_size;
    // The start of the style sheet; always ends with ';'.
    QString style_base = "border:none;";
    QColor background_color{0, 0, 0};

    // Stores the text trimmed, with ';' appended when missing, and applies the style.
    void set_style_base(const QString& style);
    // Stores the colour and applies the style.
    void set_background_color(const QColor& color);
    // Updates the size to the scene and fits the scene's items into the view (aspect ignored).
    void refit();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void apply_style();
    void follow_scene_size();
    void go_to(const QPoint& view_pos);
};

} // namespace zo
