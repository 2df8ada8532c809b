#pragma once

#include <QString>

namespace zo {

// The modal "Fatal error" box for a fatal message raised on the application's thread.
// Shows nothing when the application object is not a QApplication (no widgets possible).
void show_fatal_box(const QString& message);

} // namespace zo
