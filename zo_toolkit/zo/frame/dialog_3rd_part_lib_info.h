#pragma once

// The "About 3rd party libraries" window: a heading with the program's display name, then one
// entry per library (name, credit text, optional licence text from a resource), Qt first.

#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace zo {

class dialog_3rd_part_lib_info : public QDialog {
    Q_OBJECT
public:
    struct library_entry {
        QString name;
        QString credit;
        QString license_resource;   // empty: no licence box
    };

    // With the heading and the Qt entry.
    explicit dialog_3rd_part_lib_info(QWidget* parent);

    void add_entry(const library_entry& entry);
    // Name, credit and, when a resource is named, a read-only box with its text (up to its first
    // zero byte, UTF-8), or a line saying it could not be opened.
    static QVBoxLayout* make_entry_layout(const library_entry& entry);

    QVBoxLayout* main_layout;

public slots:
    // Fixes the size to the size hint first, so the entries added since construction count.
    int exec() override;
};

} // namespace zo
