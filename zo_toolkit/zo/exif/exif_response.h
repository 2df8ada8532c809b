#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>

#include <atomic>
#include <memory>

namespace zo {

// What a handle's error signal carries.
enum class exif_error {
    timeout = 0,         // no reply within the wait's time-out
    process_failed = 1,  // ExifTool could not take the command, or ended before it answered
    out_of_memory = 2,   // ExifTool reached its memory limit on the command and ended
};

// The handle of one ExifTool command. Created on the caller's thread, completed or failed on
// the I/O thread. The worker stores `data` before it sets `is_ready` (release); a waiting thread
// reads the flags (acquire) before it reads `data`.
//
// Shared by the caller and the worker; whichever lets go last frees it and its reply text.
// Nothing is ever posted to a handle, so it may be destroyed on either thread.
class exif_response : public QObject {
    Q_OBJECT

public:
    explicit exif_response(int id_, QObject* parent = nullptr);

    // Unless aborted: is_ready, then ready(this) and finished().
    void complete();
    // Unless aborted: is_failed, then error(code) and finished().
    void fail(zo::exif_error code);
    [[nodiscard]] bool is_ok() const;
    [[nodiscard]] QByteArray get_data() const;
    // Nothing sets, fails or emits from the handle afterwards.
    void abort();

    // Blocks the calling thread until the reply, a failure, an abort or the time-out, while
    // that thread's events other than user input go on (user input is delivered afterwards).
    // True when the reply arrived and was accepted; its ready() and finished(), emitted on the
    // I/O thread, may still be under way then. At the time-out, unless aborted, emits
    // error(timeout) and finished(). The handle is not aborted by a time-out.
    // Any thread but the I/O thread.
    [[nodiscard]] bool wait(int timeout_ms);

    const int id;                         // command number, written into the execute line
    std::atomic<bool> is_ready{false};    // the reply arrived and was accepted
    std::atomic<bool> is_aborted{false};  // abandoned: nothing completes, fails or emits any more
    std::atomic<bool> is_failed{false};   // the worker gave the command up; wait ends at once
    std::atomic<bool> is_sent{false};     // ExifTool got the whole command and may act on its files
    std::atomic<bool> is_out_of_memory{false};   // failed with out_of_memory (set before is_failed)
    QByteArray data;                      // everything ExifTool printed before the ready line
    const qint64 created_ms;              // ms since the Unix epoch

signals:
    void ready(zo::exif_response* request);
    void error(zo::exif_error code);
    void finished();
};

using exif_response_ptr = std::shared_ptr<exif_response>;

} // namespace zo

Q_DECLARE_METATYPE(zo::exif_response*)
Q_DECLARE_METATYPE(zo::exif_response_ptr)
Q_DECLARE_METATYPE(zo::exif_error)
