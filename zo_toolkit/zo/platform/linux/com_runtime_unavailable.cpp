/*
 * Answers each COM call with a fixed result: initialising succeeds, lookups fail with COM's own
 * codes for an unregistered or not running class, and out parameters are cleared so that callers
 * find no stale id or pointer.
 */
#include "zo/platform/linux/com_runtime_unavailable.h"

namespace zo {

com::hresult com_runtime_unavailable::initialize()
{
    return com::s_ok;
}

void com_runtime_unavailable::uninitialize()
{
}

com::hresult com_runtime_unavailable::clsid_from_prog_id(const QString&, QUuid& clsid)
{
    clsid = QUuid();
    return com::regdb_e_classnotreg;
}

com::hresult com_runtime_unavailable::create_instance(const QUuid&, com::dispatch_object*& out)
{
    out = nullptr;
    return com::regdb_e_classnotreg;
}

com::hresult com_runtime_unavailable::get_active_object(const QUuid&, com::object*& out)
{
    out = nullptr;
    return com::mk_e_unavailable;
}

std::optional<QString> com_runtime_unavailable::system_message(std::uint32_t)
{
    return std::nullopt;
}

} // namespace zo
