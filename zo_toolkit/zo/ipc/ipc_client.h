#pragma once

#include "zo/ipc/ipc.h"

#include <QLocalSocket>

namespace zo {

// The connecting side of the local-socket channel. After the server closes, it connects again
// only at the next do_call or use.
class ipc_client : public ipc {
    Q_OBJECT

public:
    explicit ipc_client(QObject* parent = nullptr);
    ~ipc_client() override;

    // Connects to the server of that name, waiting at most 100 ms; does nothing while the
    // socket is open, and logs a critical line for an empty name.
    void use(const QString& endpoint);

    bool is_connected() const override;
    void do_call(const QString& function, const QByteArray& args) override;

private slots:
    void on_received_data();
    void on_server_closed();

private:
    QLocalSocket socket;
    QString endpoint;
};

} // namespace zo
