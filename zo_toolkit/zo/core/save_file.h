#pragma once

// Writing a file whole or not at all. The bytes go into a temporary file of the program's own
// naming in the target's folder; the target is replaced by a rename only after every write, the
// flush and the close succeeded. So the target is only ever the earlier file or the finished new
// one, also when the disk fills up or the process is killed midway.
//
// Unlike QSaveFile, a target that is a symbolic link is never followed: the link's target is
// never written. A target that exists but is not a regular file (a link, a folder, a device) is
// refused, when the save starts and again right before the rename.
//
// Temporary files are named "." + the target's name + ".zo-saving-<pid>-<random>" + the
// target's suffix, so that ExifTool, which picks a format by the suffix, can write the tags into
// one before the rename. A leftover of that naming whose process is gone (killed during a save),
// and ExifTool's own "<target>_exiftool_tmp", are removed at the next save into the folder.

#include <QString>

#include <memory>

class QIODevice;

namespace zo {

// Why the last save on this thread failed, for the text the user sees.
enum class save_failure {
    none,
    folder_missing,   // the folder does not exist or is a file
    not_writable,     // no permission, a read-only file system
    disk_full,        // no space left, a quota, a file size limit
    not_a_file,       // the name belongs to a folder, a link or another thing that is no regular file
    other,
};

// The cause of the last failed save_file on the calling thread (none after a committed one).
save_failure last_save_failure();
// Forgets it: a caller whose save may fail before any file is opened clears it first.
void clear_last_save_failure();

class save_file {
public:
    explicit save_file(const QString& path);
    ~save_file();   // removes the temporary file unless it was committed
    save_file(const save_file&) = delete;
    save_file& operator=(const save_file&) = delete;

    // Sweeps leftovers of earlier saves from the folder and creates the temporary file. False
    // when the target can't be written. Failures are not logged here: error_string() says what
    // failed, for the caller's message.
    [[nodiscard]] bool open();
    // The temporary file, open for writing (seekable). Valid between open and finish_writing.
    QIODevice& device();
    // Writes out what is buffered and closes the temporary file. False when any write, seek,
    // flush or the close failed; the temporary file is then removed.
    [[nodiscard]] bool finish_writing();
    // The temporary file's path: others may change the finished file there before commit.
    QString temporary_path() const;
    // Syncs the finished temporary file to the disk and renames it over the target. False
    // (temporary removed, target untouched) when the target has become something other
    // than a regular file, or the rename failed.
    [[nodiscard]] bool commit();
    // Drops the temporary file; the target stays as it was. The reason is a failed write to
    // device() if there was one.
    void cancel();
    // What the last failure was, with the system's reason.
    QString error_string() const;

private:
    struct state;
    std::unique_ptr<state> d;
};

} // namespace zo
