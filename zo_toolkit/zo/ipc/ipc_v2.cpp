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

void ipc_v2::set_verbose(bool on)
{
    verbose = on;
}

void ipc_v2::begin_connection()
{
    ++connection_number;
    connection_open = true;
    connection_closing = false;
    connection_device = nullptr;
    input.clear();
    input_offset = 0;
}

void ipc_v2::end_connection()
{
    // Commands of a peer that has gone are not run: a flood it left behind must not hold up the
    // next peer. Replies stay queued; they answer this side's own commands.
    if (connection_open && !command_queue.isEmpty())
        qDebug("%s: Dropping %d queued command(s) of a closed connection.", qUtf8Printable(name()),
               static_cast<int>(command_queue.size()));
    command_queue.clear();
    ++connection_number;
    connection_open = false;
    connection_closing = false;
    connection_device = nullptr;
    input.clear();
    input_offset = 0;
}

void ipc_v2::schedule_next_command(int delay_ms)
{
    QTimer::singleShot(delay_ms, Qt::PreciseTimer, this, [this] { execute_next_command(); });
}

void ipc_v2::read_data(QIODevice* device)
{
    if (!device)
        return;
    const QByteArray arrived = device->readAll();
    // After an unreadable frame nothing more of the connection is read.
    if (!connection_open || connection_closing)
        return;
    connection_device = device;
    input += arrived;
    take_frames(true);
}

void ipc_v2::take_frames(bool schedule)
{
    // Only commands of the current connection wait in the queue (end_connection drops the rest).
    // Past the bound the frames stay unread until the queue has room again.
    while (connection_open && !connection_closing && command_queue.size() < max_waiting_commands) {
        const QByteArray rest = QByteArray::fromRawData(input.constData() + input_offset,
                                                        static_cast<int>(input.size() - input_offset));
        ipc_wire::command_frame frame;
        qint64 consumed = 0;
        const ipc_wire::read_status status = ipc_wire::read_command_frame(rest, frame, consumed);
        if (status == ipc_wire::read_status::incomplete)
            break;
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
    // Drop what was taken once it is most of the buffer: amortised linear however many frames
    // one arrival brings.
    if (input_offset > 0 && input_offset * 2 >= input.size()) {
        input.remove(0, static_cast<int>(input_offset));
        input_offset = 0;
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
    if (!connection_closing || !command_queue.isEmpty())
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
    // The queue has room again for frames that waited; they follow at the usual 5 ms.
    take_frames(false);
    if (!command_queue.isEmpty() && !paused)
        schedule_next_command(5);
    // A refused connection closes once its last command is answered.
    close_if_done();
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
    send_data(ipc_wire::encode_command_frame(QStringLiteral(">"), response->id,
                                             ipc_wire::encode_command_payload(command, args)));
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
