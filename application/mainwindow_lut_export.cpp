// "Save LUT...": the current development as a lookup table file that other programs apply.

#include "mainwindow.h"

#include "save_dialogs.h"

#include "zo/colour/lut_icc_writer.h"
#include "zo/colour/lut_text_writers.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>

#include <string>

namespace {

// Suffix → dialog filter. A QMap, so the types after the remembered one come in suffix order.
const QMap<QString, QString>& lut_filters()
{
    static const QMap<QString, QString> filters{
        {QStringLiteral("cube"), QStringLiteral("Cube (*.cube)")},
        {QStringLiteral("mga"), QStringLiteral("MGA (*.mga)")},
        {QStringLiteral("3dl"), QStringLiteral("3DL (*.3dl)")},
        {QStringLiteral("icc"), QStringLiteral("ICC (*.icc)")},
    };
    return filters;
}

} // namespace

QString MainWindow::ask_lut_export_file(QWidget* parent, QString path, const QString& caption, bool no_dialog)
{
    const QString type = settings.value(QStringLiteral("last_lut_export_type"), QStringLiteral("cube")).toString();
    if (no_dialog)
        return path + QLatin1Char('.') + type;
    // A remembered type that is none of the four (edited by hand) leaves an empty first entry.
    QString filters = lut_filters().value(type);
    for (auto it = lut_filters().cbegin(); it != lut_filters().cend(); ++it) {
        if (it.key() != type)
            filters += QStringLiteral(";;") + it.value();
    }
    // The type comes from the chosen name's suffix; a name without one takes the filter's.
    return save_dialogs::ask_save_name(parent, caption, path, filters);
}

bool MainWindow::write_lut_file(const zo::lut_rgba& lut, const QString& file, const QString& program,
                                const QString& author)
{
    // The engine gives an empty table when its grid could not be allocated (already reported).
    if (lut.values.empty())
        return false;
    const QString type = QFileInfo(file).suffix().toLower();
    const std::string program_utf8 = program.toUtf8().toStdString();
    if (type == QLatin1String("cube"))
        return zo::save_as_cube(lut, file, 32, program_utf8, author);
    if (type == QLatin1String("mga")) {
        std::string title;   // empty: the writer names the table after the file
        return zo::save_as_mga(lut, file, program_utf8, author, title);
    }
    if (type == QLatin1String("3dl")) {
        // Titled by the text between the path's last "/" and its last ".", and written whole or
        // not at all: a short write or a full disk is a failure and leaves no partial file.
        return zo::save_as_3dl(lut, file, program, author);
    }
    if (type == QLatin1String("icc"))
        return zo::save_as_icc(lut, file);
    return false;
}

void MainWindow::export_lut()
{
    const QString failure_title = tr("Could not export as a LUT");
    if (refuse_without_development(failure_title))
        return;

    const QString name = QFileInfo(image_area->current_file).baseName().replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString folder =
        settings
            .value(QStringLiteral("last_lut_export_path"), pictures_folder())
            .toString();
    const QString file = ask_lut_export_file(this, folder + QDir::separator() + name, tr("Export as"), false);
    if (file.isEmpty())
        return;

    const QFileInfo chosen(file);
    const QString type = chosen.suffix().toLower();
    const zo::lut_rgba lut = calc_lut();
    const QString author = settings.value(QStringLiteral("settings_author"), QString()).toString();

    zo::clear_last_save_failure();
    if (write_lut_file(lut, file, QCoreApplication::applicationName(), author)) {
        settings.setValue(QStringLiteral("last_lut_export_path"), chosen.absolutePath());
        settings.setValue(QStringLiteral("last_lut_export_type"), type);
        return;
    }
    // The file that could not be written, not the picture, as the image's own box names it.
    // Both filled in one call, so a "%2" inside the file name stays as it is.
    zo::message_box::critical(this, failure_title,
                              tr("Could not export \"%1\" as a LUT of type %2.").arg(file, type) + QLatin1Char(' ') +
                                  save_dialogs::failure_reason(zo::last_save_failure()),
                              QMessageBox::Ok);
}
