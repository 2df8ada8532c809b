#pragma once

namespace zo {

// Switches every default-constructed QSettings to the device-wide INI file
// $PUBLIC/<organisation>/<application>.ini when that file exists; otherwise changes nothing.
// Must run after the organisation and application names are set and before any QSettings exists.
void use_device_settings();

} // namespace zo
