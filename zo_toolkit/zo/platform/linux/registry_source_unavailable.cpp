/*
 * Reports each path as not found and empties the caller's key pointer.
 */
#include "zo/platform/linux/registry_source_unavailable.h"

namespace zo {

std::uint32_t registry_source_unavailable::open_local_machine(const QString&, std::unique_ptr<registry_key>& key)
{
    key.reset();
    return error_file_not_found;
}

} // namespace zo
