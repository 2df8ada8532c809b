#pragma once

// The older command channel over local sockets (a Unix socket here, a named pipe on Windows).
// A call names a function and passes a map of named arguments; the other side runs the
// callback registered under that name. Calls carry no id and get no reply; both sides can call
// and receive. Frames are those of zo/ipc/ipc_wire.h. GUI thread only.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QLocalSocket;

namespace zo {

class ipc : public QObject {
    Q_OBJECT

public:
    using callback_type = std::function<void(QVariantMap)>;
    struct queued_call {
        QString function;
        QVariantMap args;
    };

    explicit ipc(QObject* parent = nullptr);
    ~ipc() override;

    // Replaces an earlier callback of the name with a warning; an empty one is stored all the
    // same, with a warning, and a call of it is then logged as critical.
    void register_callback(const QString& function, const callback_type& callback);
    // Sends the call to the other side.
    void call(const QString& function, const QVariantMap& args);

    virtual bool is_connected() const = 0;
    // Writes one frame: the function name and `args`, a byte string holding one QVariant.
    virtual void do_call(const QString& function, const QByteArray& args) = 0;

public slots:
    // Runs the first queued call; later ones follow 5 ms apart.
    void execute_next();

protected:
    // Reads every complete frame `socket` has brought and queues its call. A frame that can
    // never be read closes the connection with a warning; arguments that do not decode give an
    // empty map.
    void read_frames(QLocalSocket* socket);
    // One write of a whole frame, logged; false when no byte or not every byte was taken.
    bool write_frame(QLocalSocket* socket, const QString& function, const QByteArray& args);
    // Forgets a partial frame, when the connection it came from has gone.
    void reset_input();

private:
    void receive(const QString& function, const QByteArray& args);
    void run(const QString& function, const QVariantMap& args);

    QMap<QString, callback_type> callbacks;
    bool executing = false;
    QList<queued_call> queue;
    // Bytes of the connection that do not yet make a whole frame.
    QByteArray input;
};

} // namespace zo
