/*
 * Formats the requested size into a translated text and blocks in a critical message box until the
 * user closes it.
 */
#include "zo/frame/out_of_memory_box.h"

#include <QApplication>
#include <QMessageBox>

namespace zo {

void show_out_of_memory_box(QSize size)
{
    // The cast also yields null before any application object exists, so such an early call
    // returns silently.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox::critical(nullptr, QObject::tr("Out Of Memory while creating an image."),
                          QObject::tr("There seems to be not enough usable memory.\nYou can work with smaller images or use "
                                      "a 64-bit version of this program to avoid this problem. %1 %2")
                              .arg(size.width())
                              .arg(size.height()),
                          QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace zo
