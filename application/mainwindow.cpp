#include "mainwindow.h"

#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"

#include <QCloseEvent>
#include <QFileOpenEvent>
#include <QSettings>
#include <QtDebug>

MainWindow::MainWindow(QWidget* parent)
    : zo::main_window(parent)
{
    constructing = true;
    image_area = new zo::widget_image_area(this, true, false, true);
    image_area->setMinimumSize(320, 240);
    setCentralWidget(image_area);
    zo::view_widget* view_widget = image_area->view_widget;
    view_widget->set_background_gray(40.0f);
    view_widget->setAcceptDrops(true);
    zo::graphics_view* view = view_widget->view;
    view->setDragMode(QGraphicsView::NoDrag);
    view->setAcceptDrops(true);
    view->callback_paint_before = [this](QPainter& painter) { check_view_transform(painter); };
    // The view paints the developed visible part, which update_image makes, at its origin.
    view->overlay_image = &image_area->image_displayed;

    restoreGeometry(QSettings().value(QStringLiteral("window_geometry")).toByteArray());
    constructing = false;
    update_image();
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen)
        load_image(static_cast<QFileOpenEvent*>(e)->file());
    return zo::main_window::event(e);
}

void MainWindow::load_image(const QString& path)
{
    loaded_image_ = path;
    QSettings().setValue(QStringLiteral("loaded_image"), path);
    if (!image_area->load(path)) {
        qWarning().noquote() << QString("%1 could not load %2").arg(Q_FUNC_INFO, path);
        return;
    }
    image_area->current_file = path;
    const zo::image_freeimage& loaded = image_area->image_original;
    crop_rect = QRect(0, 0, loaded.width(), loaded.height());
    last_angle = -1.0f;   // made afresh by the next update
    update_image();
    image_area->update();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    QSettings().setValue(QStringLiteral("window_geometry"), saveGeometry());
    zo::main_window::closeEvent(e);
}
