// The settings window behind the gear button.

#include "mainwindow.h"

#include "dialog_settings.h"

#include "zo/frame/language.h"

#include <QGuiApplication>
#include <QScreen>

void MainWindow::show_settings()
{
    const QString previous = zo::language_from_settings(QStringLiteral("lang"));
    dialog_settings dialog(this);

    // Centred on the window, unless that would put part of it off the screen: then where Qt
    // places it.
    QRect placed(QPoint(0, 0), dialog.size());
    const QRect window = geometry();
    placed.moveTopLeft(QPoint(window.x() + window.width() / 2 - placed.width() / 2,
                              window.y() + window.height() / 2 - placed.height() / 2));
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->geometry().contains(placed))
        dialog.move(placed.topLeft());

    dialog.exec();
    zo::ask_restart_on_language_change(this, previous);
}
