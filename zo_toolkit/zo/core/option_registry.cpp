/*
 * Keeps named integers in one map, with one mutex held for the whole of each lookup, store or
 * removal.
 */
#include "zo/core/option_registry.h"

#include <map>
#include <mutex>

namespace zo {

namespace {

struct option_registry {
    std::mutex mutex;
    std::map<std::string, int> values;
};

// Built on first use, so it also works from other static initialisers; C++ makes that
// initialisation thread-safe.
option_registry& registry()
{
    static option_registry instance;
    return instance;
}

} // namespace

int get_int_option(const std::string& name, int default_value)
{
    option_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.values.find(name);
    return it == r.values.end() ? default_value : it->second;
}

void set_int_option(const std::string& name, int value)
{
    option_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Inserts a new name or overwrites its earlier value.
    r.values[name] = value;
}

void clear_int_option(const std::string& name)
{
    option_registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Erasing an unknown name does nothing.
    r.values.erase(name);
}

} // namespace zo
