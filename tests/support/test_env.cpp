/*
 * Gives a test process, and the programs it starts, a throwaway home so that settings and runtime
 * files stay apart from the user's. One folder backs both prepare_process_environment and
 * private_home, while child_environment builds on whatever home it is given. The first must run
 * before the QApplication, which reads the platform choice as it starts.
 */
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace zo_test {

namespace {

// A static local, so the folder is made on the first call and deleted with its contents at process
// exit.
QTemporaryDir* home_dir()
{
    static QTemporaryDir dir(QDir::tempPath() + "/zo_test_home_XXXXXX");
    return &dir;
}

// home/runtime, owner-only as Qt wants XDG_RUNTIME_DIR; its path.
QString make_runtime_dir(const QString& home)
{
    const QString runtime = home + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return runtime;
}

} // namespace

void prepare_process_environment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray home = QFile::encodeName(home_dir()->path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(make_runtime_dir(home_dir()->path())));
}

void set_application_identity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Sarnel Zoze Dazaruvor"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

QString private_home()
{
    return home_dir()->path();
}

QProcessEnvironment child_environment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_RUNTIME_DIR", make_runtime_dir(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", "C.UTF-8");
    // LC_ALL and LANGUAGE outrank LANG, so C.UTF-8 would lose to them if they stayed.
    env.remove("LC_ALL");
    env.remove("LANGUAGE");
    env.remove("PUBLIC");
    return env;
}

} // namespace zo_test
