#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace zo_test {

// Before the application object: offscreen platform unless set, and HOME/XDG_CONFIG_HOME in a
// private folder that lives as long as the process.
void prepare_process_environment();

// Organisation and application names as the program sets them, so QSettings lands where the
// program's would.
void set_application_identity();

// The private folder made by prepare_process_environment.
QString private_home();

// An environment for a child process: the current one with HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR pointing into `home`, offscreen platform, and LANG=C.UTF-8 unless overridden.
QProcessEnvironment child_environment(const QString& home);

} // namespace zo_test
