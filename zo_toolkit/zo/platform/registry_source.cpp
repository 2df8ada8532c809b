#include "zo/platform/registry_source.h"

#include "zo/platform/platform_factory.h"

namespace zo {

namespace {

std::unique_ptr<registry_source>& installed()
{
    static std::unique_ptr<registry_source> current;
    return current;
}

} // namespace

registry_source& current_registry_source()
{
    auto& current = installed();
    if (!current)
        current = make_registry_source();
    return *current;
}

std::unique_ptr<registry_source> set_registry_source(std::unique_ptr<registry_source> replacement)
{
    std::swap(installed(), replacement);
    return replacement;
}

} // namespace zo
