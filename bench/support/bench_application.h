#pragma once

// Widgets and the window's engine members need an application object. It is made once,
// offscreen, and never destroyed: the benchmark's own main ends the process.

#include <QApplication>

namespace zo_bench {

inline void ensure_application()
{
    static QApplication* const application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zo_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
}

} // namespace zo_bench
