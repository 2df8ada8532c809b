#include "zo/core/thread_pool.h"

#include "zo/core/exception_text.h"

#include <QDebug>
#include <QString>

#include <chrono>

namespace zo {

thread_pool<void>::thread_pool(int count)
{
    workers.reserve(count);   // a negative count throws std::length_error here
    try {
        for (int i = 0; i < count; ++i)
            workers.push_back(std::make_unique<thread_wait>([this](zo::thread& self) { worker_loop(self); }));
    } catch (...) {
        // The workers already started would otherwise wait for work forever when the vector
        // joins them on the way out.
        stop_workers();
        throw;
    }
}

thread_pool<void>::thread_pool(single_tag)
    : thread_pool(1)
{
}

thread_pool<void>::~thread_pool()
{
    stop_workers();
}

void thread_pool<void>::stop_workers()
{
    // Setting the flag under the lock and waking everybody lets idle workers leave at once, so
    // static pools destroyed one after another at exit do not each wait out a time-out.
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    condition.notify_all();
    for (auto& worker : workers)
        worker.reset();   // joins; the worker first runs what is still queued
    workers.clear();
}

void thread_pool<void>::add_task(const task& new_task)
{
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(new_task);
    queued = static_cast<std::int64_t>(tasks.size());
    condition.notify_one();
}

bool thread_pool<void>::is_idle() const
{
    return queued.load() == 0 && busy.load() == 0;
}

void thread_pool<void>::worker_loop(zo::thread& self)
{
    // The pool's stop flag is looked at only when the queue is empty, so every queued task
    // runs before a worker leaves.
    while (!self.stop) {
        task current;
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (tasks.empty()) {
                if (stop)
                    return;
            } else {
                ++busy;
                taken = true;
                current = std::move(tasks.front());
                tasks.pop_front();
                queued = static_cast<std::int64_t>(tasks.size());
            }
        }
        if (taken) {
            try {
                current(self);
            } catch (...) {
                qWarning().noquote() << QString("%1 a pool task ended by an exception: %2")
                                            .arg(Q_FUNC_INFO, current_exception_text());
            }
            --busy;
            current = nullptr;
        }
        // At most one second per wait, so an idle worker wakes once a second.
        std::unique_lock<std::mutex> lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        condition.wait_until(lock, deadline, [this] { return !tasks.empty() || stop; });
    }
}

} // namespace zo
