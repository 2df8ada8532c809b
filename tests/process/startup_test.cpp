#include "support/process_runner.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using zo_test::child_environment;
using zo_test::run_process;

const char* const time_re = "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d";

QString driver_value(const QByteArray& out, const QString& key)
{
    const auto m = QRegularExpression("^DRIVER " + QRegularExpression::escape(key) + "=(.*)$",
                                      QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<none>");
}

TEST(startup, closing_the_window_ends_with_code_0_and_stores_the_geometry)
{
    QTemporaryDir home;
    auto env = child_environment(home.path());
    env.insert("ZO_DRIVER", "close");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(driver_value(r.out, "window"), "shown");
    EXPECT_EQ(driver_value(r.out, "tooltip_delay"), "2000");
    EXPECT_EQ(driver_value(r.out, "fatal_title"), "Fatal error"); // no "lang": English system

    const QString ini = home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf";
    EXPECT_EQ(driver_value(r.out, "settings_file"), ini);
    QSettings stored(ini, QSettings::IniFormat);
    EXPECT_FALSE(stored.value("window_geometry").toByteArray().isEmpty());
}

TEST(startup, a_remote_style_quit_leaves_the_window_open_and_stores_no_geometry)
{
    QTemporaryDir home;
    auto env = child_environment(home.path());
    env.insert("ZO_DRIVER", "quit");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    QSettings stored(home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf", QSettings::IniFormat);
    EXPECT_FALSE(stored.contains("window_geometry"));
}

TEST(startup, german_translations_are_embedded)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/.config/Orvanta");
    {
        QSettings s(home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf", QSettings::IniFormat);
        s.setValue("lang", "de");
    }
    auto env = child_environment(home.path());
    env.insert("ZO_DRIVER", "quit");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(driver_value(r.out, "fatal_title"), "Nicht behebbarer Fehler");
}

TEST(startup, device_wide_ini_file_takes_all_settings)
{
    QTemporaryDir home, pub;
    const QString ini = pub.path() + "/Orvanta/Sarnel Zoze Dazaruvor.ini";
    QDir().mkpath(pub.path() + "/Orvanta");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto env = child_environment(home.path());
    env.insert("PUBLIC", pub.path());
    env.insert("ZO_DRIVER", "close");
    const auto r = run_process(ZO_QMAIN_DRIVER, {"/some/where/negative.tif"}, env);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);

    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(QRegularExpression(QString("^Info: ") + time_re + " Using device global configuration from '" +
                                   QRegularExpression::escape(ini) + "'$",
                                   QRegularExpression::MultilineOption)
                    .match(out)
                    .hasMatch())
        << out.toStdString();
    EXPECT_EQ(driver_value(r.out, "settings_file"), ini);
    // The file named on the command line reached the window through a FileOpen event.
    EXPECT_EQ(driver_value(r.out, "loaded"), "/some/where/negative.tif");

    QSettings stored(ini, QSettings::IniFormat);
    EXPECT_FALSE(stored.value("window_geometry").toByteArray().isEmpty());
    EXPECT_EQ(stored.value("loaded_image").toString(), "/some/where/negative.tif");
    EXPECT_FALSE(QFile::exists(home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf"));
}

TEST(startup, public_without_ini_file_changes_nothing)
{
    QTemporaryDir home, pub;
    auto env = child_environment(home.path());
    env.insert("PUBLIC", pub.path());
    env.insert("ZO_DRIVER", "close");
    const auto r = run_process(ZO_QMAIN_DRIVER, {}, env);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.out.contains("Using device global configuration")) << r.out.toStdString();
    EXPECT_EQ(driver_value(r.out, "settings_file"), home.path() + "/.config/Orvanta/Sarnel Zoze Dazaruvor.conf");
    EXPECT_TRUE(QDir(pub.path()).isEmpty());
}

TEST(startup, the_program_binary_starts_and_keeps_running)
{
    // The real binary: it starts, shows its window and keeps running until told to stop.
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(child_environment(home.path()));
    p.start(ZO_APP_BINARY, QStringList());
    ASSERT_TRUE(p.waitForStarted(10000));
    EXPECT_FALSE(p.waitForFinished(1500)) << p.readAllStandardError().toStdString();
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(10000));
}

TEST(console, fatal_message_on_the_main_thread_shows_the_box_then_ends)
{
    QTemporaryDir home;
    const auto r = run_process(ZO_CONSOLE_PROBE, {"fatal-main"}, child_environment(home.path()));
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.status == QProcess::NormalExit && r.exit_code == 0, true);
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(QRegularExpression(QString("^Fatal: ") + time_re + " main gave up$",
                                   QRegularExpression::MultilineOption)
                    .match(err)
                    .hasMatch())
        << err.toStdString();
    EXPECT_TRUE(r.out.contains("BOX title=Fatal error text=Probe App encountered a fatal error and must be "
                               "terminated:\nmain gave up"))
        << r.out.toStdString();
}

TEST(console, fatal_message_on_a_worker_thread_gets_no_box)
{
    QTemporaryDir home;
    const auto r = run_process(ZO_CONSOLE_PROBE, {"fatal-worker"}, child_environment(home.path()));
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.status == QProcess::NormalExit && r.exit_code == 0);
    EXPECT_TRUE(r.err.contains("Fatal: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(" worker gave up\n"));
    EXPECT_FALSE(r.out.contains("BOX"));
}

TEST(console, a_message_during_static_destruction_is_still_printed)
{
    QTemporaryDir home;
    const auto r = run_process(ZO_CONSOLE_PROBE, {"static-exit"}, child_environment(home.path()));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    // Qt's own pattern store may already be gone by then, so the time is optional.
    EXPECT_TRUE(QRegularExpression(QString("^Info: ") + time_re + " first message\nWarning: (" + time_re +
                                   " )?late message at exit\n$")
                    .match(QString::fromUtf8(r.out))
                    .hasMatch())
        << r.out.toStdString();
}

} // namespace
