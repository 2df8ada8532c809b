#pragma once

#include "zo/ipc/ipc.h"

#include <QLocalServer>
#include <QMetaObject>

class QLocalSocket;

namespace zo {

// The listening side of the local-socket channel. Only the user who runs the program may
// connect (the socket file is owner-only). One peer at a time: one further connection waits in
// the server's pending list and becomes the peer when the current one has gone.
class ipc_server : public ipc {
    Q_OBJECT

public:
    explicit ipc_server(QObject* parent = nullptr);
    ~ipc_server() override;

    // Listens on the name. A live server's name is left alone and the listen fails; a socket
    // file that no server answers any more is replaced.
    bool listen(const QString& endpoint);
    [[nodiscard]] bool is_listening() const;

    bool is_connected() const override;
    void do_call(const QString& function, const QByteArray& args) override;

private slots:
    void on_server_connection_pending();
    void on_peer_received_data();
    void on_peer_closed();

private:
    QLocalServer server;
    QLocalSocket* peer = nullptr;
    QMetaObject::Connection peer_ready_read;
    QMetaObject::Connection peer_disconnected;
};

} // namespace zo
