// Runs the program's real start-up (qMain) with a hook that acts once the window is shown,
// chosen by the environment variable ZO_DRIVER, and reports facts on standard output.

#include "mainwindow.h"
#include "qmain.h"

#include "zo/frame/application_log.h"
#include "zo/frame/language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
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

void report(const std::string& key, const QString& value)
{
    report(key + "=" + QString(value).replace('\n', "\\n").toStdString());
}

// Answers the language prompt with ZO_ANSWER ("quit" or "continue") and reports what it showed.
void answer_prompt_when_shown()
{
    QTimer::singleShot(100, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            report("prompt=missing");
            return;
        }
        report("prompt_title", box->windowTitle());
        report("prompt_text", box->text());
        report("prompt_yes", box->button(QMessageBox::Yes)->text());
        report("prompt_no", box->button(QMessageBox::No)->text());
        box->button(qgetenv("ZO_ANSWER") == "quit" ? QMessageBox::No : QMessageBox::Yes)->click();
    });
}

// Shows the log window, checks what reached it, closes it (the program must go on), shows it
// again and closes the main window (the open log window must not keep the program running).
void exercise_log(MainWindow* window)
{
    zo::application_log* log = zo::application_log::instance();
    report("marker-before-show");
    log->open_log_window();
    QTimer::singleShot(300, [log, window] {
        const QString text = log->tabs_by_name().value(QCoreApplication::applicationName()).text;
        report("tab_has_marker", text.contains("DRIVER marker-before-show") ? "1" : "0");
        report("tab_has_device_line", text.contains("Using device global configuration") ? "1" : "0");
        log->window->close();
        QTimer::singleShot(300, [log, window] {
            report("alive_after_log_close=1");
            log->open_log_window();
            window->close();
        });
    });
}

void drive()
{
    {
        const QByteArray action = qgetenv("ZO_DRIVER");
        MainWindow* window = find_main_window();
        report(std::string("window=") + (window && window->isVisible() ? "shown" : "missing"));
        report("tooltip_delay=" + std::to_string(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay)));
        report("fatal_title=" + QObject::tr("Fatal error").toStdString());
        report("settings_file=" + QSettings().fileName().toStdString());
        report("lang", zo::language_from_settings("lang"));
        if (zo::application_log* log = zo::application_log::instance()) {
            report("log_title", log->window->windowTitle());
            report("log_buttons", log->save_button->text() + "|" + log->clear_button->text() + "|" +
                                      log->network_button->text());
        }
        if (action == "close" && window) {
            QTimer::singleShot(300, window, [window] {
                report("loaded=" + window->loaded_image().toStdString());
                window->close();
            });
        } else if (action == "quit") {
            QTimer::singleShot(300, [window] {
                if (window) {
                    report("renders_queued=" + std::to_string(window->thumbnail_pool.queued));
                    // Connected after the window's own handler, which stops the renders and waits
                    // for the running one: what they handed over since the quit. A drain by the
                    // window's task timer before the loop ends could only lower the figure.
                    window->run_gui_tasks();
                    const int before = window->gui_task_count;
                    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [window, before] {
                        report("renders_after_quit=" + std::to_string(window->gui_task_count - before));
                    });
                }
                QCoreApplication::quit();
            });
        } else if (action == "prompt" && window) {
            answer_prompt_when_shown();
            const bool quit = zo::ask_restart_on_language_change(window, QStringLiteral("en"));
            report(std::string("prompt_result=") + (quit ? "true" : "false"));
            if (!quit)
                QTimer::singleShot(100, window, [window] { window->close(); });
        } else if (action == "log" && window) {
            exercise_log(window);
        }
    }
}

// Drives the program once its window is shown. The window's constructor may already run the
// event loop (the ExifTool wait of a file named on the command line), so a plain zero-delay timer
// could fire inside the constructor, before the window exists or is shown.
void on_started()
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        MainWindow* window = find_main_window();
        if ((!window || !window->isVisible()) && poll->property("ticks").toInt() < 500) {
            poll->setProperty("ticks", poll->property("ticks").toInt() + 1);
            return;
        }
        poll->stop();
        poll->deleteLater();
        drive();
    });
    poll->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(on_started)

int main(int argc, char** argv)
{
    return qMain(argc, argv);
}
