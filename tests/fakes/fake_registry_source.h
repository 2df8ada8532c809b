#pragma once

// A registry with one key of subkeys, for the version list's tests.

#include "zo/platform/registry_source.h"

#include <QSet>
#include <QStringList>

namespace zo_test {

class fake_registry_source final : public zo::registry_source {
public:
    std::uint32_t open_local_machine(const QString& path, std::unique_ptr<zo::registry_key>& key) override;

    QString key_path = QStringLiteral("SOFTWARE\\Adobe\\Photoshop");   // the one key there is
    QStringList subkeys;                  // its subkeys, in enumeration order
    QSet<int> unreadable;                 // indices whose enumeration fails (error_more_data)
    std::uint32_t query_result = zo::error_success;
    int open_keys = 0;                    // keys opened and not yet closed
};

// Installs a new fake registry for its lifetime and puts the previous source back afterwards.
class scoped_fake_registry {
public:
    scoped_fake_registry();
    ~scoped_fake_registry();
    scoped_fake_registry(const scoped_fake_registry&) = delete;
    scoped_fake_registry& operator=(const scoped_fake_registry&) = delete;

    fake_registry_source* operator->() const { return fake; }

private:
    fake_registry_source* fake;
    std::unique_ptr<zo::registry_source> previous;
};

} // namespace zo_test
