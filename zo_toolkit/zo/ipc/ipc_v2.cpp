#include "zo/ipc/ipc_v2.h"

#include "zo/ipc/ipc_v2_response.h"
#include "zo/ipc/ipc_wire.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QDateTime>
#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <string>

namespace zo {

ipc_v2::ipc_v2(QObject* parent) : QObject(parent) {}

ipc_v2::~ipc_v2() = default;

quint16 ipc_v2::port_from_endpoint(const QString& endpoint)
{
    quint16 sum = 0;
    for (const char byte : endpoint.toUtf8())
        sum = static_cast<quint16>(sum + static_cast<qint8>(byte));
    return static_cast<quint16>(1025 + sum % 64511);
}

void ipc_v2::register_void_command(const QString& name, const std::function<void(QVariantMap)>& handler)
{
    if (!handler) {
        handlers.insert(name, handler_type());
        return;
    }
    handlers.insert(name, [handler](QVariantMap args) {
        handler(std::move(args));
        return QVariant();
    });
}

void ipc_v2::register_command(const QString& name, const handler_type& handler)
{
    handlers.insert(name, handler);
}

void ipc_v2::pause()
{
    paused = true;
}

void ipc_v2::resume()
{
    paused = false;
    schedule_next_command(0);
}

void ipc_v2::set_command_runner(command_runner replacement)
{
    runner = std::move(replacement);
}

void ipc_v2::set_verbose(bool on)
{
    verbose = on;
}

void ipc_v2::begin_connection(QIODevice* device)
{
    switch_connection(device);
}

void ipc_v2::end_connection()
{
    if (!connection_open)
        return;
    // A peer may send its commands and close without waiting for the replies: what it sent
    // still runs, as far as the bound allows, ahead of any later connection's commands. The
    // rest of a flood is dropped, so that it cannot hold up the next peer.
    if (!connection_closing) {
        ending_connection = true;  // an unreadable frame at the end needs no close of its own
        take_frames(!executing_command && command_queue.isEmpty());
        ending_connection = false;
        const bool unread = input.size() > input_offset ||
                            (connection_device && connection_device->bytesAvailable() > 0) || holds_more();
        if (unread && waiting_commands_of(connection_number) >= max_waiting_commands)
            qDebug("%s: Dropping what a closed connection sent beyond the %d commands that may wait.",
                   qUtf8Printable(name()), max_waiting_commands);
    }
    switch_connection(nullptr);
}

void ipc_v2::switch_connection(QIODevice* device)
{
    ++connection_number;
    connection_open = device != nullptr;
    connection_closing = false;
    reading_stopped = false;
    connection_device = device;
    input.clear();
    input_offset = 0;
}

void ipc_v2::schedule_next_command(int delay_ms)
{
    QTimer::singleShot(delay_ms, Qt::PreciseTimer, this, [this] { execute_next_command(); });
}

bool ipc_v2::current_connection_has_commands() const
{
    return (executing_command && executing_connection == connection_number) || waiting_commands_of(connection_number) > 0;
}

void ipc_v2::stop_reading_connection()
{
    reading_stopped = true;
}

int ipc_v2::waiting_commands_of(quint64 connection) const
{
    return static_cast<int>(std::count_if(command_queue.cbegin(), command_queue.cend(),
                                          [connection](const queued_command& c) { return c.connection == connection; }));
}

void ipc_v2::read_data(QIODevice* device)
{
    // After an unreadable frame nothing more of the connection is read.
    if (!device || !connection_open || connection_closing || reading_stopped)
        return;
    connection_device = device;
    take_frames(true);
}

QByteArray ipc_v2::read_held(qint64)
{
    return QByteArray();
}

bool ipc_v2::holds_more()
{
    return false;
}

bool ipc_v2::read_more()
{
    QByteArray more;
    if (connection_device) {
        const qint64 available = std::min(connection_device->bytesAvailable(), read_chunk_bytes);
        if (available > 0)
            more = connection_device->read(available);
    }
    // What the device read comes first; the system holds only what followed it.
    if (more.isEmpty() && ending_connection)
        more = read_held(read_chunk_bytes);
    if (more.isEmpty())
        return false;
    // Only a frame not yet whole is left in front: drop what was taken before it first.
    input.remove(0, static_cast<int>(input_offset));
    input_offset = 0;
    input += more;
    return true;
}

void ipc_v2::take_frames(bool schedule)
{
    // While the queue is full nothing is read, and a socket stops reading once its own buffer
    // is full: the rest waits in the system's buffers, and the sender is held up.
    while (connection_open && !connection_closing && (!reading_stopped || ending_connection)
           && waiting_commands_of(connection_number) < max_waiting_commands) {
        const QByteArray rest = QByteArray::fromRawData(input.constData() + input_offset,
                                                        static_cast<int>(input.size() - input_offset));
        ipc_wire::command_frame frame;
        qint64 consumed = 0;
        const ipc_wire::read_status status = ipc_wire::read_command_frame(rest, frame, consumed);
        if (status == ipc_wire::read_status::incomplete) {
            if (read_more())
                continue;
            break;
        }
        QString why;
        if (status == ipc_wire::read_status::complete && dispatch(frame, schedule, why)) {
            input_offset += consumed;
            continue;
        }
        if (status == ipc_wire::read_status::corrupt)
            why = QStringLiteral("a count no frame may hold");
        refuse_connection(why.isEmpty() ? QStringLiteral("unreadable payload") : why);
        return;
    }
}

void ipc_v2::refuse_connection(const QString& why)
{
    qWarning("%s: Unreadable frame received (%s); closing the connection.", qUtf8Printable(name()),
             qUtf8Printable(why));
    connection_closing = true;
    input.clear();
    input_offset = 0;
    // The frames read before it are answered first; close_if_done closes after the last reply.
    close_if_done();
}

void ipc_v2::close_if_done()
{
    if (!connection_closing || ending_connection || waiting_commands_of(connection_number) > 0 ||
        (executing_command && executing_connection == connection_number))
        return;
    QIODevice* device = connection_device;
    if (!device)
        return;
    connection_device = nullptr;
    // The socket's disconnected() follows, at once or once the replies are written, and ends
    // the connection.
    if (auto* socket = qobject_cast<QAbstractSocket*>(device))
        socket->disconnectFromHost();
    else
        device->close();
}

bool ipc_v2::dispatch(const ipc_wire::command_frame& frame, bool schedule, QString& why)
{
    if (frame.tag == QLatin1String(">")) {
        QString command;
        QVariant args;
        if (!ipc_wire::decode_command_payload(frame.payload, command, args, &why))
            return false;
        // Arguments that are not a map run the handler with an empty map.
        command_queue.append({command, frame.id, args.toMap(), connection_number});
        if (!paused && schedule)
            schedule_next_command(0);
        return true;
    }
    QVariant result;
    if (!ipc_wire::decode_variant(frame.payload, result, &why))
        return false;
    // A reply that nothing waits for would be ignored when handled: it is not queued, so replies
    // never queue beyond the commands this side has sent.
    if (!pending.contains(frame.id) || std::any_of(reply_queue.cbegin(), reply_queue.cend(),
                                                   [&](const queued_reply& r) { return r.id == frame.id; }))
        return true;
    reply_queue.append({frame.id, result});
    QTimer::singleShot(0, this, [this] { execute_next_reply(); });
    return true;
}

namespace {

// A handler that throws must not unwind through the timer that runs it.
QVariant run_handler(const ipc_v2::handler_type& handler, const QVariantMap& args, QString& failure)
{
    try {
        return handler(args);
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (const std::string& text) {  // the toolkit's assertion throws its text
        failure = QString::fromStdString(text).trimmed();
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    return QVariant();
}

} // namespace

void ipc_v2::execute_next_command()
{
    if (executing_command || command_queue.isEmpty())
        return;
    executing_command = true;
    const queued_command entry = command_queue.takeFirst();
    executing_connection = entry.connection;
    if (!runner) {
        run_command(entry);
        return;
    }
    const QPointer<ipc_v2> alive(this);
    runner([alive, entry] {
        if (alive)
            alive->run_command(entry);
    });
}

void ipc_v2::run_command(const queued_command& entry)
{
    const QByteArray command = entry.command.toUtf8();
    const auto found = handlers.constFind(entry.command);
    if (found == handlers.constEnd()) {
        qDebug("%s: No handler registered for command '%s' (%d) .", qUtf8Printable(name()), command.constData(),
               entry.id);
        send_reply(entry.id, QVariant(), entry.command, entry.connection);
    } else if (*found) {
        const handler_type handler = *found;  // a handler may register anew while it runs
        if (verbose)
            qDebug("%s: Executing handler for command '%s' (%d).", qUtf8Printable(name()), command.constData(),
                   entry.id);
        const QDateTime start = QDateTime::currentDateTime();
        QString failure;
        const QVariant result = run_handler(handler, entry.args, failure);
        const QDateTime end = QDateTime::currentDateTime();
        if (!failure.isEmpty())
            qWarning("%s: Handler for command '%s' (%d) failed: %s", qUtf8Printable(name()), command.constData(),
                     entry.id, qUtf8Printable(failure));
        if (verbose)
            qDebug("%s: Handler call for command '%s' (%d) took %dms.", qUtf8Printable(name()), command.constData(),
                   entry.id, static_cast<int>(start.msecsTo(end)));
        send_reply(entry.id, result, entry.command, entry.connection);
    }

    // Work the handler deferred runs here, while later commands wait in the queue.
    const QPointer<ipc_v2> alive(this);
    QCoreApplication::processEvents();
    if (!alive)
        return;
    executing_command = false;
    executing_connection = 0;
    // The queue has room again for frames that waited; they follow at the usual 5 ms.
    take_frames(false);
    if (!command_queue.isEmpty() && !paused)
        schedule_next_command(5);
    // A refused connection closes once its last command is answered.
    close_if_done();
    command_done();
}

void ipc_v2::send_reply(int id, const QVariant& result, const QString& command, quint64 connection)
{
    if (!connection_open || connection != connection_number) {
        qDebug("%s: Dropping reply for command '%s' (%d): its connection has ended.", qUtf8Printable(name()),
               qUtf8Printable(command), id);
        return;
    }
    const QByteArray frame =
        ipc_wire::encode_command_frame(QStringLiteral("<"), id, ipc_wire::encode_variant(result));
    qDebug("%s: Sending reply for command '%s' (%d).", qUtf8Printable(name()), qUtf8Printable(command), id);
    send_data(frame);
}

ipc_v2_response* ipc_v2::send_command(const QString& command, const QVariantMap& args)
{
    auto* response = new ipc_v2_response(this);
    response->id = next_id++;
    response->sent_ms = QDateTime::currentMSecsSinceEpoch();
    response->command = command;
    qDebug("%s: Sending command '%s' (%d)", qUtf8Printable(name()), qUtf8Printable(command), response->id);
    // Sent while a command executes, it belongs to that command's peer, not to a later one.
    if (executing_command && (!connection_open || executing_connection != connection_number)) {
        qDebug("%s: Dropping command '%s' (%d): the connection it answers has ended.", qUtf8Printable(name()),
               qUtf8Printable(command), response->id);
    } else {
        send_data(ipc_wire::encode_command_frame(QStringLiteral(">"), response->id,
                                                 ipc_wire::encode_command_payload(command, args)));
    }
    pending.insert(response->id, response);
    return response;
}

void ipc_v2::send_command_detached(const QString& command, const QVariantMap& args)
{
    ipc_v2_response* response = send_command(command, args);
    connect(response, &ipc_v2_response::finished, response, &QObject::deleteLater);
}

QVariant ipc_v2::call(const QString& command, const QVariantMap& args, int timeout_ms)
{
    ipc_v2_response* response = send_command(command, args);
    QVariant result;
    if (response->wait(timeout_ms)) {
        result = response->value;
    } else {
        pending.remove(response->id);
        response->aborted = true;
        qDebug("%s: Command '%s' (%d) timed out after %dms", qUtf8Printable(name()), qUtf8Printable(command),
               response->id, timeout_ms);
    }
    response->deleteLater();
    return result;
}

void ipc_v2::execute_next_reply()
{
    if (executing_reply || reply_queue.isEmpty()) {
        qDebug("%s Returning. executing_reply=%d, reply_queue.isEmpty()=%d", Q_FUNC_INFO, executing_reply ? 1 : 0,
               reply_queue.isEmpty() ? 1 : 0);
        return;
    }
    executing_reply = true;
    const queued_reply entry = reply_queue.takeFirst();
    handle_reply(entry.id, entry.result);
    executing_reply = false;
    if (!reply_queue.isEmpty())
        QTimer::singleShot(5, Qt::PreciseTimer, this, [this] { execute_next_reply(); });
}

void ipc_v2::handle_reply(int id, const QVariant& result)
{
    // No entry: never sent here, already answered, given up by call(), or deleted by its owner.
    const QPointer<ipc_v2_response> response = pending.take(id);
    if (!response)
        return;
    qDebug("%s: Received reply for command '%s' (%d, took %lld ms)", qUtf8Printable(name()),
           qUtf8Printable(response->command), id,
           static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - response->sent_ms));
    response->value = result;
    if (!response->aborted)
        response->complete();
}

} // namespace zo
