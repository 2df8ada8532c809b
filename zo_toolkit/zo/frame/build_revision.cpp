/*
 * Serves the revision ids compiled in from the configure step, as a single id, a copied map or a
 * text report made from that copy.
 */
#include "zo/frame/build_revision.h"

// Written by CMake at configure time (see zo_toolkit/CMakeLists.txt).
#include "build_revision_ids.h"

#include <sstream>

namespace zo {

const std::map<std::string, std::string> build_components = {
    {"application", ZO_REVISION_APPLICATION},
    {"zo_infrastructure", ZO_REVISION_INFRASTRUCTURE},
    {"zo_toolkit", ZO_REVISION_TOOLKIT},
};

// Uses the literal, not the map, so it also works before build_components is constructed.
std::string application_revision()
{
    return ZO_REVISION_APPLICATION;
}

std::map<std::string, std::string> component_revisions()
{
    return build_components;
}

std::string build_component_report()
{
    std::ostringstream report;
    for (const auto& [name, id] : component_revisions())
        report << "Component: " << name << "\tVersion: " << id << std::endl;
    return report.str();
}

} // namespace zo
