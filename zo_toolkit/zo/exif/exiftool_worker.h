#pragma once

#include "zo/exif/exif_response.h"
#include "zo/exif/exiftool_reply_buffer.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <atomic>

namespace zo {

// Starts the bridge: the I/O thread "Exiftol IO Worker", the worker on it and the ExifTool
// process in stay-open mode. Does nothing while the bridge runs. Stops it again when the
// application emits aboutToQuit. Any thread but the I/O thread.
void exiftool_worker_init();

// Owns the ExifTool process on the I/O thread and sends it one command at a time: the
// command's argument lines, "-echo3" with the worker's seal, "-echo4" with the seal and the
// command number, then "-execute<id>"; ExifTool answers on standard output with the reply, the
// seal and "{ready<id>}", and ends what it prints on standard error for the command with the
// "-echo4" line. The two pipes are read apart, so a command completes only once both ends are
// in: its warnings, logged line by line as they come, are then all logged before its caller
// goes on. Every slot runs on the I/O thread; the front end (zo::exiftool) reaches them by
// blocking queued calls by name.
//
// A command never jams the queue: when the process cannot be written to, or ends or is killed
// while a command is in flight, that command fails at once and the next one starts a new
// process. After max_restarts restarts in a row without a single reply the worker stops
// trying, and commands fail at once until the bridge is started anew.
//
// The process's heap is capped at memory_limit_bytes: a file whose tags send ExifTool round a
// loop makes it run out of memory within seconds rather than fill the machine until the
// time-out. That command fails with out_of_memory; the process ended of the file, not of its
// own, so the restart for the next command does not count against max_restarts.
class exiftool_worker : public QObject {
    Q_OBJECT

public:
    static constexpr int max_restarts = 3;
    // Data segment limit of the ExifTool process (RLIMIT_DATA, soft and hard; a lower limit
    // inherited from the program stays). ExifTool 12.57's peaks: 12 to 26 MB to read the tags of
    // 290- and 320-MB TIFF scans, a DNG, a 23-MB JPEG or a 2000-page TIFF, 34 MB to write tags into
    // the scans; what it writes into a file that holds much XMP grows by some 20 MB per MB of it
    // (Photoshop's piled-up document ancestors: 3.3 MB take 91 MB, 10 MB take 205 MB). A lower
    // cap would end a run-away little sooner (it takes 1.5 s of processor time to reach 64 MB, 6 s
    // to reach 512 MB) and would refuse such files; the loops ExifTool is known to follow are
    // kept from it before it starts (tiff_directory_trap), so the cap is what ends the rest.
    static constexpr quint64 memory_limit_bytes = quint64(512) << 20;

    // `program`: the ExifTool executable. GUI thread; move the worker to the I/O thread next.
    explicit exiftool_worker(const QString& program);
    ~exiftool_worker() override;

    // Program path the bridge uses when none was set: "exiftool" in the application's folder,
    // else the one found on PATH, else the application-folder path (which then fails to start).
    static QString default_program();

    QProcess* process;
    QIODevice::OpenMode restart_mode = QIODevice::ReadWrite | QIODevice::Unbuffered;
    std::atomic<bool> verbose_enabled{false};
    std::atomic<bool> ping_enabled{false};

private slots:
    bool send_restart();
    void read_output();
    void read_error_output();
    void execute_task();

public slots:
    bool start();
    bool shutdown();
    void add_task(zo::exif_response_ptr response, QByteArray data);
    // Gives up a command whose caller stopped waiting. Still queued: it is dropped. In flight:
    // the process is taken as stuck and killed, so the commands behind it can go on; the slot
    // returns once it has ended (or after 30 s, with a warning).
    void cancel_task(zo::exif_response_ptr response);
    void verbose(bool value = true);
    void do_ping(bool value = true);

private:
    struct task {
        exif_response_ptr response;
        QByteArray data;
    };

    [[nodiscard]] bool write(const QString& text);
    static QByteArray execute_line(int id);

    // Ends the head command with code, removes it and frees the worker for the next one.
    void fail_head(exif_error code);
    void fail_all(exif_error code);
    // Makes sure a process runs for the next command, within the restart budget.
    [[nodiscard]] bool ensure_running();
    // Reads standard output; takes the reply of the command in flight once its ready line is in,
    // and completes the command if its standard error is complete too. Starts nothing.
    void take_replies();
    // Reads standard error and logs each whole line; notes the end line of the command in flight.
    void take_error_lines();
    void log_error_line(const QByteArray& line);
    // Logs what is left of standard error, a last line without its line end included.
    void drain_standard_error();
    // Completes the command in flight once its reply and the end of its standard error are in.
    void complete_head_if_done();
    void forget_head_state();
    void on_finished(int exit_code, QProcess::ExitStatus status);

    QList<task> tasks;   // oldest first; while busy the head is in flight
    bool busy = false;
    bool stopping = false;
    bool dispatching = false;   // execute_task is on the stack
    int restarts_in_a_row = 0;
    // During the command in flight, the process said on standard error that it ran out of
    // memory, or its heap was seen near the limit and above where that command found it (Perl
    // may instead crash on a failed allocation). Cleared as each command is sent and ends: a heap
    // that an earlier, completed command left near the limit marks none of the commands after it.
    bool out_of_memory = false;
    quint64 heap_at_start = 0;   // the heap as the command in flight was sent, bytes
    QTimer* memory_watch;   // samples the heap while a command is in flight
    void watch_memory();
    exiftool_reply_buffer output;
    // State of the command in flight: its reply once taken, and whether ExifTool has printed the
    // end line of its standard error.
    bool reply_in = false;
    QByteArray reply;
    QByteArray error_end;   // the end line expected on standard error; empty while none is
    bool error_end_in = false;
    QByteArray error_output;   // standard error after its last whole line
    // Printed by ExifTool before each ready line; random per worker, so no file can print it
    // and end a reply early (see exiftool_reply_buffer).
    const QByteArray seal;
};

} // namespace zo
