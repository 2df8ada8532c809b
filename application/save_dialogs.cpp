#include "save_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression& suffix_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern;
}

// The first suffix a filter names, "jpg" of "JPEG(*.jpg *.jpeg)"; empty for none.
QString first_suffix(const QString& filter)
{
    return suffix_pattern().match(filter).captured(1);
}

// Every suffix that filters name, "*.jpg" as ".jpg", in their order.
QStringList suffixes_of(const QString& filters)
{
    QStringList suffixes;
    auto it = suffix_pattern().globalMatch(filters);
    while (it.hasNext())
        suffixes << QLatin1Char('.') + it.next().captured(1);
    return suffixes;
}

// Qt's own words for the question whether to replace a file, and so its translation: the
// question reads the same whichever name it is asked for.
const char* const file_dialog_context = "QFileDialog";
const char* const replace_question = "%1 already exists.\nDo you want to replace it?";

// The name written: the typed one when it ends in a suffix of a type the filters offer (in any
// case), else the typed one with the selected filter's suffix added, as the desktop dialogs of
// other systems do. So a dot in a name ("2025.03.23", "roll.v2") makes no suffix of it. A
// filter without a suffix (the empty entry of a remembered type edited by hand) gives the first
// offered one, so that every name names a type that is written.
QString name_to_write(const QString& typed, const QStringList& offered, const QString& selected_filter)
{
    if (offered.isEmpty() || offered.contains(QLatin1Char('.') + QFileInfo(typed).suffix(), Qt::CaseInsensitive))
        return typed;
    QString suffix = first_suffix(selected_filter);
    if (suffix.isEmpty())
        suffix = offered.first().mid(1);
    return typed.endsWith(QLatin1Char('.')) ? typed + suffix : typed + QLatin1Char('.') + suffix;
}

// Adds the selected filter's suffix when the name is accepted, and asks before replacing the
// file of that name: Qt's dialog would only have asked for the name as typed.
class save_name_dialog : public QFileDialog {
public:
    save_name_dialog(QWidget* parent, const QString& caption, const QString& start, const QString& filters)
        : QFileDialog(parent, caption, start, filters)
        , offered_(suffixes_of(filters))
    {
    }

    // The name to write, once accepted.
    QString chosen() const { return chosen_.isEmpty() ? selectedFiles().value(0) : chosen_; }

    void accept() override
    {
        const QString typed = selectedFiles().value(0);
        const QString name = name_to_write(typed, offered_, selectedNameFilter());
        if (name == typed || QFileInfo(typed).isDir()) {
            // Qt's own checks: a folder opens, an existing file is asked about.
            QFileDialog::accept();
            return;
        }
        if (QFileInfo::exists(name) &&
            QMessageBox::warning(this, windowTitle(),
                                 QCoreApplication::translate(file_dialog_context, replace_question)
                                     .arg(QFileInfo(name).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        chosen_ = name;
        QDialog::accept();
    }

private:
    QStringList offered_;
    QString chosen_;
};

} // namespace

QString save_dialogs::ask_save_name(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filters)
{
    // As QFileDialog::getSaveFileName builds its dialog.
    save_name_dialog dialog(parent, caption, start, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosen();
}

QString save_dialogs::failure_reason(zo::save_failure failure)
{
    switch (failure) {
    case zo::save_failure::folder_missing:
        return tr("The folder does not exist.");
    case zo::save_failure::not_writable:
        return tr("You may not have permission to write to that directory.");
    case zo::save_failure::disk_full:
        return tr("The disk is full.");
    case zo::save_failure::not_a_file:
        return tr("The name belongs to a folder, a link or something else that is not a file.");
    case zo::save_failure::write_protected:
        return tr("The file is write-protected.");
    case zo::save_failure::metadata_timeout:
        return tr("The metadata could not be written in time.");
    case zo::save_failure::none:
    case zo::save_failure::other:
        break;
    }
    return tr("The file could not be written.");
}
