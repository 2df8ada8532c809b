/*
 * Tracks the outcome of one command and announces it through queued signals. complete() and fail()
 * set the flags that wait() polls while it processes events, so a reply handled inside that loop
 * ends the wait.
 */
#include "zo/ipc/ipc_v2_response.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QTimer>

#include <mutex>

namespace zo {

ipc_v2_response::ipc_v2_response(QObject* parent) : QObject(parent)
{
    // Lets error() travel through queued connections under either spelling of its type.
    static std::once_flag registered;
    std::call_once(registered, [] {
        qRegisterMetaType<ipc_v2_response::ipc_v2_error>("zo::ipc_v2_response::ipc_v2_error");
        qRegisterMetaType<ipc_v2_response::ipc_v2_error>("ipc_v2_error");
    });
}

void ipc_v2_response::complete()
{
    completed = true;
    // Qt delivers events posted to one object in posting order, which puts ready() before
    // finished(); both are dropped if the response is destroyed first.
    QMetaObject::invokeMethod(this, [this] { emit ready(this); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void ipc_v2_response::fail(ipc_v2_error code)
{
    if (aborted)
        return;
    completed = false;
    QMetaObject::invokeMethod(this, [this, code] { emit error(code); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

bool ipc_v2_response::wait(int timeout_ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    if (timeout_ms >= 0)  // Qt refuses negative intervals; an idle timer counts as run out
        timer.start(timeout_ms);
    for (;;) {
        // remainingTime() is 0 when overdue and -1 when the timer is idle, as after firing or for
        // a timeout_ms of -5.
        if (timer.remainingTime() <= 0) {
            // A reply that came before wait() was called counts even with a time-out of 0.
            if (completed && !aborted)
                return true;
            fail(Timeout);
            return false;
        }
        // The time-out is checked only between slices, so a slow handler run here prolongs the
        // wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        if (aborted)
            return false;
        if (completed) {
            timer.stop();
            return true;
        }
    }
}

void ipc_v2_response::abort()
{
    aborted = true;
}

bool ipc_v2_response::is_ready() const
{
    return completed && !aborted;
}

QVariant ipc_v2_response::result() const
{
    return value;
}

} // namespace zo
