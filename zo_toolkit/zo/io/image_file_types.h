#pragma once

// The fixed lists that say which files the program treats as images. Each list is built once on
// first use (from any thread) and only read afterwards.

#include <QString>
#include <QStringList>

namespace zo {

// Camera raw name patterns ("*.3fr" ... "*.x3f", 42 entries). A file is raw when its lower-cased
// suffix equals one of them without the leading "*.". ".hdr" stands here as well as among the
// readable patterns.
const QStringList& raw_file_filters();

// The lower-cased suffix (without its dot) is one of raw_file_filters().
bool is_raw_suffix(const QString& suffix);

// Name patterns of all readable image files ("*.png" ... "*.xpm", 48 entries), for the open dialog.
const QStringList& image_file_filters();

// The save dialog's filter text, e.g. "JPEG(*.jpg *.jpeg);;PNG(*.png);;..." with the PNG filter
// only when with_png is set. A new string per call; GUI thread.
QString image_save_filters(bool with_png);

// Bare lower-case extensions for which thumbnails are made: the readable patterns, then the raw
// patterns, each without "*." (90 entries; "hdr" twice). Compare a lower-cased suffix against it.
const QStringList& thumbnail_extensions();

} // namespace zo
