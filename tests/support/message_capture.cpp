#include "support/message_capture.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

namespace zo_test {
namespace {

// Captures may be nested (a fixture's and a test's own): every live one collects every message,
// and the handler before the first comes back when the last ends.
QMutex capture_mutex;
QList<message_capture*> live_captures;
QtMessageHandler handler_before = nullptr;

} // namespace

message_capture::message_capture()
{
    QMutexLocker lock(&capture_mutex);
    if (live_captures.isEmpty())
        handler_before = qInstallMessageHandler(&message_capture::handler);
    live_captures.append(this);
}

message_capture::~message_capture()
{
    QMutexLocker lock(&capture_mutex);
    live_captures.removeOne(this);
    if (live_captures.isEmpty())
        qInstallMessageHandler(handler_before);
}

void message_capture::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const char* level = type == QtDebugMsg      ? "Debug"
                        : type == QtInfoMsg     ? "Info"
                        : type == QtWarningMsg  ? "Warning"
                        : type == QtCriticalMsg ? "Critical"
                                                : "Fatal";
    const QString line = QStringLiteral("%1: %2").arg(QLatin1String(level), text);
    QMutexLocker lock(&capture_mutex);
    for (message_capture* capture : live_captures)
        capture->messages_.append(line);
}

QStringList message_capture::messages() const
{
    QMutexLocker lock(&capture_mutex);
    return messages_;
}

int message_capture::count_containing(const QString& part) const
{
    int count = 0;
    for (const QString& message : messages())
        count += message.contains(part) ? 1 : 0;
    return count;
}

} // namespace zo_test
