// The window's events, the display toggles and the task queue of the thumbnail worker.

#include "mainwindow.h"

#include "zo/photoshop/photoshop_waiting_overlay.h"
#include "zo/photoshop/psapi.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/qt_hybrid.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iostream>

MainWindow::~MainWindow()
{
    // A running thumbnail task ends by queuing a GUI task; the queue must outlive it.
    while (!thumbnail_pool.is_idle()) {
        timespec pause{0, 100000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen)
        load_image(static_cast<QFileOpenEvent*>(e)->file());
    return zo::main_window::event(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    return QObject::eventFilter(watched, e);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    settings.setValue(QStringLiteral("window_geometry"), saveGeometry());
    zo::main_window::closeEvent(e);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    zo::main_window::resizeEvent(e);
    update();
    const int w = e->size().width();
    const int h = e->size().height();
    if (waiting_overlay)
        waiting_overlay->setFixedSize(w, h);
    if (!sidebar_panel || !sidebar_scroll)
        return;

    // The sidebar box grows with the window but never below the controls' 631 pixels; below
    // that the sidebar scrolls.
    const int d = std::max(h - 207, 631);
    lfgui::qt_hybrid::child_geometry& box = sidebar_panel->children[static_cast<std::size_t>(sidebar_frame_index)];
    box.width = 0;
    box.width_factor = 1.0f;
    box.height = d;
    box.height_factor = 0.0f;
    std::cout << "sidebar->minimumHeight()" << ": " << sidebar_scroll->minimumHeight() << " " << "new_height"
              << ": " << d << " " << std::endl;
    sidebar_panel->setFixedHeight(d);
    sidebar_scroll->setVerticalScrollBarPolicy(h - 1 < 838 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e)
{
    e->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* e)
{
    e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent*)
{
    update();
}

void MainWindow::invert_toggled()
{
    update_image();
    update_image();
    settings.setValue(QStringLiteral("invert_colors"), button_invert->isChecked());
}

void MainWindow::hatching_toggled()
{
    update_image();
}

void MainWindow::eye_toggled()
{
    update_image();
}

void MainWindow::link_clicked(QUrl url)
{
    QDesktopServices::openUrl(url);
}

// Connected by the constructor; they do nothing yet.
void MainWindow::run_gui_tasks() {}
void MainWindow::show_about() {}
void MainWindow::show_changelog() {}
void MainWindow::view_mouse_move(QMouseEvent*) {}
void MainWindow::view_pan(int, int) {}
void MainWindow::view_clicked() {}
void MainWindow::view_drop(QDropEvent*) {}
