// The commands another program sends in remote mode.

#include "mainwindow.h"

// Registered on the command channel in remote mode; they do nothing yet.
void MainWindow::ipc_do_action(const QVariantMap&) {}
void MainWindow::ipc_set_path(const QVariantMap&) {}
void MainWindow::ipc_load_files(const QVariantMap&) {}
