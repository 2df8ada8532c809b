/*
 * Offers the installed Photoshop versions in a combobox and keeps the choice in the settings. The
 * constructor fills the list, restores the stored choice and only then starts listening; from
 * there each change of the index is written straight back. Items carry just the major version,
 * while the settings hold the full program id.
 */
#include "zo/photoshop/photoshop_version_selector.h"

#include "zo/photoshop/psapi.h"
#include "zo/widgets/combobox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>

namespace zo {

namespace {

// Its two dots put the major version at index 2 when the stored id is split again.
const QString prog_id_prefix = QStringLiteral("Photoshop.Application.");

} // namespace

const setting_with_default& photoshop_version_setting()
{
    static const setting_with_default setting{QStringLiteral("photoshop_version"), QVariant(QString())};
    return setting;
}

photoshop_version_selector::photoshop_version_selector(QSettings* settings, bool with_label, bool flat,
                                                       const setting_with_default& setting, QWidget* parent)
    : QWidget(parent)
    , key(setting.key)
    , default_value(setting.default_value)
    , settings(settings)
{
    combobox = flat ? new combobox_flat(this) : new zo::combobox(this);
    // Has to stay the first item, because index 0 is the fallback when the stored version is not
    // found.
    combobox->addItem(tr("System Default"), QString(""));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (with_label)
        row->addWidget(new QLabel(tr("Photoshop Version"), this), 0);
    row->addWidget(combobox, 1);

    const QMap<QString, QString> versions = psapi::installed_versions();
    // QMap iterates by key, so the versions appear in the string order of their display names.
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        combobox->addItem(it.key(), it.value());

    const QString stored = settings->value(key, default_value).toString();
    if (!stored.isEmpty()) {
        // The major version is the third part of "Photoshop.Application.<major>"; a value with
        // fewer parts has none and matches no release.
        const QStringList parts = stored.split(QLatin1Char('.'));
        // "Photoshop.Application.140" looks up "140"; if that version is no longer installed, the
        // first item is shown but the stored value stays until the user picks another.
        const int index = parts.size() >= 3 ? combobox->findData(parts[2]) : -1;
        combobox->setCurrentIndex(index >= 0 ? index : 0);
    }

    // Connected only now, so building the list and restoring the choice write nothing.
    connect(combobox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { choice_changed(index); });
}

photoshop_version_selector::~photoshop_version_selector() = default;

// Without a parent, the caller owns the widget; the settings must outlive it, as later choices are
// written there.
photoshop_version_selector* photoshop_version_selector::create(QSettings* settings, bool with_label, bool flat,
                                                               const setting_with_default& setting, QWidget* parent)
{
    return new photoshop_version_selector(settings, with_label, flat, setting, parent);
}

void photoshop_version_selector::choice_changed(int index)
{
    // An index of -1 has no data and so ends in the default branch.
    const QString major = combobox->itemData(index).toString();
    if (!major.isEmpty())
        settings->setValue(key, prog_id_prefix + major);
    else
        settings->setValue(key, default_value);
}

} // namespace zo
