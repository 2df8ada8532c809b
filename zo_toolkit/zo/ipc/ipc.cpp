/*
 * Carries named calls in both directions, leaving the connection itself to derived classes. An
 * outgoing call is encoded here and handed to the virtual do_call. Incoming bytes collect in
 * `input` until they form frames, whose calls are queued and run one at a time from the event
 * loop. Derived classes must call read_frames when data arrives and reset_input when the
 * connection changes.
 */
#include "zo/ipc/ipc.h"

#include "zo/ipc/ipc_wire.h"

#include <QDataStream>
#include <QDebug>
#include <QLocalSocket>
#include <QTimer>

#include <exception>
#include <string>

namespace zo {

ipc::ipc(QObject* parent) : QObject(parent) {}

ipc::~ipc() = default;

void ipc::register_callback(const QString& function, const callback_type& callback)
{
    if (callbacks.contains(function))
        qWarning() << "Overwriting callback" << function;
    if (!callback)
        qWarning() << "Callback for command" << function << "is null!";
    callbacks.insert(function, callback);
}

void ipc::call(const QString& function, const QVariantMap& args)
{
    const QByteArray bytes = ipc_wire::encode_variant(QVariant(args));
    qDebug() << "Trying to call" << function << "with args" << args;
    do_call(function, bytes);
}

void ipc::reset_input()
{
    input.clear();
}

void ipc::read_frames(QLocalSocket* socket)
{
    input += socket->readAll();
    // receive only queues and starts a timer, so no callback runs while `input` is still being cut
    // into frames.
    const bool readable = ipc_wire::take_frames(input, &ipc_wire::read_call_frame, [this](const ipc_wire::call_frame& f) {
        receive(f.function, f.args);
        return true;
    });
    if (readable)
        return;
    qWarning() << "Unreadable frame received; closing the connection";
    // The bytes left over cannot be relied on to start at a frame, so they go before the socket is
    // dropped. Calls queued from earlier frames still run.
    input.clear();
    socket->abort();
}

void ipc::receive(const QString& function, const QByteArray& args)
{
    QVariant value;
    QString why;
    if (!ipc_wire::decode_variant(args, value, &why))  // what does not decode stays invalid
        qCritical().noquote() << "Deserialized variant is not valid!" << value << QStringLiteral("(%1)").arg(why);
    else if (!value.isValid())
        qCritical() << "Deserialized variant is not valid!" << value;
    // An invalid value, or one that is not a map, becomes an empty map here, so the callback runs
    // even after the errors logged above.
    queue.append({function, value.toMap()});
    QTimer::singleShot(0, this, &ipc::execute_next);
}

void ipc::execute_next()
{
    // A callback that spins an event loop can let another timer fire in here. That call stays
    // queued and is picked up by the check after the running callback returns.
    if (executing || queue.isEmpty())
        return;
    executing = true;
    const queued_call entry = queue.takeFirst();
    run(entry.function, entry.args);
    // Reached after a failing callback too, because run catches whatever it throws. Were an
    // exception to escape, the flag would stay set and no later call would run.
    executing = false;
    if (!queue.isEmpty())
        QTimer::singleShot(5, Qt::PreciseTimer, this, &ipc::execute_next);
}

void ipc::run(const QString& function, const QVariantMap& args)
{
    qDebug() << "Trying to run" << function << "with args" << args;
    const auto found = callbacks.constFind(function);
    if (found == callbacks.constEnd()) {
        qWarning() << "No callback found for command" << function;
        return;
    }
    if (!*found) {
        qCritical() << "Callback for command" << function << "is null!";
        return;
    }
    const callback_type callback = *found;  // a callback may register anew while it runs
    // A callback that throws must not unwind through the timer that runs it.
    try {
        callback(args);
    } catch (const std::exception& e) {
        qWarning() << "Callback for command" << function << "failed:" << e.what();
    } catch (const std::string& text) {
        // A thrown std::string does not derive from std::exception, so it needs a handler of its
        // own to keep its text in the log.
        qWarning() << "Callback for command" << function << "failed:" << QString::fromStdString(text).trimmed();
    } catch (...) {
        qWarning() << "Callback for command" << function << "failed";
    }
}

bool ipc::write_frame(QLocalSocket* socket, const QString& function, const QByteArray& args)
{
    const QByteArray frame = ipc_wire::encode_call_frame(function, args);
    const qint64 written = socket->write(frame);
    // A full count means that the socket accepted the bytes, not that the other side has read
    // them. On an error write returns -1, which fails this test as well.
    if (written == frame.size()) {
        qDebug() << "Wrote" << written << "bytes to named pipe";
        return true;
    }
    qCritical() << "Could not write all data. Wrote" << written << "but needed to write" << frame.size() << "!";
    return false;
}

} // namespace zo
