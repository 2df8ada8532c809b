#pragma once

#include "zo/core/thread.h"
#include "zo/core/thread_wait.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zo {

template <typename T>
class thread_pool;

// A fixed set of workers taking tasks from one first-in-first-out queue. Tasks start in the
// order they were added; a one-worker pool runs them strictly one after another.
//
// The pool has no "wait until done": a caller counts its own tasks (zo::task_group does that).
// Destroying the pool runs every task still queued, then the workers leave; an idle pool stops
// at once. A task that throws is reported in the log and does not end the process.
//
// Invariant: a task that was added and has not returned yet is either in `tasks` or counted in
// `busy`; `busy` goes up, under `mutex`, before the task leaves the queue, and down as soon as the
// task returns, before the worker's copy of it is destroyed.
template <>
class thread_pool<void> {
public:
    using task = std::function<void(zo::thread&)>;

    struct single_tag {
        explicit single_tag() = default;
    };
    // The one-worker form: thread_pool<void> pool(thread_pool<void>::thread_pool_single);
    static constexpr single_tag thread_pool_single{};

    // Starts `count` workers at once; 0 makes a pool that never runs a task. A negative count
    // throws std::length_error before any worker exists.
    explicit thread_pool(int count);
    explicit thread_pool(single_tag);
    ~thread_pool();

    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // Queues a copy of `task` and wakes one worker. On failure (allocation, lock) it throws and
    // the queue is unchanged.
    void add_task(const task& new_task);

    // True when nothing is queued and no task runs. Safe from any thread without the mutex: it
    // reads `queued` first, then `busy`.
    bool is_idle() const;

    std::vector<std::unique_ptr<thread_wait>> workers;   // in creation order
    std::deque<task> tasks;                  // back in, front out; guarded by `mutex`
    std::mutex mutex;
    std::atomic<bool> stop{false};           // set by the destructor
    std::condition_variable condition;       // one notify per added task; all at stop
    std::atomic<std::int64_t> busy{0};       // tasks taken from the queue and not yet returned
    std::atomic<std::int64_t> queued{0};     // tasks.size(), written under `mutex`, read by anyone

private:
    void worker_loop(zo::thread& self);
    void stop_workers();
};

} // namespace zo
