#pragma once

// Writing image files whole: every writer of zo/io/ goes through a temporary file beside the
// target, which replaces the target only when it was written completely.

#include "zo/core/save_file.h"

#include <QString>

#include <functional>

class QIODevice;
struct FIBITMAP;

namespace zo {

class image_freeimage;

// Opens a temporary file in path's folder (zo::save_file) and lets write fill it. The temporary
// file replaces path (taking an existing file's owner, group and permissions) only when write
// returned true and every write, seek, the flush and the close succeeded; otherwise it is removed
// and path stays as it was. before_commit, when given, runs on the finished temporary file (its
// path) right before the rename: the metadata goes in there, so the target never holds the
// pixels without it. It returns save_failure::none to go on, or the cause for which the save is
// given up. Each failure is logged with caller (a function signature) first;
// zo::last_save_failure() tells why. False for a path that can't be written: a missing folder, a
// folder that is a file, a target that is a folder or a link, a file the user may not write.
[[nodiscard]] bool write_file_whole(const QString& path, const char* caller,
                                    const std::function<bool(QIODevice& file)>& write,
                                    const std::function<save_failure(const QString& written)>& before_commit = {});

// FreeImage's encoder for format writing bitmap (bottom-up rows) with flags into device. False
// when FreeImage reports failure or any write fell short: FreeImage's PNG encoder does not check
// its writes itself.
[[nodiscard]] bool freeimage_save_to_device(int format, FIBITMAP* bitmap, QIODevice& device, int flags);

// zo::image_freeimage::save with a step on the finished file before it replaces path (see
// write_file_whole); caller starts the warnings.
[[nodiscard]] bool write_freeimage_file(const image_freeimage& image, const QString& path, int quality, int mode,
                                        const QString& format,
                                        const std::function<save_failure(const QString& written)>& before_commit,
                                        const char* caller);

} // namespace zo
