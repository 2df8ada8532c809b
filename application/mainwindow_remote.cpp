// The commands another program sends in remote mode. They run on the GUI thread from the
// channel's timers, one at a time. None of them shows a message box: a modal box would hold the
// channel until someone at the machine closes it, so every failure goes to the log.

#include "mainwindow.h"

#include "zo/image/image_crossbreed.h"
#include "zo/io/image_file_types.h"
#include "zo/ipc/ipc_v2_response.h"
#include "zo/views/widget_image_area.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QtDebug>

#include <exception>
#include <string>

namespace {

// While it lives, an image that cannot be allocated is only logged, not shown in a box.
class quiet_out_of_memory {
public:
    quiet_out_of_memory() : previous(zo::image_crossbreed::set_out_of_memory_presenter(nullptr)) {}
    ~quiet_out_of_memory() { zo::image_crossbreed::set_out_of_memory_presenter(previous); }
    quiet_out_of_memory(const quiet_out_of_memory&) = delete;
    quiet_out_of_memory& operator=(const quiet_out_of_memory&) = delete;

private:
    zo::image_crossbreed::out_of_memory_presenter previous;
};

// The lower-case suffixes the save dialog offers ("jpg", "png", ... "tagra").
const QStringList& export_suffixes()
{
    static const QStringList suffixes = [] {
        QStringList found;
        const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
        auto it = pattern.globalMatch(zo::image_save_filters(true));
        while (it.hasNext())
            found.append(it.next().captured(1).toLower());
        return found;
    }();
    return suffixes;
}

// Why path may not be written by a remote export, or empty when it may: it must be an absolute
// path with a suffix of the save dialog, in an existing folder, not a symbolic link, and not the
// image the window holds (source), which a remote typo would otherwise overwrite for good. Checked
// here so that a bad location fails before the develop; the save itself refuses a link, or
// anything else that is not a regular file, again when it opens the file and right before its
// rename, so a link put there meanwhile is never followed.
QString export_location_problem(const QString& path, const QString& source)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QStringLiteral("it is not an absolute path");
    const QFileInfo target(path);
    if (!export_suffixes().contains(target.suffix().toLower()))
        return QStringLiteral("its suffix is not one of %1").arg(export_suffixes().join(QStringLiteral(", ")));
    if (!QFileInfo(target.absolutePath()).isDir())
        return QStringLiteral("its folder does not exist");
    if (target.isSymLink())
        return QStringLiteral("it is a symbolic link");
    const QString held = source.isEmpty() ? QString() : QFileInfo(source).canonicalFilePath();
    if (!held.isEmpty() && target.canonicalFilePath() == held)
        return QStringLiteral("it is the loaded image itself");
    return QString();
}

} // namespace

void MainWindow::ipc_do_action(const QVariantMap& args)
{
    const QString key = QStringLiteral("Name");
    if (!args.contains(key)) {
        qWarning("%s: Invalid IPC message format. Does not contain \"Name\" key!", Q_FUNC_INFO);
        return;
    }
    const QString name = args.value(key).toString();
    const QByteArray name_text = name.toUtf8();
    if (name == QLatin1String("Export")) {
        qDebug("%s: '%s' called", Q_FUNC_INFO, name_text.constData());
        // Runs after the reply has left, while the channel holds further commands back; after
        // a job that user input started meanwhile.
        QTimer::singleShot(0, this, [this] { when_idle([this] { ipc_export(); }); });
    } else if (name == QLatin1String("Quit")) {
        qDebug("%s: '%s' called", Q_FUNC_INFO, name_text.constData());
        // Ends the loop without closing the window: no close handling, no stored geometry.
        QTimer::singleShot(100, this, [] { QCoreApplication::quit(); });
        QCoreApplication::processEvents();
    } else if (name == QLatin1String("MinimizeWindow")) {
        qDebug("%s: '%s' called", Q_FUNC_INFO, name_text.constData());
        setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
    } else if (name == QLatin1String("RestoreWindow")) {
        qDebug("%s: '%s' called", Q_FUNC_INFO, name_text.constData());
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    } else {
        qWarning("%s: Unknown action '%s' called", Q_FUNC_INFO, name_text.constData());
    }
}

