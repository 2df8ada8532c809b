#pragma once

// Listing the image files of a folder by name pattern, apart from the thumbnail strip's own scan
// (which goes by the long list of readable suffixes).

#include <QString>
#include <QStringList>

namespace engine {

// The absolute paths of the readable, non-link entries of folder named "*.bmp", "*.jpg",
// "*.png", "*.jpeg", "*.tiff" or "*.tif" (in any case), in the order the file system gives
// (unsorted). With recursive, a sub-folder whose own name matches those patterns is listed in
// its place, recursively; other sub-folders are not entered. Empty when folder does not exist
// or cannot be read.
QStringList scan_image_files(const QString& folder, bool recursive);

} // namespace engine
