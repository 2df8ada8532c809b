#include "save_dialogs.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression& suffix_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern;
}

// Takes the default suffix from the filter selected when the name is accepted, also when the
// filter was chosen by a program rather than by a click (which alone signals filterSelected).
class save_name_dialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        setDefaultSuffix(save_dialogs::first_suffix(selectedNameFilter()));
        QFileDialog::accept();
    }
};

} // namespace

QString save_dialogs::ask_save_name(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filters)
{
    // As QFileDialog::getSaveFileName builds its dialog, plus the default suffix.
    save_name_dialog dialog(parent, caption, start, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(first_suffix(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(first_suffix(filter)); });
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString save_dialogs::first_suffix(const QString& filter)
{
    return suffix_pattern().match(filter).captured(1);
}

QStringList save_dialogs::suffixes_of(const QString& filters)
{
    QStringList suffixes;
    auto it = suffix_pattern().globalMatch(filters);
    while (it.hasNext())
        suffixes << QLatin1Char('.') + it.next().captured(1);
    return suffixes;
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

QString save_dialogs::unknown_type_reason(const QStringList& suffixes)
{
    return tr("The name does not end in a suffix of a type that can be written (%1).")
        .arg(suffixes.join(QStringLiteral(", ")));
}
