#pragma once

#include <QObject>
#include <QVariant>

namespace zo {

// One command in flight on the command channel, from sending until its reply, a time-out or
// being given up. A child of the channel that sent it. GUI thread only.
//
// Its signals are always delivered later from the event loop, never inside the call that
// completes or fails it: ready(this) or error(code), then finished().
class ipc_v2_response : public QObject {
    Q_OBJECT

public:
    enum ipc_v2_error { Aborted = 0, Timeout = 1 };
    Q_ENUM(ipc_v2_error)

    explicit ipc_v2_response(QObject* parent);

    // Sets `completed`; queues ready(this), then finished().
    void complete();
    // Unless aborted: clears `completed`; queues error(code), then finished().
    void fail(ipc_v2_error code);
    // Processes events other than user input in slices of at most 10 ms until the reply came
    // (true), the response was aborted (false, nothing emitted) or timeout_ms ran out (false,
    // after fail(Timeout)). A time-out of 0 or less gives up at once.
    bool wait(int timeout_ms);
    // Gives the response up: it emits nothing any more.
    void abort();
    [[nodiscard]] bool is_ready() const;
    [[nodiscard]] QVariant result() const;

    int id = 0;
    bool completed = false;
    bool aborted = false;
    QVariant value;        // the reply's result; invalid until a reply arrives
    qint64 sent_ms = 0;    // ms since the Unix epoch when the command was sent
    QString command;       // the command name, for log lines

signals:
    void ready(zo::ipc_v2_response* request);
    void error(zo::ipc_v2_response::ipc_v2_error error);
    void finished();
};

} // namespace zo
