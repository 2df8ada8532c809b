#pragma once

// A look at the directories of a file laid out as a TIFF (TIFF, DNG and the TIFF-based camera raw
// files, whatever their magic number), made before the file is handed to ExifTool. ExifTool
// 12.57 reads such a file's directories straight from the file, and it then stops only a
// directory that points at itself: a sub-directory pointer (EXIF, Interop, SubIFD, global
// parameters) that leads back to a directory on its way sends it round for ever, its memory
// growing by some 30 to 100 MB a second until its cap ends it 6 to 16 s later. Nor does it
// remember the directories it has read: every pointer to a directory makes it read that
// directory again, with all it points to. Pages that share one EXIF directory cost it that
// directory once a page (2000 pages sharing 40 entries: 4 s), but pointers that fan out to the
// same directories multiply (a 900-byte file of 24 directories, each pointing twice at the next,
// would keep it a quarter of an hour, far past its memory cap). The EXIF block of a JPEG, PNG or WebP is read from
// memory, where ExifTool stops both, and is not walked here.

#include <QIODevice>
#include <QString>

#include <cstdint>

namespace zo {

// Bounds of the walk. It reads each directory once, up to most_directories of them and
// most_entries entries in all; a file with more is not judged (its tags are read as before, under
// ExifTool's memory cap and the bridge's time-out). Real files stay far below: a DNG has some ten
// directories of a few hundred entries, a 2000-page TIFF 2000 directories of about ten.
constexpr int tiff_walk_most_directories = 4096;
constexpr std::uint64_t tiff_walk_most_entries = 262144;

// Why ExifTool would not be done with the directories of the file within `time_out_ms`, the time
// the bridge gives a read, as a phrase for the log: "its directories point back at each other",
// or "ExifTool would read ... directory entries, some ... s, beyond half its ... s time-out" (the
// estimate of its reading time). Empty when the file is no TIFF, ExifTool reads it in time, or it
// lies beyond the walk's bounds. Reads at most a few megabytes through `file` (open for
// reading), and far less for ordinary files; moves its position.
QString tiff_directory_trap(QIODevice& file, int time_out_ms);

} // namespace zo
