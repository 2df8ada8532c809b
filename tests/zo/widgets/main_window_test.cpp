/*
 * Checks through Qt's meta-object data that the application's window derives from zo::main_window,
 * and that this class sits directly on QMainWindow and behaves like it.
 */
#include "zo/widgets/main_window.h"

#include "mainwindow.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(main_window, the_application_window_is_found_as_the_toolkit_base)
{
    MainWindow window;
    QObject* as_object = &window;
    // The cast walks the meta-object chain, so it works only while zo::main_window has a
    // meta-object of its own.
    EXPECT_EQ(qobject_cast<zo::main_window*>(as_object), &window);
    EXPECT_TRUE(window.inherits("zo::main_window"));
    EXPECT_STREQ(zo::main_window::staticMetaObject.className(), "zo::main_window");
    EXPECT_EQ(zo::main_window::staticMetaObject.superClass(), &QMainWindow::staticMetaObject);
    EXPECT_EQ(window.qt_metacast(nullptr), nullptr);
}

TEST(main_window, on_its_own_is_a_plain_main_window)
{
    zo::main_window w(nullptr, Qt::Tool);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
    // Both counts include inherited members, so equal counts mean that the class adds none.
    EXPECT_EQ(zo::main_window::staticMetaObject.methodCount(), QMainWindow::staticMetaObject.methodCount());
    EXPECT_EQ(zo::main_window::staticMetaObject.propertyCount(), QMainWindow::staticMetaObject.propertyCount());
    auto* central = new QWidget;
    w.setCentralWidget(central);
    EXPECT_EQ(w.centralWidget(), central);
}

} // namespace
