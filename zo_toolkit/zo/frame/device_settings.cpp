#include "zo/frame/device_settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>

namespace zo {

void use_device_settings()
{
    const QString folder = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PUBLIC"));
    if (folder.isEmpty())
        return;
    const QString path = folder + "/" + QCoreApplication::organizationName() + "/"
                         + QCoreApplication::applicationName() + ".ini";
    if (!QFileInfo::exists(path))
        return;
    qInfo("Using device global configuration from '%s'", path.toUtf8().constData());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

} // namespace zo
