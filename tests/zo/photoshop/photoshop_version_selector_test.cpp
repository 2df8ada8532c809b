/*
 * Checks how installed Photoshop releases are read from the registry and offered in a combo box
 * whose choice is kept in the settings. A scoped fake registry supplies the subkeys and has to
 * exist before the list is read or the selector is built. Release names map to major numbers, the
 * numbers become the item data, and a choice is stored as "Photoshop.Application." plus that
 * number. Building a selector goes the other way, from the stored text to an index, and must not
 * write.
 */
#include "zo/photoshop/photoshop_version_selector.h"

#include "zo/photoshop/psapi.h"
#include "zo/widgets/combobox.h"

#include "fakes/fake_registry_source.h"
#include "support/message_capture.h"

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using versions = QMap<QString, QString>;

TEST(installed_versions, read_from_the_registry)
{
    struct row {
        const char* name;
        QStringList subkeys;
        QSet<int> unreadable;
        versions want;
    };
    // The name is looked up by the whole subkey but the value is the part before the first dot, so
    // "130.0.1" is unknown and still yields 130. The unreadable set holds positions: 1 is "140.0",
    // and the entry after it must still be read.
    const row rows[] = {
        {"two releases", {"130.0", "120.0"}, {}, {{"CC 2018", "120"}, {"CC 2019", "130"}}},
        {"unknown release", {"55.0"}, {}, {{"Unknown (55.0)", "55"}}},
        {"no dot", {"Beta"}, {}, {{"Unknown (Beta)", "Beta"}}},
        {"unreadable entry skipped", {"120.0", "140.0", "170.0"}, {1}, {{"CC 2018", "120"}, {"CC 2023", "170"}}},
        {"major before the first dot", {"130.0.1"}, {}, {{"Unknown (130.0.1)", "130"}}},
        {"none", {}, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo_test::scoped_fake_registry registry;
        registry->subkeys = r.subkeys;
        registry->unreadable = r.unreadable;
        EXPECT_EQ(zo::psapi::installed_versions(), r.want);
        // Each key that was opened must be closed again, also when an entry was skipped.
        EXPECT_EQ(registry->open_keys, 0);
    }
    // QMap order: by display name, the unknown ones after "CC ...".
    zo_test::scoped_fake_registry registry;
    registry->subkeys = QStringList{"55.0", "170.0", "60.0", "100.0"};
    EXPECT_EQ(zo::psapi::installed_versions().keys(), QStringList({"CC", "CC 2015.5", "CC 2023", "Unknown (55.0)"}));
}

TEST(installed_versions, registry_failures_are_logged_and_give_none)
{
    // One capture spans both blocks, so the final comparison also proves the order of the two
    // messages and that nothing else was logged.
    zo_test::message_capture log;
    {
        zo_test::scoped_fake_registry registry;
        registry->key_path = "SOFTWARE\\Adobe\\Elsewhere";
        EXPECT_TRUE(zo::psapi::installed_versions().isEmpty());
    }
    {
        zo_test::scoped_fake_registry registry;
        registry->subkeys = QStringList{"120.0"};
        // Here the root key opens and the query after it fails, so the early return still has a
        // key to close.
        registry->query_result = 5;
        EXPECT_TRUE(zo::psapi::installed_versions().isEmpty());
        EXPECT_EQ(registry->open_keys, 0);
    }
    EXPECT_EQ(log.messages(), QStringList({"Critical: Opening Adobe Photoshop root key failed: Error 2",
                                           "Critical: RegQueryInfoKey failed: Error 5"}));
}

class version_selector : public ::testing::Test {
protected:
    // Must be declared before settings: the folder has to exist when the file path is formed, and
    // being destroyed last it is still there when QSettings writes out its pending changes.
    QTemporaryDir dir;
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    const zo::setting_with_default& setting = zo::photoshop_version_setting();

    std::unique_ptr<zo::photoshop_version_selector> make(bool with_label = true, bool flat = false)
    {
        return std::unique_ptr<zo::photoshop_version_selector>(
            zo::photoshop_version_selector::create(&settings, with_label, flat, setting));
    }

    // Joins each item's text and data as "text=data", so one list comparison covers both and the
    // order. The default entry has empty data and reads "System Default=".
    static QStringList items(const zo::photoshop_version_selector& s)
    {
        QStringList texts;
        for (int i = 0; i < s.combobox->count(); ++i)
            texts.append(s.combobox->itemText(i) + "=" + s.combobox->itemData(i).toString());
        return texts;
    }
};

TEST_F(version_selector, the_setting_is_photoshop_version_with_an_empty_default)
{
    EXPECT_EQ(setting.key, "photoshop_version");
    EXPECT_EQ(setting.default_value, QVariant(QString()));
}

TEST_F(version_selector, on_this_system_only_the_default_is_offered)
{
    // No fake registry is set up here, so the lookup fails with error 2 and the selector falls
    // back to its first entry alone.
    zo_test::message_capture log;
    auto selector = make();
    EXPECT_EQ(items(*selector), QStringList("System Default="));
    EXPECT_EQ(log.count_containing("Critical: Opening Adobe Photoshop root key failed: Error 2"), 1);
}

TEST_F(version_selector, lists_the_releases_and_stores_the_choice)
{
    zo_test::scoped_fake_registry registry;
    registry->subkeys = QStringList{"120.0", "130.0"};
    auto selector = make();
    EXPECT_EQ(items(*selector), QStringList({"System Default=", "CC 2018=120", "CC 2019=130"}));
    EXPECT_FALSE(settings.contains("photoshop_version"));   // building writes nothing

    selector->combobox->setCurrentIndex(2);
    EXPECT_EQ(settings.value("photoshop_version").toString(), "Photoshop.Application.130");
    selector->combobox->setCurrentIndex(0);
    // Going back to the default stores an empty string and does not remove the key.
    EXPECT_TRUE(settings.contains("photoshop_version"));
    EXPECT_EQ(settings.value("photoshop_version").toString(), "");
}

TEST_F(version_selector, restores_the_stored_choice_without_writing)
{
    struct row {
        const char* name;
        QVariant stored;   // invalid: nothing stored
        int index;
    };
    // The third dot-separated part is matched against the item data as a whole:
    // "Photoshop.Application.120.1" selects 120, while 13 must not match 130. Text with fewer than
    // three parts, or with a release not in the list, selects the default.
    const row rows[] = {
        {"nothing stored", QVariant(), 0},
        {"empty", QString(""), 0},
        {"CC 2019", QString("Photoshop.Application.130"), 2},
        {"CC 2018 with a fourth part", QString("Photoshop.Application.120.1"), 1},
        {"no such release", QString("Photoshop.Application.999"), 0},
        {"prefix only", QString("Photoshop.Application"), 0},
        {"one part", QString("130"), 0},
        {"major must match exactly", QString("Photoshop.Application.13"), 0},
    };
    zo_test::scoped_fake_registry registry;
    registry->subkeys = QStringList{"120.0", "130.0"};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        settings.clear();
        if (r.stored.isValid())
            settings.setValue("photoshop_version", r.stored);
        auto selector = make();
        EXPECT_EQ(selector->combobox->currentIndex(), r.index);
        // The stored value stays as it was even when it matched no item, so a choice survives
        // while its release is not listed. With nothing stored, both sides are invalid.
        EXPECT_EQ(settings.value("photoshop_version"), r.stored);
    }
}

TEST_F(version_selector, label_and_flat_variants)
{
    auto labelled = make(true, false);
    EXPECT_EQ(labelled->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(labelled->findChild<QLabel*>()->text(), "Photoshop Version");
    EXPECT_EQ(dynamic_cast<zo::combobox_flat*>(labelled->combobox), nullptr);

    auto flat = make(false, true);
    EXPECT_TRUE(flat->findChildren<QLabel*>().isEmpty());
    EXPECT_NE(dynamic_cast<zo::combobox_flat*>(flat->combobox), nullptr);
}

} // namespace
