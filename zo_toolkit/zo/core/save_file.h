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
// Temporary files are named "." + the target's name + ".zo-saving-<kernel>-<pid>-<random>" + the
// target's suffix, so that ExifTool, which picks a format by the suffix, can write the tags into
// one before the rename. <kernel> is 12 hex digits of this boot's id, <random> 8 letters or
// digits; the borrowed name is shortened so that the whole name, and ExifTool's
// "<temporary>_exiftool_tmp" beside it, stay within the file system's 255 bytes.
//
// While a save lives it holds an exclusive lock (flock) on its temporary file, also while
// ExifTool rewrites it in place. The next save into the folder removes a leftover only when the
// whole name has that form, it is a regular file of the same owner, its lock is free, and it was
// made under this very boot, or is unchanged for 24 hours (another machine may write into a
// shared folder whose locks it cannot see). With it goes the "_exiftool_tmp" ExifTool left
// beside it; nothing else in the folder is ever removed.
//
// The temporary file is its owner's alone (0600) from its creation to the commit or removal, so
// nobody reads the new pixels, nor keeps an open handle on what becomes the file, before the
// earlier file's mode says who may; a leftover of a killed save stays private too. The new file
// gets the earlier file's owner and group where the process may set them (as root always; an
// ordinary user keeps the group where a member) and its permission bits without setuid, setgid
// and sticky, applied right before the rename, after the tags went in; where the earlier group
// can't be kept, the group's bits are dropped rather than given to the user's own group. A new
// file without an earlier one gets what any program's new file gets there: 0666 less the umask,
// or the folder's default access list's bits. A hard link at the target is split: the
// target's name gets the new file, other names keep the earlier one.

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
    write_protected,  // the earlier file is one the user may not write
    metadata_timeout, // ExifTool did not finish the tags in time; it was stopped and the file not replaced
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
    // when the target can't be written, also when it is a file the user may not write (by the
    // system's own answer: root may write a read-only file, as an open for writing would). Failures are not logged here: error_string() says what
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
    // Drops the temporary file for a reason of the caller's, why in words.
    void cancel(save_failure reason, const QString& why);
    // What the last failure was, with the system's reason.
    QString error_string() const;

private:
    struct state;
    std::unique_ptr<state> d;
};

} // namespace zo
