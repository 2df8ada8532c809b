#include "zo/ipc/ipc_server.h"

#include <QDebug>
#include <QLocalSocket>
#include <QTimer>

namespace zo {

ipc_server::ipc_server(QObject* parent) : ipc(parent)
{
    connect(&server, &QLocalServer::newConnection, this, &ipc_server::on_server_connection_pending);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setMaxPendingConnections(1);
}

ipc_server::~ipc_server()
{
    if (peer) {
        disconnect(peer_ready_read);
        disconnect(peer_disconnected);
        if (peer->isOpen())
            peer->close();
    }
    server.close();
}

bool ipc_server::listen(const QString& endpoint)
{
    if (server.isListening())
        server.close();

    // A server that answers under the name is alive, maybe another instance. Its socket file
    // is not ours to remove, nor to replace: listening puts a new socket file over the old one.
    QLocalSocket probe;
    probe.connectToServer(endpoint, QIODevice::ReadWrite);
    if (probe.waitForConnected(100)) {
        probe.abort();
        qWarning() << "Failed to listen on endpoint" << endpoint << "- a running server answers there";
        return false;
    }
    if (server.listen(endpoint))
        return true;
    qWarning() << "Failed to listen on endpoint" << endpoint
               << " trying to clean up a previously exising LocalServer that didn't shutdown properly";
    QLocalServer::removeServer(endpoint);
    return server.listen(endpoint);
}

bool ipc_server::is_listening() const
{
    return server.isListening();
}

bool ipc_server::is_connected() const
{
    return peer != nullptr;
}

void ipc_server::do_call(const QString& function, const QByteArray& args)
{
    if (!peer) {
        qCritical() << "Trying to call a function without peer connected";
        return;
    }
    write_frame(peer, function, args);
}

void ipc_server::on_server_connection_pending()
{
    if (server.hasPendingConnections())
        qDebug() << "New pending IPC connection";
    if (peer) {
        qDebug() << "Already have a peer. Skipping";
        return;
    }
    qDebug() << "Accepting new peer";
    peer = server.nextPendingConnection();
    if (!peer)
        return;
    reset_input();
    peer_ready_read = connect(peer, &QLocalSocket::readyRead, this, &ipc_server::on_peer_received_data);
    peer_disconnected = connect(peer, &QLocalSocket::disconnected, this, &ipc_server::on_peer_closed);
    // A connection that waited may have brought its frames already; no readyRead repeats them.
    if (peer->bytesAvailable() > 0)
        read_frames(peer);
}

void ipc_server::on_peer_received_data()
{
    if (peer)
        read_frames(peer);
}

void ipc_server::on_peer_closed()
{
    if (!peer) {
        qDebug() << "Peer closing connection but no peer assigned. What is going on?";
        return;
    }
    qDebug() << "Peer closing connection";
    disconnect(peer_ready_read);
    disconnect(peer_disconnected);
    reset_input();
    peer->deleteLater();
    peer = nullptr;
    // The server stops taking connections while its one pending place is filled, so no later
    // connection would ever hand the waiting one over: take it now.
    if (server.hasPendingConnections())
        QTimer::singleShot(0, this, &ipc_server::on_server_connection_pending);
}

} // namespace zo
