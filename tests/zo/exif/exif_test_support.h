#pragma once

// Helpers of the ExifTool bridge tests: a bridge session on a chosen program, the stand-in
// script, the child processes of this test process, captured log messages and small JPEGs.

#include "support/message_capture.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <ostream>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zo_exif_test {

// tests/fakes/fake_exiftool.sh
QString fake_exiftool();

// The lines of a command without the four that ask for the seal before its ready line and for
// the end line of its standard error (a failed expectation when they are not there).
QStringList without_seal(QStringList lines);

// For its lifetime the bridge runs on `program` (empty: the real exiftool the program finds),
// the stand-in in `fake_mode` with a log of what it read, and tag operations wait
// `reply_timeout_ms`. Starts from a stopped bridge and stops it again at the end.
class bridge_session {
public:
    explicit bridge_session(const QString& program = QString(), const QByteArray& fake_mode = "echo",
                            int reply_timeout_ms = 60000);
    ~bridge_session();
    bridge_session(const bridge_session&) = delete;
    bridge_session& operator=(const bridge_session&) = delete;

    // What the stand-in read so far, one line each ("#started" at each start).
    [[nodiscard]] QStringList fake_log() const;
    // The stand-in mode for processes started from now on.
    static void set_fake_mode(const QByteArray& mode);
    [[nodiscard]] QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Processes whose parent is `parent` (-1: this process), zombies left out.
std::vector<qint64> child_processes(qint64 parent = -1);
// True once `pid` is gone or a zombie (dead, not yet reaped), within timeout_ms.
bool wait_until_dead(qint64 pid, int timeout_ms);
// SIGKILL to the one child process; its pid, or -1 when there is not exactly one.
qint64 kill_only_child();

using message_capture = zo_test::message_capture;

// A small JPEG made with Qt, written at dir/name; its full path.
QString make_jpeg(const QString& dir, const QString& name, int width = 16, int height = 8);

} // namespace zo_exif_test
