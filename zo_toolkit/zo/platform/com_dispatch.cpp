#include "zo/platform/com_dispatch.h"

#include "zo/platform/platform_factory.h"

namespace zo::com {

namespace {

std::unique_ptr<runtime>& installed()
{
    static std::unique_ptr<runtime> current;
    return current;
}

} // namespace

runtime& current_runtime()
{
    auto& current = installed();
    if (!current)
        current = make_com_runtime();
    return *current;
}

std::unique_ptr<runtime> set_runtime(std::unique_ptr<runtime> replacement)
{
    std::swap(installed(), replacement);
    return replacement;
}

} // namespace zo::com
