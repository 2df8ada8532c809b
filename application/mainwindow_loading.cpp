// How an image enters the window, and the strip of the folder's thumbnails.

#include "mainwindow.h"

void MainWindow::load_image(const QString& path)
{
    loaded_image_ = path;
    settings.setValue(QStringLiteral("loaded_image"), path);
}

// Connected by the constructor; they do nothing yet.
void MainWindow::image_loaded() {}
void MainWindow::open_photos() {}
void MainWindow::update_thumbnails() {}
void MainWindow::select_next_image() {}
void MainWindow::select_previous_image() {}
void MainWindow::select_first_image() {}
void MainWindow::select_last_image() {}
