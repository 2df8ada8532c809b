// zo::application is the QApplication of this binary, so this file has its own main.

#include "zo/frame/application.h"

#include "support/test_env.h"

#include <QFileOpenEvent>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

class probe_window : public QMainWindow {
public:
    QStringList opened;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::FileOpen)
            opened << static_cast<QFileOpenEvent*>(e)->file();
        return QMainWindow::event(e);
    }
};

zo::application<probe_window>* app = nullptr;

TEST(application, file_open_reaches_the_window_only_while_it_is_visible)
{
    {
        QFileOpenEvent e(QStringLiteral("/tmp/no_window.tif"));
        QApplication::sendEvent(app, &e); // no window yet: QApplication alone handles it
    }
    auto* window = new probe_window;
    app->main_window = window;
    {
        QFileOpenEvent e(QStringLiteral("/tmp/hidden.tif"));
        QApplication::sendEvent(app, &e);
    }
    EXPECT_TRUE(window->opened.isEmpty());

    window->show();
    {
        QFileOpenEvent e(QStringLiteral("/tmp/shown.tif"));
        QApplication::sendEvent(app, &e);
    }
    EXPECT_EQ(window->opened, QStringList{"/tmp/shown.tif"});

    window->hide();
    {
        QFileOpenEvent e(QStringLiteral("/tmp/hidden_again.tif"));
        QApplication::sendEvent(app, &e);
    }
    EXPECT_EQ(window->opened.size(), 1);

    delete window;
    EXPECT_TRUE(app->main_window.isNull());
    QFileOpenEvent e(QStringLiteral("/tmp/after.tif"));
    QApplication::sendEvent(app, &e); // must not touch the destroyed window
}

TEST(application, a_queued_call_to_the_application_runs_once_while_the_window_is_shown)
{
    // The call belongs to the application object: handed to the window as well, a lambda would
    // run twice and a member slot of the application would be called on the window.
    auto* window = new probe_window;
    app->main_window = window;
    window->show();
    int calls = 0;
    QMetaObject::invokeMethod(app, [&calls] { ++calls; }, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    EXPECT_EQ(calls, 1);
    delete window;
}

} // namespace

int main(int argc, char** argv)
{
    zo_test::prepare_process_environment();
    zo::application<probe_window> application(argc, argv);
    app = &application;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
