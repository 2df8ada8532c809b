/*
 * Counts each task in before it is queued and out when its body ends, under one mutex, so waiting
 * just compares two running totals.
 */
#include "zo/core/task_group.h"

#include <utility>

namespace zo {

task_group::~task_group()
{
    // Not wait(): rethrowing from a destructor would terminate the program, so an uncollected task
    // error is dropped here.
    wait_all();
}

void task_group::add(thread_pool<void>& pool, std::function<void(zo::thread&)> body)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted first because a worker may finish the task before add_task returns.
        ++added;
    }
    try {
        pool.add_task([this, body = std::move(body)](zo::thread& worker) {
            std::exception_ptr error;
            try {
                body(worker);
            } catch (...) {
                // Caught so that task_done still runs; otherwise wait_all would block forever.
                error = std::current_exception();
            }
            task_done(error);
        });
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        // Without this, wait_all would wait for a task that never runs.
        --added;
        throw;
    }
}

void task_group::task_done(std::exception_ptr error)
{
    // Notifying under the lock: once the waiter sees the count complete it may destroy the group,
    // and by then this task no longer touches it.
    std::lock_guard<std::mutex> lock(mutex);
    if (error && !first_error)
        first_error = std::move(error);
    ++finished;
    if (finished == added)
        all_done.notify_all();
}

void task_group::wait_all()
{
    std::unique_lock<std::mutex> lock(mutex);
    // With no tasks, 0 >= 0 returns at once.
    all_done.wait(lock, [this] { return finished >= added; });
}

void task_group::wait()
{
    wait_all();
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(error, first_error);
    }
    if (error)
        std::rethrow_exception(error);
}

std::int64_t task_group::finished_count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
}

} // namespace zo
