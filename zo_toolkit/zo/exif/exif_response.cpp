/*
 * Passes one command's outcome from the thread that answers it to the thread that waits for it.
 * complete() and fail() set their flags before they emit, and wait() decides by the flags alone,
 * so finished() serves only to wake it early. An abort outranks a reply: once is_aborted is set, a
 * ready handle counts as refused too.
 */
#include "zo/exif/exif_response.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace zo {

exif_response::exif_response(int id_, QObject* parent)
    : QObject(parent)
    , id(id_)
    , created_ms(QDateTime::currentMSecsSinceEpoch())
{
}

void exif_response::complete()
{
    if (is_aborted.load(std::memory_order_acquire))
        return;
    is_ready.store(true, std::memory_order_release);
    emit ready(this);
    emit finished();
}

void exif_response::fail(zo::exif_error code)
{
    if (is_aborted.load(std::memory_order_acquire))
        return;
    is_ready.store(false, std::memory_order_release);
    // Stored before is_failed, so a thread that sees the failure also sees its cause.
    is_out_of_memory.store(code == exif_error::out_of_memory, std::memory_order_release);
    is_failed.store(true, std::memory_order_release);
    emit error(code);
    emit finished();
}

bool exif_response::is_ok() const
{
    return is_ready.load(std::memory_order_acquire) && !is_aborted.load(std::memory_order_acquire);
}

QByteArray exif_response::get_data() const
{
    return data;
}

void exif_response::abort()
{
    is_aborted.store(true, std::memory_order_release);
}

bool exif_response::wait(int timeout_ms)
{
    // A negative time-out would make a deadline that never expires, so it counts as 0.
    const QDeadlineTimer deadline(qMax(0, timeout_ms), Qt::PreciseTimer);
    enum class outcome { pending, accepted, refused, timed_out };

    const auto check = [&] {
        // Flags come before the deadline: a reply that is already in is accepted even when the
        // time has run out, also with a time-out of 0.
        if (is_ready.load(std::memory_order_acquire))
            return is_aborted.load(std::memory_order_acquire) ? outcome::refused : outcome::accepted;
        if (is_aborted.load(std::memory_order_acquire) || is_failed.load(std::memory_order_acquire))
            return outcome::refused;
        return deadline.hasExpired() ? outcome::timed_out : outcome::pending;
    };

    outcome result = check();
    if (result == outcome::pending) {
        // A nested loop rather than polling processEvents: that returns at once when nothing is
        // pending and would spin a core for as long as ExifTool takes. The worker's finished()
        // wakes the loop at once; the 10 ms tick catches the deadline and an abort.
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            result = check();
            if (result != outcome::pending)
                loop.quit();
        });
        // Queued, so the check runs on the waiting thread and not on the one that emits: result
        // and loop are touched by one thread only.
        const auto woken = QObject::connect(this, &exif_response::finished, &loop, [&] {
            result = check();
            if (result != outcome::pending)
                loop.quit();
        }, Qt::QueuedConnection);
        // A reply that came between the first check and the connect emitted finished() unheard;
        // looking again finds it without entering the loop.
        result = check();
        if (result == outcome::pending) {
            tick.start();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        QObject::disconnect(woken);
    }

    // An abort may have come since the last check, and an aborted handle must emit nothing.
    if (result == outcome::timed_out && !is_aborted.load(std::memory_order_acquire)) {
        emit error(exif_error::timeout);
        emit finished();
    }
    return result == outcome::accepted;
}

} // namespace zo