void MainWindow::ipc_export()
{
    // Whatever happens here, the driving program hears that the export is over.
    try {
        if (export_location) {
            export_to_location(*export_location);
        } else {
            save_image();
        }
    } catch (const std::exception& e) {
        qWarning("%s: the export failed: %s", Q_FUNC_INFO, e.what());
    } catch (const std::string& text) {   // the toolkit's assertion throws its text
        qWarning("%s: the export failed: %s", Q_FUNC_INFO, text.c_str());
    } catch (...) {
        qWarning("%s: the export failed", Q_FUNC_INFO);
    }
    zo::ipc_v2_response* response =
        ipc_server.send_command(QStringLiteral("ActionDone"), {{QStringLiteral("Name"), QStringLiteral("Export")}});
    connect(response, &zo::ipc_v2_response::finished, response, &QObject::deleteLater);
}

bool MainWindow::export_to_location(const QString& path)
{
    if (remote_load_failed) {
        qWarning("%s: Not exporting to \"%s\": the last image \"LoadFiles\" named was not loaded, and the one "
                 "shown is another",
                 Q_FUNC_INFO, qUtf8Printable(path));
        return false;
    }
    // Checked again: the folder may have gone, or the location become the loaded image, since "SetPath".
    const QString problem = export_location_problem(path, loaded_image());
    if (!problem.isEmpty()) {
        qWarning("%s: Not exporting to \"%s\": %s", Q_FUNC_INFO, qUtf8Printable(path), qUtf8Printable(problem));
        return false;
    }
    const quiet_out_of_memory quiet;
    return save_developed_image(path);
}

void MainWindow::ipc_set_path(const QVariantMap& args)
{
    qDebug() << Q_FUNC_INFO << "called";
    const QString name_key = QStringLiteral("Name");
    const QString value_key = QStringLiteral("Value");
    if (!args.contains(name_key) || !args.contains(value_key)) {
        qWarning("Invalid IPC message format. Does not contain \"Name\" and \"Value\" keys!");
        return;
    }
    const QString name = args.value(name_key).toString();
    const QString value = args.value(value_key).toString();
    if (name == QLatin1String("ExportLocation")) {
        qDebug("IPC: Setting export location");
        const QString problem = export_location_problem(value, loaded_image());
        if (!problem.isEmpty()) {
            // The earlier location goes too: the next export must not land in a file the driver
            // meant to replace.
            export_location.reset();
            qWarning("%s: Not using \"%s\" as the export location: %s", Q_FUNC_INFO, qUtf8Printable(value),
                     qUtf8Printable(problem));
            return;
        }
        export_location = value;
    } else if (name == QLatin1String("OutputFolder")) {
        qDebug("IPC: Setting output folder");
        output_folder = value;
    } else {
        qWarning("Unknown path name for SetPath IPC Call: \"%s\"", qUtf8Printable(name));
    }
}

void MainWindow::ipc_load_files(const QVariantMap& args)
{
    const QString key = QStringLiteral("Files");
    if (!args.contains(key))
        return;
    const QVariant files = args.value(key);
    if (!files.canConvert<QStringList>()) {
        qWarning("%s: Can't load exterior images. Can't convert \"Files\" argument to QStringList. It's type name "
                 "is '%s'",
                 Q_FUNC_INFO, files.typeName() ? files.typeName() : "");
        return;
    }
    qInfo("%s: Loading exterior images", Q_FUNC_INFO);
    const QStringList paths = files.toStringList();
    if (paths.isEmpty())
        return;

    // Any image taken in later, by any road, ends the hold on exports to the export location.
    if (!remote_load_watch) {
        remote_load_watch = connect(image_area, &zo::widget_image_area::signal_image_load, this,
                                    [this](const QString&) { remote_load_failed = false; });
    }
    const QString& path = paths.first();
    // A FIFO or a device would hold the decoder, and so the channel, for ever.
    if (!QFileInfo(path).isFile()) {
        qWarning("%s: Can't load \"%s\": it is not an existing regular file", Q_FUNC_INFO, qUtf8Printable(path));
        remote_load_failed = true;
        return;
    }
    const quiet_out_of_memory quiet;
    remote_load_failed = !load_image(path, false);
}
