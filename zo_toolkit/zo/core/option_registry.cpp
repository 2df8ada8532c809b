#include "zo/core/option_registry.h"

#include <map>
#include <mutex>

namespace zo {

int get_int_option(const std::string& name, int default_value)
{
    static std::mutex registry_mutex;
    std::lock_guard<std::mutex> lock(registry_mutex);
    static const std::map<std::string, int> registry;
    const auto it = registry.find(name);
    return it == registry.end() ? default_value : it->second;
}

} // namespace zo
