#pragma once

#include "zo/ipc/ipc_v2.h"

class QTcpSocket;

namespace zo {

// The connecting side of the command channel. No reconnection: after a disconnection it stays
// unconnected until connect_to_endpoint is called again.
class ipc_v2_client : public ipc_v2 {
    Q_OBJECT

public:
    explicit ipc_v2_client(QObject* parent = nullptr);

    // Connects to 127.0.0.1 at port_from_endpoint(endpoint), waiting at most 100 ms; emits
    // ready() once connected. A server run by another user is left at once and gives false.
    bool connect_to_endpoint(const QString& endpoint);

    bool is_connected() const override;
    QAbstractSocket::SocketError error() const override;
    QString error_string() const override;
    void send_data(const QByteArray& frame) override;
    // The endpoint name given to connect_to_endpoint.
    QString name() const override;

private:
    void on_connected();

    QString endpoint;
    QTcpSocket* socket;
};

} // namespace zo
