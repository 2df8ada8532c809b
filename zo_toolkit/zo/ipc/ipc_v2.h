#pragma once

// The command channel: one other program on this machine drives this one over TCP on
// 127.0.0.1. Either side sends named commands with a map of named arguments; the receiver runs
// the handler registered under that name and answers with a reply that carries one value. The
// bytes are those of zo/ipc/ipc_wire.h. Everything runs on the GUI thread, driven by socket
// signals and the channel's own zero-delay and 5 ms timers.
//
// Commands run one at a time in the order their frames arrived, at least 5 ms apart once a
// backlog exists; a command's reply leaves before the next command starts. A reply goes only to
// the connection its command came from, and is dropped when that connection has gone; so is a
// command this side sends while it executes a command of a connection that has gone.
// A frame that can never be read closes its connection with a warning, once the frames before
// it are answered. At most `max_waiting_commands` of one connection wait at once: further
// frames stay unread, in the socket and the system's buffers, until there is room, so what is
// read ahead never exceeds one frame and one read chunk. When a connection closes, the commands
// it sent still run, up to that bound and before those of any later connection, even when a
// reply written to a peer that has gone is what closed it; what it sent beyond the bound is
// dropped with a debug line.

#include <QAbstractSocket>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <QString>
#include <QVariant>

#include <functional>

namespace zo {
namespace ipc_wire {
struct command_frame;
}

class ipc_v2_response;

class ipc_v2 : public QObject {
    Q_OBJECT

public:
    using handler_type = std::function<QVariant(QVariantMap)>;

    struct queued_command {
        QString command;
        int id = 0;
        QVariantMap args;
        quint64 connection = 0;  // the connection the reply goes back to (see begin_connection)
    };
    // Commands of one connection read and not yet executed; more frames wait unread.
    static constexpr int max_waiting_commands = 32;
    // Bytes a connection's socket holds before the channel takes them; more wait in the system.
    static constexpr qint64 read_chunk_bytes = 64 * 1024;

    struct queued_reply {
        int id = 0;
        QVariant result;
    };

    explicit ipc_v2(QObject* parent = nullptr);
    ~ipc_v2() override;

    // 1025 + (sum of the name's UTF-8 bytes as signed 8-bit numbers, modulo 65536) mod 64511:
    // always in 1025..65535; the empty name gives 1025.
    static quint16 port_from_endpoint(const QString& endpoint);

    // Replace any handler of the same name, silently. A void handler is answered with an invalid
    // value; a name stored with an empty function is neither run nor answered.
    void register_void_command(const QString& name, const std::function<void(QVariantMap)>& handler);
    void register_command(const QString& name, const handler_type& handler);

    // While paused, arriving commands only queue; replies are handled all the same.
    void pause();
    void resume();
    // Runs each command, from its handler through its reply to the work the handler deferred;
    // by default at once. An owner whose own work runs the event loop hands it a queue of its
    // own, so that a command waits its turn instead of running inside that work. Until the
    // command has run, it counts as executing: no other command starts.
    using command_runner = std::function<void(std::function<void()>)>;
    void set_command_runner(command_runner runner);
    // Frames each handler call with two debug lines.
    void set_verbose(bool on);

    virtual bool is_connected() const = 0;
    virtual QAbstractSocket::SocketError error() const = 0;
    virtual QString error_string() const = 0;
    // Sends a command and returns its response, a child of the channel that stays pending
    // until its reply. Ids count from 1 on each side.
    virtual ipc_v2_response* send_command(const QString& command, const QVariantMap& args);
    // As send_command; the response deletes itself after finished().
    virtual void send_command_detached(const QString& command, const QVariantMap& args);
    // Sends and waits up to timeout_ms (see ipc_v2_response::wait); an invalid value when no
    // reply came in time, and a later reply is then ignored.
    virtual QVariant call(const QString& command, const QVariantMap& args, int timeout_ms);
    virtual void send_data(const QByteArray& frame) = 0;
    // Reads and dispatches every complete frame that `device` has brought.
    virtual void read_data(QIODevice* device);
    // Fills the first placeholder of the channel's log lines.
    virtual QString name() const = 0;

signals:
    // The client has connected.
    void ready();

protected:
    // Subclasses mark each connection's start, with the device its frames come from, and its
    // end, while that device still holds what it has read. Every start and end gives
    // connections a new number, so a reply never reaches a later connection than its
    // command's. Ending twice does nothing more.
    void begin_connection(QIODevice* device);
    void end_connection();
    // While a connection ends and its device has nothing more to give: up to max_bytes more of
    // what its peer sent that the system still holds, and whether any is left. A subclass that
    // keeps hold of the connection past its device's close gives them; none by default.
    virtual QByteArray read_held(qint64 max_bytes);
    virtual bool holds_more();

    // Sends a reply to the command `id` that came over `connection`; dropped when that
    // connection has ended.
    void send_reply(int id, const QVariant& result, const QString& command, quint64 connection);
    void execute_next_command();
    void execute_next_reply();
    // Called once a command has run, with the work its handler deferred; nothing by default.
    virtual void command_done() {}
    // Whether a command of the current connection is executing or waits to.
    bool current_connection_has_commands() const;
    // Reads nothing more of the current connection but what its end brings; its commands
    // already read still run. Cleared when another connection begins.
    void stop_reading_connection();
    void handle_reply(int id, const QVariant& result);

    bool verbose = false;
    bool paused = false;
    bool executing_command = false;
    quint64 executing_connection = 0;  // the connection of the command executing
    QList<queued_command> command_queue;
    bool executing_reply = false;
    QList<queued_reply> reply_queue;
    int next_id = 1;
    QMap<QString, handler_type> handlers;
    QMap<int, QPointer<ipc_v2_response>> pending;

private:
    void run_command(const queued_command& entry);
    command_runner runner;
    bool reading_stopped = false;
    void schedule_next_command(int delay_ms);
    // Gives connections the next number; a connection of `device` is open, or none with null.
    void switch_connection(QIODevice* device);
    // Queues one frame's command or reply, scheduling a run of a command when `schedule`; false,
    // with the reason, when its payload does not decode.
    bool dispatch(const ipc_wire::command_frame& frame, bool schedule, QString& why);
    // Takes the current connection's whole frames while the queue has room for them, reading
    // its device only for a frame not yet whole.
    void take_frames(bool schedule);
    // Moves at most read_chunk_bytes of the device into `input`; false when it holds nothing.
    bool read_more();
    int waiting_commands_of(quint64 connection) const;
    // Reads nothing more of the connection and closes it once its queued commands are answered.
    void refuse_connection(const QString& why);
    void close_if_done();

    quint64 connection_number = 0;
    bool connection_open = false;
    // An unreadable frame came: the connection closes after its queued commands.
    bool connection_closing = false;
    bool ending_connection = false;
    QPointer<QIODevice> connection_device;
    // Bytes of the current connection not yet taken as frames, from input_offset on: at most
    // one frame not yet whole and one read chunk.
    QByteArray input;
    qint64 input_offset = 0;
};

} // namespace zo
