#pragma once

// COM on a system that has none: the calling thread may "initialise" it, but no automation
// server is registered under any name and the system has no message texts for its codes.

#include "zo/platform/com_dispatch.h"

namespace zo {

class com_runtime_unavailable final : public com::runtime {
public:
    com::hresult initialize() override;
    void uninitialize() override;
    com::hresult clsid_from_prog_id(const QString& prog_id, QUuid& clsid) override;
    com::hresult create_instance(const QUuid& clsid, com::dispatch_object*& out) override;
    com::hresult get_active_object(const QUuid& clsid, com::object*& out) override;
    std::optional<QString> system_message(std::uint32_t code) override;
};

} // namespace zo
