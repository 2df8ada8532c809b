// The settings window behind the gear button.

#include "mainwindow.h"

#include "dialog_settings.h"

#include "zo/frame/language.h"

void MainWindow::show_settings()
{
    const QString previous = zo::language_from_settings(QStringLiteral("lang"));
    dialog_settings dialog(this);

    centre_on_window(&dialog);

    dialog.exec();
    zo::ask_restart_on_language_change(this, previous);
}
