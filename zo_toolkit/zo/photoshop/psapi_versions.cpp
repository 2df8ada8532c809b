// The Photoshop releases installed side by side, as the registry lists them.

#include "zo/photoshop/psapi.h"

#include "zo/platform/registry_source.h"

namespace zo {

namespace {

// Registry subkey of a release → its marketing name.
QString release_name(const QString& subkey)
{
    static const QMap<QString, QString> releases{
        {"60.0", "CC"},         {"70.0", "CC 2014"},   {"80.0", "CC 2015"},   {"90.0", "CC 2015.1"},
        {"100.0", "CC 2015.5"}, {"110.0", "CC 2017"},  {"120.0", "CC 2018"},  {"130.0", "CC 2019"},
        {"140.0", "CC 2020"},   {"150.0", "CC 2021"},  {"160.0", "CC 2022"},  {"170.0", "CC 2023"},
    };
    const auto found = releases.constFind(subkey);
    return found != releases.constEnd() ? *found : QString("Unknown (%1)").arg(subkey);
}

} // namespace

QMap<QString, QString> psapi::installed_versions()
{
    std::unique_ptr<registry_key> root;
    std::uint32_t code = current_registry_source().open_local_machine(QStringLiteral("SOFTWARE\\Adobe\\Photoshop"), root);
    if (code != error_success || !root) {
        report_win32_error(QStringLiteral("Opening Adobe Photoshop root key"), code);
        return {};
    }
    std::uint32_t count = 0;
    std::uint32_t longest = 0;
    code = root->query_info(count, longest);
    if (code != error_success) {
        report_win32_error(QStringLiteral("RegQueryInfoKey"), code);
        return {};
    }

    QMap<QString, QString> versions;
    for (std::uint32_t i = 0; i < count; ++i) {
        QString subkey;
        code = root->enum_subkey(i, longest + 1, subkey);
        if (code == error_no_more_items)
            break;   // fewer subkeys than counted: the key changed meanwhile
        if (code != error_success)
            continue;   // this name could not be read (it grew meanwhile): skip it
        versions.insert(release_name(subkey), subkey.section(QLatin1Char('.'), 0, 0));
    }
    return versions;
}

} // namespace zo
