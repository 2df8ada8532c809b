// The main of every test binary: a QApplication on the offscreen platform, the program's own
// names, and a private settings folder so no test touches the user's real settings. A stay-open
// ExifTool keeps running after its input closes, so a bridge a test left running is stopped here.

#include "support/test_env.h"

#include "zo/exif/exiftool.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    zo_test::prepare_process_environment();
    QApplication app(argc, argv);
    zo_test::set_application_identity();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zo::exiftool::shutdown_if_running();
    return result;
}
