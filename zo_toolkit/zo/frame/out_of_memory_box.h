#pragma once

#include <QSize>

namespace zo {

// The modal "Out Of Memory while creating an image." box naming the requested width and height.
// Start-up installs it as the presenter of zo::image_crossbreed::report_out_of_memory, which calls
// it on the application's thread only. Shows nothing when the application object is not a
// QApplication (no widgets possible).
void show_out_of_memory_box(QSize size);

} // namespace zo
