#pragma once

// The "Settings" dialog behind the gear button: the user-interface language, stored under "lang"
// when the user presses Ok. The new language takes effect at the next start; the caller offers
// the restart. Run modally with exec().

#include <QDialog>
#include <QSettings>

namespace zo {
class combobox;
} // namespace zo

class dialog_settings : public QDialog {
    Q_OBJECT
public:
    explicit dialog_settings(QWidget* parent);

    // Stores the chosen language's code under "lang" and accepts. Closing the dialog any other
    // way stores nothing.
    void ok_clicked();

    // One item per offered language: the language's own name, its code as the item data.
    zo::combobox* language_box = nullptr;
    QSettings settings;
};
