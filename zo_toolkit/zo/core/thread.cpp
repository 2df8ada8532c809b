#include "zo/core/thread.h"
#include "zo/core/thread_wait.h"

#include "zo/core/exception_text.h"

#include <QDebug>
#include <QString>

#include <mutex>

namespace zo {

namespace {

// The process-wide thread counter: 0 until the first object takes 1.
std::int32_t next_thread_id()
{
    static std::mutex counter_mutex;
    static std::int32_t counter = 0;
    std::lock_guard<std::mutex> lock(counter_mutex);
    return ++counter;
}

} // namespace

thread::thread()
    : id(next_thread_id())
{
}

thread::thread(std::function<void(zo::thread&)> function)
    : id(next_thread_id())
{
    start(function);
}

thread::~thread()
{
    for (const auto& callback : on_stop)
        callback();
    for (const auto& callback : on_stop_thread)
        callback(*this);
    stop = true;
    join();
}

void thread::start(const std::function<void(zo::thread&)>& function)
{
    // Replacing a handle that still holds a joinable std::thread would end the process.
    join();
    finished = false;
    stop = false;
    thread_function = function;
    handle = std::make_shared<std::thread>(&thread::run, this);
}

void thread::join()
{
    if (handle && handle->joinable())
        handle->join();
}

void thread::run()
{
    // An exception leaving a thread ends the process; report it and end this thread normally.
    try {
        thread_function(*this);
    } catch (...) {
        qWarning().noquote() << QString("%1 thread %2 ended by an exception: %3")
                                    .arg(Q_FUNC_INFO).arg(id).arg(current_exception_text());
    }
    thread_function = nullptr;   // destroys the function object on the thread that ran it
    finished = true;
    stop = true;
    for (const auto& callback : on_finished)
        callback();
    for (const auto& callback : on_finished_thread)
        callback(*this);
}

thread_wait::thread_wait(std::function<void(zo::thread&)> function)
    : thread(std::move(function))
{
}

thread_wait::~thread_wait()
{
    join();
}

} // namespace zo
