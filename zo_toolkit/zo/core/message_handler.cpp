/*
 * Routes Qt log messages to the console and hands fatal ones on to an optional presenter.
 * message_handler() builds the complete line first, so the console lock is held only for the
 * output itself. The verbose flag, the lock and the presenter pointer are process-wide state that
 * the handler reads on each message it does not suppress.
 */
#include "zo/core/message_handler.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <iostream>

namespace zo {

bool message_verbose = false;

namespace {

// Atomic because it may be replaced while another thread is logging.
std::atomic<fatal_presenter> g_fatal_presenter{nullptr};

// False until static destruction destroys the lock; set by its holder's destructor.
std::atomic<bool> g_console_mutex_destroyed{false};

// The destructor body runs before the member is destroyed, so the flag is already set when the
// mutex goes.
struct console_mutex_holder {
    QMutex mutex;
    ~console_mutex_holder() { g_console_mutex_destroyed.store(true); }
};

// Trivially destructible, so it still holds its text for messages logged at static destruction.
// The length is given: QLatin1String's constructor from a bare pointer calls strlen, which is
// not a constant expression for every compiler.
constexpr char suppressed_text[] = "libpng warning: iCCP: known incorrect sRGB profile";
// The subtracted 1 leaves out the terminating NUL.
constexpr QLatin1String suppressed_message(suppressed_text, int(sizeof(suppressed_text) - 1));

} // namespace

QMutex* console_mutex()
{
    // Must come before the static below, which after its destruction would still yield a pointer
    // to the dead mutex.
    if (g_console_mutex_destroyed.load())
        return nullptr;
    static console_mutex_holder holder;
    return &holder.mutex;
}

void set_fatal_presenter(fatal_presenter presenter)
{
    g_fatal_presenter.store(presenter);
}

void install_message_handler(bool install, bool verbose)
{
    message_verbose = verbose;
    qInstallMessageHandler(install ? &message_handler : nullptr);
}

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == suppressed_message)
        return;

    QByteArray line = qFormatLogMessage(type, context, message).toUtf8();
    // Qt leaves file and function null when code is built without message context, the default for
    // release builds.
    if ((message_verbose || type == QtFatalMsg) && context.file && context.function) {
        line += " (";
        line += context.file;
        line += ':';
        line += QByteArray::number(context.line);
        line += ", ";
        line += context.function;
        line += ')';
    }

    const char* prefix = nullptr;
    std::ostream* stream = nullptr;
    switch (type) {
    case QtDebugMsg:    prefix = "Debug: ";    stream = &std::cout; break;
    case QtInfoMsg:     prefix = "Info: ";     stream = &std::cout; break;
    case QtWarningMsg:  prefix = "Warning: ";  stream = &std::cout; break;
    case QtCriticalMsg: prefix = "Critical: "; stream = &std::cerr; break;
    case QtFatalMsg:    prefix = "Fatal: ";    stream = &std::cerr; break;
    }
    // A type outside the five cases has no stream, and its message is dropped.
    if (!stream)
        return;

    {
        // This scope ends before the presenter runs: a presenter that logs would re-enter the
        // handler and block on this non-recursive mutex.
        QMutex* mutex = console_mutex();
        if (mutex)
            mutex->lock();
        *stream << prefix;
        // Writing by length keeps text after an embedded NUL.
        stream->write(line.constData(), line.size());
        *stream << std::endl;
        stream->flush();
        if (mutex)
            mutex->unlock();
    }

    if (type != QtFatalMsg)
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    const fatal_presenter presenter = g_fatal_presenter.load();
    if (app && presenter && QThread::currentThread() == app->thread())
        presenter(message);
}

} // namespace zo
