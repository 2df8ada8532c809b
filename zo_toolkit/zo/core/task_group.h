#pragma once

#include "zo/core/thread_pool.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace zo {

// The tasks of one run on a pool, counted by the run itself: wait() returns once this group's
// tasks are done, whatever else the pool still holds (work queued earlier by another caller is
// not waited for once this group's tasks ran).
//
// A task that throws (an assertion's text, zo::exception, bad_alloc) still counts as done; the
// first exception caught is rethrown by wait() on the calling thread after all tasks finished.
//
// One thread adds and waits. The destructor waits too, so a task never outlives the caller's
// stack objects it refers to, even when the caller leaves by an exception.
class task_group {
public:
    task_group() = default;
    ~task_group();

    task_group(const task_group&) = delete;
    task_group& operator=(const task_group&) = delete;

    // Queues `body` on `pool` as one task of this group. When queuing fails, the task is not
    // counted and the exception leaves; tasks queued before still run.
    void add(thread_pool<void>& pool, std::function<void(zo::thread&)> body);

    // Blocks until every task added so far has finished, then rethrows the first exception a
    // task threw (once; a second wait() returns normally).
    void wait();

    // Tasks of this group that have finished, with or without an exception.
    std::int64_t finished_count() const;

private:
    void task_done(std::exception_ptr error);
    void wait_all();

    mutable std::mutex mutex;
    std::condition_variable all_done;
    std::int64_t added = 0;
    std::int64_t finished = 0;
    std::exception_ptr first_error;
};

} // namespace zo
