/*
 * Builds a credits window whose entries are stacked in one vertical layout. The constructor adds
 * the heading and the Qt entry; callers append more through add_entry, which has make_entry_layout
 * build the widgets. Showing it through exec fixes the size last, so entries have to be added
 * before that call.
 */
#include "zo/frame/dialog_3rd_part_lib_info.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zo {

dialog_3rd_part_lib_info::dialog_3rd_part_lib_info(QWidget* parent)
    : QDialog(parent)
    , main_layout(new QVBoxLayout)
{
    setWindowTitle(tr("About 3rd party libraries"));
    setStyleSheet(QStringLiteral("QDialog{background-color:rgb(47,47,47); color:rgb(198,213,210);}"));
    main_layout->setContentsMargins(20, 10, 20, 10);
    main_layout->setSpacing(10);
    setLayout(main_layout);

    auto* heading = new QLabel(tr("%1 uses the following open source and/or 3rd party libraries:")
                                   .arg(QGuiApplication::applicationDisplayName()));
    heading->setStyleSheet(QStringLiteral("font-size:16px;"));
    main_layout->addWidget(heading);

    add_entry({QStringLiteral("Qt ") + QStringLiteral(QT_VERSION_STR),
               tr("This software dynamically links to the Qt libraries under the GNU Lesser General Public "
                  "License (LGPL) version 3.\nTheir source code is available at https://www.qt.io/."),
               QString()});
}

void dialog_3rd_part_lib_info::add_entry(const library_entry& entry)
{
    main_layout->addLayout(make_entry_layout(entry));
}

// The returned layout has no parent yet, so the caller must add it to another layout, which takes
// ownership, as add_entry does.
QVBoxLayout* dialog_3rd_part_lib_info::make_entry_layout(const library_entry& entry)
{
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(5);

    auto* name = new QLabel(entry.name);
    name->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    box->addWidget(name);
    auto* credit = new QLabel(entry.credit);
    credit->setStyleSheet(QStringLiteral("font-size:12px;"));
    box->addWidget(credit);

    if (!entry.license_resource.isEmpty()) {
        QString license;
        QFile file(entry.license_resource);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            // Cuts at the first zero byte, so "abc", a zero and "xyz" show as "abc". Without a
            // zero byte the whole resource is used.
            const int end = bytes.indexOf('\0');
            if (end >= 0)
                bytes.truncate(end);
            license = QString::fromUtf8(bytes);
        } else {
            // The failure text takes the place of the licence, so the entry still appears and
            // names the resource.
            license = QStringLiteral("Could not open license text resource at ") + entry.license_resource;
        }
        auto* text = new QTextEdit;
        text->setReadOnly(true);
        // Set as plain text, so markup-like characters in a licence are shown as they are.
        text->setPlainText(license);
        box->addWidget(text);
    }
    return box;
}

// Calling show instead would skip the fixing of the size.
int dialog_3rd_part_lib_info::exec()
{
    setFixedSize(sizeHint());
    return QDialog::exec();
}

} // namespace zo
