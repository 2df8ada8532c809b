// How an image enters the window, and the strip of the folder's thumbnails.

#include "mainwindow.h"

#include "zo/views/widget_image_area.h"

#include <QtDebug>

bool MainWindow::load_image(const QString& path, bool interactive)
{
    (void)interactive;
    loaded_image_ = path;
    settings.setValue(QStringLiteral("loaded_image"), path);
    if (!image_area->load(path)) {
        qWarning().noquote() << QString("%1 could not load %2").arg(Q_FUNC_INFO, path);
        return false;
    }
    image_area->current_file = path;
    const zo::image_freeimage& loaded = image_area->image_original;
    crop_rect = QRect(0, 0, loaded.width(), loaded.height());
    last_angle = -1.0f;   // made afresh by the next update
    update_image();
    image_area->update();
    return true;
}

// Connected by the constructor; they do nothing yet.
void MainWindow::image_loaded() {}
void MainWindow::open_photos() {}
void MainWindow::update_thumbnails() {}
void MainWindow::select_next_image() {}
void MainWindow::select_previous_image() {}
void MainWindow::select_first_image() {}
void MainWindow::select_last_image() {}
