#pragma once

#include "zo/ipc/ipc_v2.h"

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace zo {

// The listening side of the command channel: one peer at a time on 127.0.0.1. A new peer
// replaces the current one, but only a connection made by the user who runs this program is
// taken; any other is closed at once and the current peer stays. Connections are accepted, and
// their owner read, on a thread of the server's own while the connection is open, however busy
// the GUI thread is; a connection already closed by then tells no owner and is refused.
class ipc_v2_server : public ipc_v2 {
    Q_OBJECT

public:
    explicit ipc_v2_server(QObject* parent = nullptr);
    ~ipc_v2_server() override;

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
    void on_peer_disconnected(QTcpSocket* socket, const QString& address, quint16 port);

    QTcpServer* server;
    QTcpSocket* peer = nullptr;
    std::unique_ptr<acceptor> accepting;
};

} // namespace zo
