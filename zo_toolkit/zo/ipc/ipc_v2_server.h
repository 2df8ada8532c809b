#pragma once

#include "zo/ipc/ipc_v2.h"
#include "zo/platform/tcp_socket_owner.h"

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace zo {

// The listening side of the command channel: one peer at a time on 127.0.0.1. A new peer
// replaces the current one, but only a connection made by the user who runs this program is
// taken; any other is closed at once and the current peer stays. Connections are accepted, and
// their owner read, on a thread of the server's own while the connection is open, however busy
// the GUI thread is; a connection already closed by then tells no owner and is refused.
// A peer's bytes that Qt has not read when it closes or is replaced are still taken, as far as
// the queue has room (see ipc_v2).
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
    // Closes and releases the current peer, if any.
    void disconnect_peer();

    bool is_connected() const override;
    QAbstractSocket::SocketError error() const override;
    QString error_string() const override;
    // One write of the whole frame to the current peer; dropped without a peer.
    void send_data(const QByteArray& frame) override;
    // "<server>"
    QString name() const override;

private:
    class acceptor;
    // Takes the connections the accepting thread has judged (GUI thread).
    void take_accepted();
    // Takes what the peer has sent and Qt has not read yet, as far as the queue has room, before
    // it is closed: the GUI thread may not have got to a peer's bytes before the next peer came.
    void read_rest_of_peer();
    void on_peer_disconnected(QTcpSocket* socket, const QString& address, quint16 port);

    QTcpServer* server;
    QTcpSocket* peer = nullptr;
    owner_lookup lookup;
    std::unique_ptr<acceptor> accepting;
};

} // namespace zo
