#include "zo/ipc/ipc_v2_server.h"

#include "zo/platform/tcp_socket_owner.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace zo {

ipc_v2_server::ipc_v2_server(QObject* parent) : ipc_v2(parent), server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &ipc_v2_server::on_new_connection);
}

bool ipc_v2_server::listen(const QString& endpoint, bool paused_)
{
    paused = paused_;
    return server->listen(QHostAddress::LocalHost, port_from_endpoint(endpoint));
}

bool ipc_v2_server::is_listening() const
{
    return server->isListening();
}

void ipc_v2_server::disconnect_peer()
{
    if (!peer)
        return;
    QTcpSocket* old = peer;
    peer = nullptr;
    end_connection();
    old->close();
    old->deleteLater();
}

bool ipc_v2_server::is_connected() const
{
    return peer && peer->isValid() && peer->isOpen() && peer->state() == QAbstractSocket::ConnectedState;
}

QAbstractSocket::SocketError ipc_v2_server::error() const
{
    return server->serverError();
}

QString ipc_v2_server::error_string() const
{
    return server->errorString();
}

QString ipc_v2_server::name() const
{
    return QStringLiteral("<server>");
}

void ipc_v2_server::on_new_connection()
{
    QTcpSocket* next = server->nextPendingConnection();
    if (!next)
        return;
    const QString address = next->peerAddress().toString();
    const quint16 port = next->peerPort();

    // 127.0.0.1 is open to every user of the machine; the socket's owner says whose it is.
    const std::optional<unsigned> owner = tcp4_socket_owner({next->peerAddress().toIPv4Address(), port},
                                                            {next->localAddress().toIPv4Address(), next->localPort()});
    if (!owner || *owner != current_user_id()) {
        qInfo("Peer %s:%d refused: the connection is not of this user", qUtf8Printable(address), port);
        next->abort();
        next->deleteLater();
        return;
    }

    if (peer)
        peer->close();  // its disconnected() logs and releases it
    peer = next;
    begin_connection();
    connect(next, &QTcpSocket::readyRead, this, [this, next] {
        if (next == peer)
            read_data(next);
    });
    connect(next, &QTcpSocket::disconnected, this,
            [this, next, address, port] { on_peer_disconnected(next, address, port); });
    qInfo("Peer connected from %s:%d", qUtf8Printable(address), port);
}

void ipc_v2_server::on_peer_disconnected(QTcpSocket* socket, const QString& address, quint16 port)
{
    qInfo("Peer %s:%d disconnected", qUtf8Printable(address), port);
    socket->deleteLater();
    if (socket == peer) {
        peer = nullptr;
        end_connection();
    }
}

void ipc_v2_server::send_data(const QByteArray& frame)
{
    if (!peer)
        return;
    const qint64 written = peer->write(frame);
    if (written == -1)
        qWarning("%s: write() failed: %s (%d).", qUtf8Printable(name()), qUtf8Printable(peer->errorString()),
                 static_cast<int>(peer->error()));
    else if (written < frame.size())
        qWarning("%s: Failed to write all data to peer %s. (%lld/%lld)", Q_FUNC_INFO, qUtf8Printable(name()),
                 static_cast<long long>(written), static_cast<long long>(frame.size()));
    peer->flush();
}

} // namespace zo
