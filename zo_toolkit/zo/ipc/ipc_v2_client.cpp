/*
 * Opens a TCP connection to a port derived from the endpoint name and ties its socket to the
 * inherited command channel. The constructor wires the socket's signals; on_connected then checks
 * who owns the other end before it begins a channel connection. From there readyRead feeds
 * read_data, send_data writes frames out, and closing or disconnection ends the channel
 * connection.
 */
#include "zo/ipc/ipc_v2_client.h"

#include "zo/platform/tcp_socket_owner.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace zo {

ipc_v2_client::ipc_v2_client(QObject* parent) : ipc_v2(parent), socket(new QTcpSocket(this))
{
    connect(socket, &QTcpSocket::connected, this, &ipc_v2_client::on_connected);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        qDebug("Disconnected from %s.", qUtf8Printable(endpoint));
        end_connection();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] { read_data(socket); });
    // Closed here, or by Qt when a write fails: the connection ends while what it read is still
    // there to take.
    connect(socket, &QIODevice::aboutToClose, this, [this] { end_connection(); });
    // Once this much is unread, Qt stops reading from the system, so a busy peer is slowed by TCP
    // flow control.
    socket->setReadBufferSize(read_chunk_bytes);
}

void ipc_v2_client::on_connected()
{
    // Any user may listen on a port of 127.0.0.1: the commands of a stranger are not run.
    const tcp4_owner owner = tcp4_socket_owner({socket->peerAddress().toIPv4Address(), socket->peerPort()},
                                               {socket->localAddress().toIPv4Address(), socket->localPort()});
    if (!owner.is_open_and_of(current_user_id())) {
        qWarning("%s: The server at port %d is not of this user; disconnecting.", qUtf8Printable(name()),
                 socket->peerPort());
        socket->abort();
        return;
    }
    qDebug("Connected to %s.", qUtf8Printable(name()));
    // Comes before ready(), whose directly connected slots run at once and may already send
    // commands.
    begin_connection(socket);
    emit ready();
}

bool ipc_v2_client::connect_to_endpoint(const QString& endpoint_)
{
    // Set before connecting: on_connected can run inside waitForConnected and logs this name.
    endpoint = endpoint_;
    socket->connectToHost(QHostAddress::LocalHost, port_from_endpoint(endpoint), QIODevice::ReadWrite);
    // on_connected may have aborted the connection during the wait, hence the second check.
    return socket->waitForConnected(100) && is_connected();
}

bool ipc_v2_client::is_connected() const
{
    return socket->state() == QAbstractSocket::ConnectedState && socket->isValid() && socket->isOpen();
}

QAbstractSocket::SocketError ipc_v2_client::error() const
{
    return socket->error();
}

QString ipc_v2_client::error_string() const
{
    return socket->errorString();
}

QString ipc_v2_client::name() const
{
    return endpoint;
}

void ipc_v2_client::send_data(const QByteArray& frame)
{
    const qint64 written = socket->write(frame);
    if (written == -1)
        qWarning("%s: write() failed: %s (%d).", qUtf8Printable(name()), qUtf8Printable(socket->errorString()),
                 static_cast<int>(socket->error()));
    else if (written < frame.size())
        qWarning("%s: Failed to write all data to socket. (%lld/%lld)", qUtf8Printable(name()),
                 static_cast<long long>(written), static_cast<long long>(frame.size()));
    // Hands the system what it takes without blocking; any remainder stays in Qt's buffer.
    socket->flush();
}

} // namespace zo
