#pragma once

// A registry that holds no keys: every open reports the key as not found.

#include "zo/platform/registry_source.h"

namespace zo {

class registry_source_unavailable final : public registry_source {
public:
    std::uint32_t open_local_machine(const QString& path, std::unique_ptr<registry_key>& key) override;
};

} // namespace zo
