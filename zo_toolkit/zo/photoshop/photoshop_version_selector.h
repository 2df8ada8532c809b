#pragma once

// The choice of the Photoshop release the bridge talks to, for a settings page: a combo box of
// "System Default" and every installed release, bound to one settings key. The key's value is
// empty for the system's default registration or "Photoshop.Application." and the release's major
// version number; the bridge takes it as its ProgID.

#include <QString>
#include <QVariant>
#include <QWidget>

class QSettings;

namespace zo {

class combobox;

// A settings key and the default its readers use.
struct setting_with_default {
    QString key;
    QVariant default_value;
};

// "photoshop_version", default an empty text; shared by the main window and the selector.
const setting_with_default& photoshop_version_setting();

class photoshop_version_selector : public QWidget {
    Q_OBJECT
public:
    // Reads the installed releases once, selects the stored choice (an unknown or malformed value
    // shows "System Default" and is left as it is), and from then on writes every change of the
    // choice to `settings` at once. settings is not owned and must outlive the selector.
    photoshop_version_selector(QSettings* settings, bool with_label, bool flat, const setting_with_default& setting,
                               QWidget* parent = nullptr);
    ~photoshop_version_selector() override;

    // A new selector, owned by the caller or by parent.
    static photoshop_version_selector* create(QSettings* settings, bool with_label, bool flat,
                                              const setting_with_default& setting, QWidget* parent = nullptr);

    zo::combobox* combobox = nullptr;   // child widget
    QString key;
    QVariant default_value;
    QSettings* settings = nullptr;

private:
    void choice_changed(int index);
};

} // namespace zo
