#pragma once

// zo::view_widget: the image view in one widget: a zo::graphics_view (object name "view") on a
// scene that holds one zo::scene_image, and optionally a dark bar of buttons above it with a
// left, a centre and a right group. The owner hands it a QImage by pointer (not owned), fits it
// into the view and reads or sets the zoom. The scene rectangle follows the image only at
// refresh(): an owner that swaps or resizes the image calls refresh (or set_image with refresh).

#include <QString>
#include <QWidget>

#include <functional>

class QGraphicsScene;
class QHBoxLayout;
class QImage;
class QVBoxLayout;

namespace zo {

class graphics_view;
class scene_image;

class view_widget : public QWidget {
    Q_OBJECT
public:
    // The view's area outside the image starts black.
    view_widget(QWidget* parent, bool has_buttons);
    ~view_widget() override;

    // Two empty images the widget owns; the item shows them until set_image points it elsewhere.
    QImage* image_behind;
    QImage* image;
    bool has_buttons;
    QVBoxLayout* layout_main;
    // The bar's groups; null without a bar.
    QHBoxLayout* buttons_left = nullptr;
    QHBoxLayout* buttons_center = nullptr;
    QHBoxLayout* buttons_right = nullptr;
    graphics_view* view;
    QGraphicsScene* scene;
    QString style_base = "border:none;";
    scene_image* item;
    // Takes drops on the widget (drags are always accepted).
    std::function<void(QDropEvent*)> callback_drop;

    // The view's colour outside the image: grey level trunc(gray), 0..255.
    void set_background_gray(float gray);
    // Sets the view's scale to zoom (m11 = m22, the other entries kept) and emits the view's
    // zoom_level_changed; a zoom equal to zoom() changes nothing.
    void set_zoom(float zoom);
    // The view's scale (m11).
    float zoom() const;
    // Adds w at the right end of a group: 0 left, 1 centre, 2 right; other positions add nothing.
    // Without a bar it adds nothing and says so on standard error.
    void add_button(QWidget* w, int position);
    // Scene rectangle = the image's rectangle, on the view and on an overview of the scene; with
    // fit the view shows the whole image (aspect kept). Then the view's callback_zoom. Nothing
    // without an image pointer.
    void refresh(bool fit);
    // Points the item at image (null allowed); with refresh a fitting refresh follows.
    void set_image(QImage* image, bool refresh);

signals:
    // Declared for owners that relay the view's zoom; the widget itself never emits it.
    void zoom_level_changed(float new_zoom);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

} // namespace zo
