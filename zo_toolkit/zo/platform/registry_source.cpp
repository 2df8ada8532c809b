/*
 * Keeps the process's one registry source in a function-local static; the platform factory makes
 * it at the first query, unless a replacement was installed before that.
 */
#include "zo/platform/registry_source.h"

#include "zo/platform/platform_factory.h"
#include "zo/platform/replaceable_service_p.h"

namespace zo {

namespace {

replaceable_service<registry_source>& service()
{
    static replaceable_service<registry_source> instance(make_registry_source);
    return instance;
}

} // namespace

registry_source& current_registry_source()
{
    return service().get();
}

std::unique_ptr<registry_source> set_registry_source(std::unique_ptr<registry_source> replacement)
{
    return service().replace(std::move(replacement));
}

} // namespace zo
