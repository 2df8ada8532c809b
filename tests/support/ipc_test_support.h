#pragma once

// Raw-byte helpers for the channel tests: a plain socket writes and reads exact bytes, so a
// mistake in the channel's own encoder can't cancel out against the same mistake in a decoder.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

class QIODevice;
class QTcpServer;

namespace zo {
class ipc_v2_server;
}

namespace ipc_test {

// Runs the event loop until `done` or timeout_ms; the last answer of `done`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);
// Runs the event loop for about `ms`.
void spin(int ms);
// Waits until `device` has at least `count` bytes and reads exactly that many (fewer on time-out).
QByteArray read_exactly(QIODevice& device, int count, int timeout_ms = 5000);

// Makes the server listen on an endpoint whose port is free now (tests run in parallel);
// the endpoint's name.
QString listen_anywhere(zo::ipc_v2_server& server, bool paused = false);
// The same for a plain QTcpServer.
QString listen_raw_anywhere(QTcpServer& server);
// Endpoint names for a listener started elsewhere, to try one after the other.
QString next_endpoint(int i);
// A name whose port nobody listens on now.
QString free_endpoint();

// Bytes from hex text; blanks are ignored ("00 00 00 02 00 3C").
QByteArray hex(const char* text);

// Frames written with Qt's own stream at version 17, independently of the channel's encoder.
// `trailing` bytes go into the payload after its value.
QByteArray qt_command_frame(qint32 id, const QString& command, const QVariant& args,
                            const QByteArray& trailing = QByteArray());
QByteArray qt_reply_frame(qint32 id, const QVariant& result, const QString& tag = QStringLiteral("<"),
                          const QByteArray& trailing = QByteArray());
QByteArray qt_call_frame(const QString& function, const QVariant& args, const QByteArray& trailing = QByteArray());

} // namespace ipc_test
