#pragma once

// Widgets and the window's engine members need an application object. It is made once,
// offscreen, and never destroyed: the benchmark's own main ends the process. The window's
// settings go to a temporary folder, never into the user's.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace zo_bench {

inline void ensure_application()
{
    static QApplication* const application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zo_bench";
        static char* argv[] = {name, nullptr};
        static QTemporaryDir settings_folder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_folder.path());
        return new QApplication(argc, argv);
    }();
    (void)application;
}

} // namespace zo_bench
