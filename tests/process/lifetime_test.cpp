// The end of the process while work is under way: the quit must neither wait for every queued
// thumbnail render nor let one run on while the process tears down, nor start ExifTool anew.

#include "support/process_runner.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

int driver_number(const QByteArray& out, const char* key)
{
    const auto m = QRegularExpression(QString("^DRIVER %1=(-?\\d+)$").arg(key), QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST(lifetime, a_quit_with_200_thumbnails_queued_ends_with_code_0)
{
    // One scan of 3000 x 2000, linked 200 times: each render decodes the whole file.
    QTemporaryDir folder;
    QImage scan(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(scan.scanLine(y));
        for (int x = 0; x < scan.width(); ++x)
            row[x] = qRgb(x * 255 / 3000, y * 255 / 2000, (x ^ y) & 255);
    }
    const QString first = folder.path() + "/scan000.jpg";
    ASSERT_TRUE(scan.save(first, "JPEG", 90));
    for (int i = 1; i < 200; ++i) {
        const QString name = folder.path() + QString("/scan%1.jpg").arg(i, 3, 10, QChar('0'));
        ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()), 0);
    }

    QTemporaryDir home;
    auto env = zo_test::child_environment(home.path());
    env.insert("ZO_DRIVER", "quit");
    const auto r = zo_test::run_process(ZO_QMAIN_DRIVER, {first}, env, 60000);
    ASSERT_TRUE(r.finished) << r.out.toStdString();
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.err.toStdString();
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_GT(driver_number(r.out, "renders_queued"), 100) << r.out.toStdString();
    // The render running at the quit may finish; the queued ones return without rendering.
    ASSERT_TRUE(r.out.contains("DRIVER renders_after_quit=")) << r.out.toStdString();
    EXPECT_LT(driver_number(r.out, "renders_after_quit"), 10) << r.out.toStdString();
}

// A quit at the first turn of the loop, while ExifTool is starting and the warm-up is about to
// write: the write ends before ExifTool is stopped or never begins, so nothing starts ExifTool
// again once the program quits (the bridge logs "Worker started" each time it starts). A few
// runs, since the warm-up may reach its write before the quit or after it.
TEST(lifetime, a_quit_at_the_start_leaves_exiftool_stopped)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QTemporaryDir home;
        const auto r = zo_test::run_process(ZO_CONSOLE_PROBE, {"warm-up-quit"}, zo_test::child_environment(home.path()));
        ASSERT_TRUE(r.finished) << r.out.toStdString();
        EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
        const QString out = QString::fromUtf8(r.out);
        ASSERT_TRUE(out.contains("after the loop")) << out.toStdString();
        EXPECT_EQ(out.count("Worker started: Ok"), 1) << out.toStdString();
    }
}

} // namespace
