// Runs the program's real start-up (qMain) with a hook that acts once the window is shown,
// chosen by the environment variable ZO_DRIVER, and reports facts on standard output.

#include "mainwindow.h"
#include "qmain.h"

#include <QApplication>
#include <QSettings>
#include <QStyle>
#include <QTimer>

#include <iostream>

namespace {

MainWindow* find_main_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w))
            return m;
    return nullptr;
}

void report(const std::string& line)
{
    std::cout << "DRIVER " << line << std::endl;
}

void on_started()
{
    QTimer::singleShot(0, [] {
        const QByteArray action = qgetenv("ZO_DRIVER");
        MainWindow* window = find_main_window();
        report(std::string("window=") + (window && window->isVisible() ? "shown" : "missing"));
        report("tooltip_delay=" + std::to_string(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay)));
        report("fatal_title=" + QObject::tr("Fatal error").toStdString());
        report("settings_file=" + QSettings().fileName().toStdString());
        if (action == "close" && window) {
            QTimer::singleShot(300, window, [window] {
                report("loaded=" + window->loaded_image().toStdString());
                window->close();
            });
        } else if (action == "quit") {
            QTimer::singleShot(300, [] { QCoreApplication::quit(); });
        }
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(on_started)

int main(int argc, char** argv)
{
    return qMain(argc, argv);
}
