// Logs through the program's message handler in one of a few ways chosen by argv[1]; the
// process tests read what reached the console and how the process ended.

#include "exiftool_warm_up.h"

#include "zo/core/message_handler.h"
#include "zo/exif/exiftool.h"
#include "zo/frame/application_log.h"
#include "zo/frame/fatal_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstring>
#include <iostream>

namespace {

// Built before the first message creates the console lock, so destroyed after it: its message
// arrives when the lock is already gone.
struct late_logger {
    bool armed = false;
    ~late_logger()
    {
        if (armed)
            qWarning("late message at exit");
    }
} late;

} // namespace

int main(int argc, char** argv)
{
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    zo::install_message_handler(true, false);
    zo::set_fatal_presenter(&zo::show_fatal_box);
    const char* mode = argc > 1 ? argv[1] : "";

    if (std::strcmp(mode, "static-exit") == 0) {
        late.armed = true;
        qInfo("first message");
        return 0;
    }

    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Probe App"));

    if (std::strcmp(mode, "fatal-worker") == 0) {
        QThread* worker = QThread::create([] { qFatal("worker gave up"); });
        worker->start();
        worker->wait();
        return 0;
    }
    if (std::strcmp(mode, "fatal-main") == 0) {
        // The box is modal; report what it shows and close it so the process can end.
        QTimer::singleShot(200, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::cout << "BOX title=" << box->windowTitle().toStdString()
                          << " text=" << box->text().toStdString() << std::endl;
                box->close();
            }
        });
        QTimer::singleShot(0, [] { qFatal("main gave up"); });
        return app.exec();
    }
    if (std::strcmp(mode, "log-lifecycle") == 0) {
        // Hooked streams still reach the console once; after the log is gone they reach it
        // directly; a later log of the same process hooks nothing.
        zo::application_log::create(&app);
        std::cout << "one" << std::endl;
        std::cerr << "err one" << std::endl;
        qInfo("through the handler");
        delete zo::application_log::instance();
        std::cout << "two" << std::endl;
        std::cerr << "err two" << std::endl;
        zo::application_log::create(&app);
        zo::application_log* later = zo::application_log::instance();
        later->open_log_window();
        std::cout << "three" << std::endl;
        later->flush_captured();
        const bool captured = later->tabs_by_name().value(QCoreApplication::applicationName()).text.contains("three");
        std::cout << "later log captured: " << (captured ? "yes" : "no") << std::endl;
        return 0;
    }
    if (std::strcmp(mode, "warm-up-quit") == 0) {
        // The program's start of ExifTool with its warm-up, and a quit at the first turn of the
        // loop. Whatever starts the bridge after the quit logs "Worker started" once more.
        warm_up_exiftool_writing();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        const int code = app.exec();
        QThreadPool::globalInstance()->waitForDone();
        std::cout << "after the loop" << std::endl;
        zo::exiftool::shutdown_if_running();
        return code;
    }
    return 2;
}
