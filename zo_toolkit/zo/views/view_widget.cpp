/*
 * Puts a graphics_view, its scene and one image item together and steers what they show through
 * the item's image pointer. set_image swaps that pointer; refresh derives the scene rectangle from
 * it, adjusts the views on the scene and reports the zoom through the view's hook. The item holds
 * bare pointers to the two images made here, which fixes the order of destruction.
 */
#include "zo/views/view_widget.h"

#include "zo/views/dark_styles.h"
#include "zo/views/graphics_view.h"
#include "zo/views/hook_guard_p.h"
#include "zo/views/scene_image.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

#include <iostream>

namespace zo {

namespace {

// The stretches go in first and add_button places widgets around them. One stretch keeps left
// buttons before it and right buttons after it; two keep centre buttons between them.
QHBoxLayout* button_group(int stretches)
{
    auto* group = new QHBoxLayout;
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(6);
    for (int i = 0; i < stretches; ++i)
        group->addStretch(1);
    return group;
}

} // namespace

view_widget::view_widget(QWidget* parent, bool has_buttons)
    : QWidget(parent)
    , image_behind(new QImage)
    , image(new QImage)
    , has_buttons(has_buttons)
    , layout_main(new QVBoxLayout)
{
    layout_main->setContentsMargins(0, 0, 0, 0);
    layout_main->setSpacing(0);
    setLayout(layout_main);

    item = new scene_image(image, image_behind);
    scene = new QGraphicsScene(this);
    // The item's bounds follow its image pointer: an index would keep stale bounds.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // The scene owns the item from here on; deleting the item, as the destructor does, also takes
    // it out of the scene.
    scene->addItem(item);

    view = new graphics_view(nullptr, true);
    view->setObjectName("view");
    view->setScene(scene);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setFrameStyle(0);
    qt::set_dark_scrollbars<QGraphicsView>(view);

    setStyleSheet(style_base);

    if (has_buttons) {
        auto* bar = new QWidget;
        bar->setObjectName("buttons");
        bar->setStyleSheet("#buttons{background-color:rgb(14,14,14);}");
        auto* bar_layout = new QHBoxLayout(bar);
        bar_layout->setContentsMargins(14, 6, 14, 6);
        bar_layout->setSpacing(0);
        layout_main->addWidget(bar, 0);
        buttons_left = button_group(1);
        buttons_center = button_group(2);
        buttons_right = button_group(1);
        bar_layout->addLayout(buttons_left);
        bar_layout->addLayout(buttons_center);
        bar_layout->addLayout(buttons_right);
    }

    set_background_gray(0);
    layout_main->addWidget(view, 1);
}

view_widget::~view_widget()
{
    // The item goes before the images it points at; the scene would delete it only later, as a
    // child of this widget.
    delete item;
    delete image;
    delete image_behind;
}

void view_widget::set_background_gray(float gray)
{
    // The cast drops the fraction, so 127.9 becomes 127. The single arg call below fills all three
    // %1 markers, giving rgb(127,127,127).
    const QString level = QString::number(static_cast<int>(gray));
    // Before its first polish a widget keeps the palette of the first sheet it was polished
    // with: a later sheet would leave the view's area in the old colour until shown.
    ensurePolished();
    setStyleSheet("#view{" + style_base + QString("background:rgb(%1,%1,%1);").arg(level) + "}");
}

void view_widget::set_zoom(float zoom)
{
    // An exact comparison of floats: zoom() narrows the transform's double, so a value read from
    // it and passed back unchanged stops here.
    if (zoom == this->zoom())
        return;
    const QTransform t = view->transform();
    view->set_transform_notify(QTransform(zoom, t.m12(), t.m13(), t.m21(), zoom, t.m23(), t.m31(), t.m32(), t.m33()),
                               false);
}

float view_widget::zoom() const
{
    return static_cast<float>(view->transform().m11());
}

void view_widget::add_button(QWidget* w, int position)
{
    if (!has_buttons) {
        std::cerr << "This view_widget has buttons disabled... you can't do this." << std::endl;
        return;
    }
    switch (position) {
    // Inserting at count() - 1 keeps the closing stretch last. With two buttons and one stretch
    // count() is 3, so the third button goes to index 2, right after the others.
    case 0: buttons_left->insertWidget(buttons_left->count() - 1, w); break;
    case 1: buttons_center->insertWidget(buttons_center->count() - 1, w); break;
    case 2: buttons_right->addWidget(w); break;
    default: break;
    }
}

void view_widget::refresh(bool fit)
{
    if (!item->image)
        return;
    const QRectF r(0, 0, item->image->width(), item->image->height());
    // Index 0 stands for this widget's own view, which the constructor attaches to the scene
    // before an owner can add another.
    const QList<QGraphicsView*> views = scene->views();
    if (!views.isEmpty()) {
        if (fit)
            views[0]->fitInView(r, Qt::KeepAspectRatio);
        views[0]->setSceneRect(r);
        views[0]->viewport()->update();
    }
    // A second view serves as the overview and is fitted even when fit is false, so it shows the
    // whole image whatever the main view's zoom.
    if (views.size() > 1) {
        views[1]->fitInView(r, Qt::KeepAspectRatio);
        views[1]->setSceneRect(r);
        views[1]->viewport()->update();
    }
    if (view->callback_zoom) {
        // Read after the fitting above, so that the hook receives the resulting zoom.
        const float m11 = zoom();
        run_hook(Q_FUNC_INFO, "callback_zoom", [&] { view->callback_zoom(m11); });
    }
}

void view_widget::set_image(QImage* image, bool refresh)
{
    // Must come before the refresh, which measures item->image. With a null image that refresh
    // returns at once and the scene rectangle stays as it was.
    item->image = image;
    item->update();
    if (refresh)
        this->refresh(true);
}

void view_widget::dragEnterEvent(QDragEnterEvent* e)
{
    e->acceptProposedAction();
}

void view_widget::dropEvent(QDropEvent* e)
{
    if (callback_drop)
        run_hook(Q_FUNC_INFO, "callback_drop", [&] { callback_drop(e); });
    else
        QWidget::dropEvent(e);
}

} // namespace zo
