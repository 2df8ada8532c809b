/*
 * Keeps the process's one COM runtime in a function-local static that the query and the
 * replacement share, so the factory runs only on demand.
 */
#include "zo/platform/com_dispatch.h"

#include "zo/platform/platform_factory.h"
#include "zo/platform/replaceable_service_p.h"

namespace zo::com {

namespace {

replaceable_service<runtime>& service()
{
    static replaceable_service<runtime> instance(make_com_runtime);
    return instance;
}

} // namespace

runtime& current_runtime()
{
    return service().get();
}

std::unique_ptr<runtime> set_runtime(std::unique_ptr<runtime> replacement)
{
    return service().replace(std::move(replacement));
}

} // namespace zo::com
