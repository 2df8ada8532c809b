// The reports of the application log and saving them to the desktop.

#include "zo/frame/application_log.h"

#include "zo/widgets/message_box.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QStandardPaths>

namespace zo {

namespace {

// Shared by the reports below, so each section is ruled off by the same 80 dashes.
const QString separator_line = QString(80, QLatin1Char('-'));

// Names appear in the order of the table, joined by a bar: up, running and multicast together give
// "IsUp|IsRunning|CanMulticast". No flags give an empty string.
QString flag_names(QNetworkInterface::InterfaceFlags flags)
{
    // A flag without a row here is dropped from the report without a trace.
    static const std::pair<QNetworkInterface::InterfaceFlag, const char*> names[] = {
        {QNetworkInterface::IsUp, "IsUp"},
        {QNetworkInterface::IsRunning, "IsRunning"},
        {QNetworkInterface::CanBroadcast, "CanBroadcast"},
        {QNetworkInterface::IsLoopBack, "IsLoopBack"},
        {QNetworkInterface::IsPointToPoint, "IsPointToPoint"},
        {QNetworkInterface::CanMulticast, "CanMulticast"},
    };
    QStringList set;
    for (const auto& [flag, name] : names) {
        if (flags.testFlag(flag))
            set << QLatin1String(name);
    }
    return set.join(QLatin1Char('|'));
}

} // namespace

// Queries the interfaces afresh on each call. Every line ends with a newline, which system_report
// relies on to start its separator on a line of its own; with no interfaces the result is empty.
QString application_log::network_report() const
{
    QString report;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        report += QStringLiteral("Interface: ") + iface.name() + QStringLiteral(" (") + iface.humanReadableName()
                  + QStringLiteral(") HW: ") + iface.hardwareAddress() + QLatin1Char('\n');
        report += QLatin1Char('\t') + flag_names(iface.flags()) + QLatin1Char('\n');
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            report += QStringLiteral("\tAddress: ") + entry.ip().toString() + QLatin1Char('/')
                      + QString::number(entry.prefixLength()) + QLatin1Char('\n');
    }
    return report;
}

// Puts the header first, then the network report between two separators, then the tab texts.
QString application_log::system_report()
{
    const QString app_name = QCoreApplication::applicationName();
    QString report;
    report += QStringLiteral("Application: ") + app_name + QStringLiteral(" (")
              + QCoreApplication::applicationVersion() + QStringLiteral(")\n");
    report += QStringLiteral("Installed at: ") + QCoreApplication::applicationDirPath() + QLatin1Char('\n');
    report += QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::TextDate) + QLatin1Char('\n');
    report += separator_line + QLatin1Char('\n');
    report += network_report();
    report += separator_line + QStringLiteral("\n\n");
    // The program's own tab leads and needs no heading, as the header already names the
    // application. The loop then skips that key, or its text would appear twice.
    report += tab_for(app_name).text;
    for (auto it = tab_map_.cbegin(); it != tab_map_.cend(); ++it) { // QMap: ascending names
        if (it.key() == app_name)
            continue;
        report += QStringLiteral("\n\n") + separator_line + QStringLiteral("\nApplication: ") + it.key()
                  + QLatin1Char('\n') + it.value().text;
    }
    return report;
}

// Returns the full path of the saved file, or an empty string after a warning box has told the
// user of the failure.
QString application_log::save_log()
{
    // The name carries whole seconds: "Demo" at 1700000000 gives "Demo Log 1700000000.log". A
    // second save within the same second therefore has the same target.
    const QString name = QCoreApplication::applicationName() + QStringLiteral(" Log ")
                         + QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".log");
    // Converted once up front, because the check after the write compares bytes, not characters.
    const QByteArray bytes = system_report().toUtf8();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = folder + QLatin1Char('/') + name;

    // Hands back the empty result itself, so a failing branch can warn and return in one
    // statement.
    const auto cannot_save = [&] {
        message_box::warning(window, tr("Failed to save application logs"),
                             tr("Can't save the application logs to\n%1\n\nYou might not have write permission or "
                                "the disk might be full.")
                                 .arg(path),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return QString();
    };

    // The file is written beside its target and renamed only once all of it is on disk, so a
    // failure never leaves a partial log under the name, and never counts as saved.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return cannot_save();
    // Any return before commit destroys the object uncommitted, and QSaveFile then discards its
    // temporary file.
    const std::unique_ptr<QSaveFile> file = file_factory_(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Text))
        return cannot_save();

    const qint64 written = file->write(bytes);
    // Catches a short write as well as the -1 that write returns on an error.
    if (written != bytes.size()) {
        file->cancelWriting();
        // All three values go into one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        message_box::warning(window, tr("Failed to save application logs"),
                             tr("Failed to write the complete application logs to\n%1\n\nCould only write %2/%3 "
                                "bytes. The disk might be full.")
                                 .arg(path, QString::number(written), QString::number(bytes.size())),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return QString();
    }
    // Pushes out buffered bytes, so an error that write could not see yet shows up here.
    if (!file->flush()) {
        qDebug("Failed to flush logfile QFile instance.");
        file->cancelWriting();
        return cannot_save();
    }
    // The rename happens here, so the path may be returned only after this succeeds.
    if (!file->commit())
        return cannot_save();
    return path;
}

} // namespace zo
