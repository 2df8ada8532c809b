#pragma once

// The ExifTool bridge: one ExifTool process in stay-open mode, kept on its own I/O thread by
// zo::exiftool_worker and reached only through the static operations below.
//
// - The first tag operation starts the bridge; aboutToQuit stops it; an operation after that
//   starts a new one.
// - Each operation sends one command and waits for its reply (reply_timeout_ms, 60 s unless a
//   test set it) while the calling thread's events other than user input go on. Operations
//   started meanwhile queue behind the one in flight. A command still in flight at the time-out
//   is given up: ExifTool is killed, and the operation returns once it has ended.
// - Failures (time-out, no process, refused text) give an empty map or false, never a throw.
// - ExifTool's memory is capped (exiftool_worker): a file on which it runs out of memory is
//   read without its tags, with a warning, and is not sent again while it is unchanged.
// - A file laid out as a TIFF whose directories point back at each other, or whose directories
//   ExifTool would by an estimate not read within half the time-out (tiff_directory_trap), is not
//   sent for reading: it is read without its tags, with a warning, within milliseconds.
// - ExifTool reads one argument per line, so a path, tag name or value that holds CR, LF or
//   NUL is refused with a warning before anything is sent: such text could add arguments of
//   its own (turn a read into a write). Paths go out absolute, so none reads as an option.
// - Only regular files are read or written: a path naming a folder, FIFO or device is refused
//   (a folder would be read or written file by file).
// - Tag names must have the form "[Group:]Name[#]" (letters, digits, "-", "_") and must not
//   be one of ExifTool's options, so a name never assigns, copies or becomes an option.
//
// Call from any thread but the I/O thread; the image code calls from the GUI thread.

#include "zo/exif/exif_response.h"
#include "zo/core/exif_tag_map.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <set>
#include <string_view>
#include <vector>

namespace zo {

class exiftool : public QObject {
    Q_OBJECT

public:
    exiftool() = delete;

    // Stops the bridge; only while it runs (the quit hook and shutdown_if_running see to it).
    static void shutdown();
    static void shutdown_if_running();
    // Store the worker's flags directly when it exists; otherwise do nothing.
    static void set_verbose(bool value);
    static void set_do_ping(bool value);

    // The ExifTool executable for bridges started from now on; empty: the default (next to
    // the application, else on PATH).
    static void set_program(const QString& path);
    // How long the tag operations wait for a reply, ms (60000 unless a test changes it).
    static void set_reply_timeout_ms(int timeout_ms);

    // Queues `command` (argument lines of one command, UTF-8) with the worker. The bridge must
    // be started (exiftool_worker_init). Each handle takes the next command number, counting
    // from 0 across all kinds of command.
    [[nodiscard]] static exif_response_ptr start_task(const QByteArray& command);

    // All tags of `path`. group_names: "-G1", keys then carry the group and a colon.
    // debug_dump: logs the path and the map. Empty on failure.
    [[nodiscard]] static exif_tag_map read_tags(const QString& path, bool group_names, bool debug_dump);
    // read_tags in two halves, so that the caller works while ExifTool reads the file: begin sends
    // the command (null when the path is refused, with read_tags' warning), finish waits for the
    // reply as read_tags does and gives its map. finish takes each handle once.
    [[nodiscard]] static exif_response_ptr begin_read_tags(const QString& path, bool group_names);
    [[nodiscard]] static exif_tag_map finish_read_tags(const exif_response_ptr& pending, const QString& path,
                                                       bool debug_dump);
    // Only the named tags of `path`. Empty on failure.
    [[nodiscard]] static exif_tag_map read_selected_tags(const QString& path, const std::vector<QString>& tag_names);
    // Writes every entry into the file in place, in key order, values with their blanks. False
    // on failure: the file was not updated, or ExifTool refused every tag. A tag ExifTool
    // refused beside others it wrote is logged as a warning.
    // keep_file_name: "FileName" may be written (renaming the file); otherwise a key that would
    // rename, move or link the file ("FileName", "Directory", "HardLink", "SymLink",
    // "TestName", any case, any group) refuses the whole write.
    [[nodiscard]] static bool write_tags(const QString& path, const exif_tag_map& tags, bool keep_file_name = false);

    // What became of a tag write, for a caller that must know whether the file can be trusted.
    enum class write_outcome {
        written,       // the tags went in (a tag refused beside others is logged)
        refused,       // refused here, by ExifTool, or never sent: the file is as it was
        timed_out,     // no reply in time: ExifTool was stopped, perhaps in the middle of the file
        interrupted,   // ExifTool ended while it had the command: the file may be half rewritten
    };
    // write_tags with its outcome. After timed_out and interrupted ExifTool has ended (or was
    // killed 30 s before), so the file may be removed without ExifTool writing on.
    [[nodiscard]] static write_outcome write_tags_checked(const QString& path, const exif_tag_map& tags,
                                                          bool keep_file_name = false);

    // ExifTool's "-args" reply ("-Name=value" lines) as a map; values keep their blanks (only
    // a CR line end goes); text after a NUL is ignored.
    [[nodiscard]] static exif_tag_map parse_reply(const QByteArray& reply);

    // A copy of `tags` without every name that must not be written back into a saved file:
    // the names of excluded_tag_names, 17 Look tags, "ThumbnailLength", "ThumbnailOffset",
    // "PhotoshopThumbnail", "Directory", "HardLink", "SymLink", "TestName", and "FileName"
    // unless keep_file_name (writing those would rename, move or link the file). Those five
    // match as ExifTool matches them: any letter case, any group prefix ("System:FileName").
    // All other names match exactly: no case folding, no trimming, and a key with a group
    // prefix ("IFD0:Orientation") is a different name and stays. "Orientation#" is in no list
    // and stays. Any thread.
    [[nodiscard]] static exif_tag_map filter_tags(const exif_tag_map& tags, bool keep_file_name);
    // Sets "Software" and "CreatorTool" to "<organisation name> - <application name>".
    static void add_software_tags(exif_tag_map& tags);
    // Writes only those two tags into the file; the result of write_tags.
    [[nodiscard]] static bool write_software_tags(const QString& path);

    // 15,895 ExifTool tag names, strictly ascending bytewise, no duplicates; ASCII letters,
    // digits, '_' and '-' only. Views on constant data, built before main and read-only after.
    static const std::vector<std::string_view> excluded_tag_names;
    // 104 lower-case file-name extensions without the dot, "360" to "xmp".
    static const std::set<std::string_view> file_extensions;
    // "FileAccessDate", "FileCreateDate", "FileModifyDate", in this order.
    static const std::vector<std::string_view> file_date_tags;

private:
    // The body of both writes; function starts the warnings.
    static write_outcome write_tags_reporting(const char* function, const QString& path, const exif_tag_map& tags,
                                              bool keep_file_name);
};

} // namespace zo
