/*
 * Keeps one socket to a named server and passes what arrives on it to the base class. The name
 * given to use is remembered, so do_call can connect again by itself when the socket is closed.
 */
#include "zo/ipc/ipc_client.h"

#include <QDebug>

namespace zo {

ipc_client::ipc_client(QObject* parent) : ipc(parent)
{
    connect(&socket, &QLocalSocket::readyRead, this, &ipc_client::on_received_data);
    connect(&socket, &QLocalSocket::disconnected, this, &ipc_client::on_server_closed);
}

ipc_client::~ipc_client()
{
    // Closing can emit disconnected, which must not reach on_server_closed during destruction.
    socket.disconnect(this);
    if (socket.isOpen())
        socket.close();
}

void ipc_client::use(const QString& endpoint_)
{
    if (endpoint_.isEmpty()) {
        qCritical("ipc_client::use called with empty endpoint. Returning now.");
        return;
    }
    // While the socket is open, even a different name is ignored and not remembered.
    if (socket.isOpen())
        return;
    endpoint = endpoint_;
    reset_input();
    socket.connectToServer(endpoint, QIODevice::ReadWrite);
    socket.waitForConnected(100);
}

bool ipc_client::is_connected() const
{
    return socket.isOpen();
}

void ipc_client::do_call(const QString& function, const QByteArray& args)
{
    if (!is_connected()) {
        if (endpoint.isEmpty()) {
            qCritical("IPC endpoint is not set! Aborting do_call");
            return;
        }
        // Half a frame left from the former connection would otherwise be joined to the first
        // bytes of the new one.
        reset_input();
        socket.connectToServer(endpoint, QIODevice::ReadWrite);
        socket.waitForConnected(100);
        if (!is_connected()) {
            qCritical("IPC connection %s not open!", qUtf8Printable(endpoint));
            return;
        }
    }
    write_frame(&socket, function, args);
}

void ipc_client::on_received_data()
{
    read_frames(&socket);
}

void ipc_client::on_server_closed()
{
    qWarning() << "Server closed connection";
    if (socket.isOpen())
        socket.close();
    reset_input();
}

} // namespace zo
