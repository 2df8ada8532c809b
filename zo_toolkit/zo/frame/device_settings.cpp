/*
 * Decides at start-up where default-constructed QSettings read and write. The first function may
 * switch the default format and both scopes to a device folder. The second works out from the
 * resulting format which files would be opened, and diverts both scopes if one of them is
 * unsuitable. They share only the static state of QSettings, so the order matters: run the other
 * way round, the check would look at the wrong files.
 */
#include "zo/frame/device_settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zo {

void use_device_settings()
{
    const QString folder = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PUBLIC"));
    if (folder.isEmpty())
        return;
    // Must match the name QSettings builds itself from the folder: "/pub" with organisation "Org"
    // and application "App" gives "/pub/Org/App.ini".
    const QString path = folder + "/" + QCoreApplication::organizationName() + "/"
                         + QCoreApplication::applicationName() + ".ini";
    if (!QFileInfo::exists(path))
        return;
    qInfo("Using device global configuration from '%s'", path.toUtf8().constData());
    // setPath takes the root folder, not the file. Both scopes get the same one, so the fallback
    // from user to system settings stays inside it.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

bool refuse_irregular_settings_files()
{
    const bool is_ini = QSettings::defaultFormat() == QSettings::IniFormat;
    const QString device_folder = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PUBLIC"));
    QStringList folders;
    // The variable alone is not enough: it may be set while the device file is absent, and then
    // the default format was not switched.
    if (is_ini && !device_folder.isEmpty()) {
        folders << device_folder;
    } else {
        folders << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                << QLibraryInfo::location(QLibraryInfo::SettingsPath);
    }
    const QString extension = is_ini ? QStringLiteral(".ini") : QStringLiteral(".conf");
    const QString organisation = QCoreApplication::organizationName();
    QStringList refused;
    for (const QString& folder : folders) {
        // QSettings falls back to the organisation-wide file for keys the application's file
        // lacks, so that one is opened too.
        for (const QString& name : {organisation + "/" + QCoreApplication::applicationName(), organisation}) {
            // QSettings takes "<file>.lock" beside the file before it writes, and reads what a
            // lock file that is already there holds: a FIFO there blocks that read for ever.
            const QString path = folder + "/" + name + extension;
            for (const QString& candidate : {path, path + QStringLiteral(".lock")}) {
                const QFileInfo file(candidate);
                // A missing file passes, since there is nothing there to block on.
                if (file.exists() && !file.isFile())
                    refused << file.absoluteFilePath();
            }
        }
    }
    if (refused.isEmpty())
        return false;
    // Kept until the process ends: every QSettings of this run reads and writes there.
    static QTemporaryDir empty_folder;
    qWarning().noquote() << QString("%1 refuses the settings file %2: it is not a regular file. The program starts "
                                    "with its default settings and keeps this run's changes in a temporary folder.")
                                .arg(Q_FUNC_INFO, refused.join(QStringLiteral(", ")));
    // The redirection is stored per format, so it has to name the one that default-constructed
    // objects use.
    const QSettings::Format format = QSettings::defaultFormat();
    QSettings::setPath(format, QSettings::UserScope, empty_folder.path());
    QSettings::setPath(format, QSettings::SystemScope, empty_folder.path());
    return true;
}

} // namespace zo
