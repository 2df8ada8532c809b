#pragma once

#include "zo/ipc/ipc_v2.h"
#include "zo/platform/tcp_socket_owner.h"

#include <deque>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace zo {

// The listening side of the command channel: one peer at a time on 127.0.0.1. A new peer
// replaces the current one, but only a connection made by the user who runs this program is
// taken; any other is closed at once and the current peer stays. The current peer's commands
// that were read (or that came with its rest, below) are answered first: it is replaced only
// once none of them executes or waits, and nothing more of it is read meanwhile, so a new peer
// never cuts off a reply the current one waits for, and a peer that goes on sending cannot keep
// it waiting. Connections are accepted, and
// their owner read, on a thread of the server's own while the connection is open, however busy
// the GUI thread is; a connection already closed by then tells no owner and is refused.
// A peer's bytes that Qt has not read when it closes or is replaced are still taken, as far as
// the queue has room (see ipc_v2). A replaced peer's rest is bounded and read a chunk per turn
// of the event loop; the next peer waits unread until then. A peer that has closed its side
// gives all it sent, as far as the queue has room, even when a reply written to it fails: Qt
// then closes its socket at once, but the server holds the connection open until it is read.
class ipc_v2_server : public ipc_v2 {
    Q_OBJECT

public:
    explicit ipc_v2_server(QObject* parent = nullptr);
    ~ipc_v2_server() override;

    // Who owns the peer end of a connection (tcp4_socket_owner unless replaced); asked on the
    // accepting thread, so a replacement must be safe to call there. Takes effect at listen().
    using owner_lookup = std::function<tcp4_owner(const tcp4_end& peer, const tcp4_end& local)>;
    void set_owner_lookup(owner_lookup replacement);

    // Listens on 127.0.0.1 at port_from_endpoint(endpoint). Logs nothing; error() tells why it
    // failed.
    bool listen(const QString& endpoint, bool paused);
    [[nodiscard]] bool is_listening() const;
    // Closes and releases the current peer, if any, after taking what the system holds for it.
    void disconnect_peer();

    bool is_connected() const override;
    QAbstractSocket::SocketError error() const override;
    QString error_string() const override;
    // One write of the whole frame to the current peer; dropped without a peer.
    void send_data(const QByteArray& frame) override;
    // "<server>"
    QString name() const override;

protected:
    // Takes a waiting connection that the current peer's commands held back.
    void command_done() override;
    // What the system holds for a peer that has closed its side, read from the server's own hold
    // on the connection; nothing while the peer may still send.
    QByteArray read_held(qint64 max_bytes) override;
    bool holds_more() override;

private:
    class acceptor;
    struct accepted {
        int fd = -1;
        QString address;
        quint16 port = 0;
    };
    // Takes the connections the accepting thread has judged (GUI thread).
    void take_accepted();
    // Makes the waiting connections the peer one after the other, each once the peer before it
    // has given its rest; otherwise comes back on a later turn of the event loop.
    void take_waiting();
    // Runs take_waiting from the event loop, once however often it is asked for meanwhile.
    void schedule_take_waiting();
    // Takes one read chunk of what the peer has sent and Qt has not read yet, as far as the
    // queue has room: the GUI thread may not have got to a peer's bytes before the next peer
    // came. Its rest is what the system held for it at the first call and the commands that
    // follow, up to the number that may wait, so a peer that goes on sending cannot keep it
    // going. True once the rest is taken or the peer gone.
    bool read_rest_of_peer();
    void make_peer(const accepted& connection);
    void on_peer_disconnected(QTcpSocket* socket, const QString& address, quint16 port);
    // Ends the peer's connection, taking what it sent, then lets the system close it.
    void end_peer_connection();
    // Lets the system close the connection once Qt has closed its descriptor too.
    void release_held();
    // The held descriptor when the peer can send nothing more, else -1.
    int held_of_finished_peer() const;

    QTcpServer* server;
    QTcpSocket* peer = nullptr;
    // A second descriptor of the peer's connection, kept until the connection has ended. A write
    // that fails because the peer has reset the connection makes Qt's socket engine close its own
    // descriptor in that write, before the socket's abort() emits aboutToClose(), where the
    // connection ends; the system would drop what the peer sent and Qt had not read with it, and
    // this one keeps that readable. (Where Qt itself reads the peer's close or reset, it has read
    // all the peer sent; on a close() of the server's own, Qt's descriptor is still open during
    // aboutToClose().)
    int held_fd = -1;
    // Reads of the peer's rest still allowed, negative before the first; and reads that bring
    // commands, counted apart.
    qint64 rest_reads_left = -1;
    int rest_command_reads_left = 0;
    // Judged connections of this user that wait, unread, for the peer before them.
    std::deque<accepted> waiting;
    bool take_scheduled = false;
    owner_lookup lookup;
    std::unique_ptr<acceptor> accepting;
};

} // namespace zo
