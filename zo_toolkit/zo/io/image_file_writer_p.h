#pragma once

// Writing image files whole: every writer of zo/io/ goes through a temporary file beside the
// target, which replaces the target only when it was written completely.

#include <QString>

#include <functional>

class QIODevice;
struct FIBITMAP;

namespace zo {

// Opens a temporary file in path's folder and lets write fill it. The temporary file replaces
// path (keeping an existing file's permissions) only when write returned true and every write,
// the flush and the close succeeded; otherwise it is removed and path stays as it was. Each
// failure is logged with caller (a function signature) first. False for a path that can't be
// written: a missing folder, a folder that is a file, a directory as target.
[[nodiscard]] bool write_file_whole(const QString& path, const char* caller,
                                    const std::function<bool(QIODevice& file)>& write);

// FreeImage's encoder for format writing bitmap (bottom-up rows) with flags into device. False
// when FreeImage reports failure or any write fell short: FreeImage's PNG encoder does not check
// its writes itself.
[[nodiscard]] bool freeimage_save_to_device(int format, FIBITMAP* bitmap, QIODevice& device, int flags);

} // namespace zo
