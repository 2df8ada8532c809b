#include "support/ipc_test_support.h"

#include "zo/ipc/ipc_v2_server.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>
#include <QTcpServer>
#include <QThread>

#include <unistd.h>

namespace ipc_test {

bool wait_until(const std::function<bool()>& done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

QByteArray read_exactly(QIODevice& device, int count, int timeout_ms)
{
    wait_until([&] { return device.bytesAvailable() >= count; }, timeout_ms);
    return device.read(count);
}

namespace {

// The port the program itself listens on in remote mode. The process tests start the program on
// it while other test binaries run: a test endpoint standing for the same port would take its
// place and answer the program's peer.
constexpr quint16 program_port = 3891;

QString avoiding_program_port(QString name)
{
    while (zo::ipc_v2::port_from_endpoint(name) == program_port)
        name += QLatin1Char('~');
    return name;
}

// Endpoint names for one purpose share a prefix, so their ports (the byte sums) keep to a range
// of their own while the tests of this binary run in parallel processes.
QString endpoint_name(int prefix_length, int i)
{
    return avoiding_program_port(QString(prefix_length, QLatin1Char('~')) +
                                 QStringLiteral("%1.%2").arg(::getpid()).arg(i));
}

} // namespace

QString listen_anywhere(zo::ipc_v2_server& server, bool paused)
{
    for (int i = 0; i < 500; ++i) {
        const QString name = avoiding_program_port(QStringLiteral("zo.test.%1.%2").arg(::getpid()).arg(i));
        if (server.listen(name, paused))
            return name;
    }
    return QString();
}

QString listen_raw_anywhere(QTcpServer& server)
{
    for (int i = 0; i < 500; ++i) {
        const QString name = endpoint_name(20, i);
        if (server.listen(QHostAddress::LocalHost, zo::ipc_v2::port_from_endpoint(name)))
            return name;
    }
    return QString();
}

QString next_endpoint(int i)
{
    return endpoint_name(30, i);
}

QString free_endpoint()
{
    for (int i = 0; i < 500; ++i) {
        const QString name = endpoint_name(40, i);
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, zo::ipc_v2::port_from_endpoint(name)))
            return name;
    }
    return QString();
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

namespace {

QDataStream& v17(QDataStream& s)
{
    s.setVersion(17);
    s.setByteOrder(QDataStream::BigEndian);
    return s;
}

} // namespace

QByteArray qt_command_frame(qint32 id, const QString& command, const QVariant& args, const QByteArray& trailing)
{
    QByteArray payload;
    QDataStream p(&payload, QIODevice::WriteOnly);
    v17(p) << command << args;
    payload += trailing;
    QByteArray frame;
    QDataStream f(&frame, QIODevice::WriteOnly);
    v17(f) << QStringLiteral(">") << id << payload;
    return frame;
}

QByteArray qt_reply_frame(qint32 id, const QVariant& result, const QString& tag, const QByteArray& trailing)
{
    QByteArray payload;
    QDataStream p(&payload, QIODevice::WriteOnly);
    v17(p) << result;
    payload += trailing;
    QByteArray frame;
    QDataStream f(&frame, QIODevice::WriteOnly);
    v17(f) << tag << id << payload;
    return frame;
}

QByteArray qt_call_frame(const QString& function, const QVariant& args, const QByteArray& trailing)
{
    QByteArray payload;
    QDataStream p(&payload, QIODevice::WriteOnly);
    v17(p) << args;
    payload += trailing;
    QByteArray frame;
    QDataStream f(&frame, QIODevice::WriteOnly);
    v17(f) << function << payload;
    return frame;
}

} // namespace ipc_test
