#pragma once

// The build revision table: one revision id per code base this program is built from, fixed
// when the build is configured. An id is 7 lower-case hexadecimal digits.

#include <map>
#include <string>

namespace zo {

// Component name -> revision id: "application", "zo_infrastructure", "zo_toolkit". Built during
// static initialisation; nothing changes it afterwards.
extern const std::map<std::string, std::string> build_components;

// The application's revision id (the "application" entry), as the about dialog shows it.
std::string application_revision();

// A copy of build_components.
std::map<std::string, std::string> component_revisions();

// One line per component in key order: "Component: <name>\tVersion: <id>\n".
std::string build_component_report();

} // namespace zo
