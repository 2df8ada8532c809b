/*
 * Reports a fatal message in a blocking box and returns once it is dismissed; ending the program
 * is left to the caller.
 */
#include "zo/frame/fatal_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace zo {

void show_fatal_box(const QString& message)
{
    // The cast also gives null when no application object exists.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox::critical(nullptr, QObject::tr("Fatal error"),
                          QObject::tr("%1 encountered a fatal error and must be terminated:\n%2")
                              .arg(QGuiApplication::applicationDisplayName(), message),
                          QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace zo
