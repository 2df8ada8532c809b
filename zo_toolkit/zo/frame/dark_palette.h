#pragma once

// The program's colours as the application palette. Every widget of our own carries its own
// sheet; this one reaches the few that come from Qt unstyled, above all Qt's own file dialog,
// which Linux desktops without a platform theme show instead of a native one.

#include <QPalette>

namespace zo {

QPalette dark_palette();

} // namespace zo
