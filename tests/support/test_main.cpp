// The main of every test binary: a QApplication on the offscreen platform, the program's own
// names, and a private settings folder so no test touches the user's real settings.

#include "support/test_env.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    zo_test::prepare_process_environment();
    QApplication app(argc, argv);
    zo_test::set_application_identity();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
