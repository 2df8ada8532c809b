// The align and crop tools over the image view, and the automatic rotation.

#include "mainwindow.h"

// Connected by the constructor; they do nothing yet.
void MainWindow::crop_toggled() {}
void MainWindow::align_toggled() {}
void MainWindow::abort_align() {}
void MainWindow::angle_changed() {}
void MainWindow::auto_clicked() {}
void MainWindow::crop_tool_press(QMouseEvent*) {}
void MainWindow::align_tool_mouse(QMouseEvent*) {}
void MainWindow::paint_view_overlay(QPainter&) {}
