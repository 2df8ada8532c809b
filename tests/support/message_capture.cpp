#include "support/message_capture.h"

#include <QMutex>
#include <QMutexLocker>

namespace zo_test {
namespace {

QMutex capture_mutex;
QStringList* captured = nullptr;

} // namespace

message_capture::message_capture()
{
    QMutexLocker lock(&capture_mutex);
    captured = new QStringList();
    previous_ = qInstallMessageHandler(&message_capture::handler);
}

message_capture::~message_capture()
{
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&capture_mutex);
    delete captured;
    captured = nullptr;
}

void message_capture::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const char* level = type == QtDebugMsg      ? "Debug"
                        : type == QtInfoMsg     ? "Info"
                        : type == QtWarningMsg  ? "Warning"
                        : type == QtCriticalMsg ? "Critical"
                                                : "Fatal";
    QMutexLocker lock(&capture_mutex);
    if (captured)
        captured->append(QStringLiteral("%1: %2").arg(QLatin1String(level), text));
}

QStringList message_capture::messages() const
{
    QMutexLocker lock(&capture_mutex);
    return captured ? *captured : QStringList();
}

int message_capture::count_containing(const QString& part) const
{
    int count = 0;
    for (const QString& message : messages())
        count += message.contains(part) ? 1 : 0;
    return count;
}

} // namespace zo_test
