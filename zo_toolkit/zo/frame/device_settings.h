#pragma once

namespace zo {

// Switches every default-constructed QSettings to the device-wide INI file
// $PUBLIC/<organisation>/<application>.ini when that file exists; otherwise changes nothing.
// Must run after the organisation and application names are set and before any QSettings exists.
void use_device_settings();

// Opening a settings file that is a FIFO, a folder or a device would block or fail every
// QSettings: when a file that the default-constructed QSettings read (the application's and the
// organisation's, in the user's and the system's folder), or the lock file QSettings takes beside
// one ("<file>.lock"), exists and is not a regular file, logs a warning naming it and points
// every QSettings of this run at an empty temporary folder, so the program starts with its
// defaults and writes nothing there. Run after use_device_settings and before any QSettings
// exists. True when the files were refused.
bool refuse_irregular_settings_files();

} // namespace zo
