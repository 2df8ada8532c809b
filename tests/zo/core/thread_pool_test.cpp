/*
 * Drives the worker pool and the task groups built on it. Tasks go into a queue, workers take them
 * in order, and destroying a pool that has workers first runs what is still queued. A task group
 * tracks only its own tasks on a shared pool, waits for them and hands the first exception back to
 * the waiting caller. Where timing matters, the tests hold tasks on a shared future, so the counts
 * they read cannot change meanwhile.
 */
#include "zo/core/assert.h"
#include "zo/core/exception.h"
#include "zo/core/task_group.h"
#include "zo/core/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using pool_t = zo::thread_pool<void>;

// A pool is idle only when nothing is queued and nothing runs. On a pool without workers that has
// a queued task this would loop forever.
void wait_until_idle(const pool_t& pool)
{
    while (!pool.is_idle())
        std::this_thread::sleep_for(1ms);
}

TEST(thread_pool, one_worker_runs_tasks_strictly_in_order)
{
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    {
        // The inner scope ends the pool before the checks: its destructor finishes the tasks and
        // the worker, so order can be read without a lock.
        pool_t pool(pool_t::thread_pool_single);
        ASSERT_EQ(pool.workers.size(), 1u);
        for (int i = 0; i < 50; ++i) {
            pool.add_task([&, i](zo::thread&) {
                const int now = ++running;
                if (now > most_at_once)
                    most_at_once = now;
                // Uneven task lengths give a second worker, if there were one, time to overtake.
                if (i % 7 == 0)
                    std::this_thread::sleep_for(1ms);
                order.push_back(i);   // one worker: no lock needed
                --running;
            });
        }
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(most_at_once, 1);
}

TEST(thread_pool, destroying_runs_every_queued_task_first)
{
    std::atomic<int> done{0};
    {
        pool_t pool(3);
        // Forty tasks of 2 ms on three workers need at least 14 rounds, about 28 ms, so the
        // destructor normally starts with most of them still queued.
        for (int i = 0; i < 40; ++i) {
            pool.add_task([&](zo::thread&) {
                std::this_thread::sleep_for(2ms);
                ++done;
            });
        }
    }
    EXPECT_EQ(done, 40);
}

TEST(thread_pool, idle_pools_stop_at_once_one_after_another)
{
    // Each worker waits up to a second for work; the destructor wakes them, so several static
    // pools destroyed in a row at exit do not add their time-outs up.
    std::vector<std::unique_ptr<pool_t>> pools;
    for (int i = 0; i < 4; ++i)
        pools.push_back(std::make_unique<pool_t>(4));
    std::this_thread::sleep_for(50ms);   // every worker is in its timed wait
    const auto begin = std::chrono::steady_clock::now();
    pools.clear();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
}

TEST(thread_pool, zero_workers_never_run_a_task_and_destroy_it_unrun)
{
    auto witness = std::make_shared<int>(0);
    std::atomic<bool> ran{false};
    {
        pool_t pool(0);
        EXPECT_TRUE(pool.workers.empty());
        pool.add_task([&ran, witness](zo::thread&) { ran = true; });
        // One reference is held here and one by the queued task. The count falls back to 1 below
        // only if the pool destroys the task along with its queue.
        EXPECT_EQ(witness.use_count(), 2);
        EXPECT_FALSE(pool.is_idle());
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(witness.use_count(), 1);
}

TEST(thread_pool, a_negative_count_is_a_length_error)
{
    // The constructor itself throws, so no pool comes into being and no destructor runs.
    EXPECT_THROW(pool_t pool(-1), std::length_error);
}

TEST(thread_pool, busy_counts_running_tasks_and_returns_to_zero)
{
    pool_t pool(2);
    EXPECT_EQ(pool.busy, 0);
    EXPECT_TRUE(pool.is_idle());

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    // Three tasks for two workers: two block on the future and the third has to stay queued, which
    // gives busy 2 and queued 1.
    for (int i = 0; i < 3; ++i) {
        pool.add_task([&, released](zo::thread&) {
            ++started;
            released.wait();
        });
    }
    // Adding a task does not mean that it has started. Once both workers are blocked, the counts
    // below hold until the release.
    while (started < 2)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(pool.busy, 2);
    EXPECT_EQ(pool.queued, 1);
    EXPECT_FALSE(pool.is_idle());
    release.set_value();
    wait_until_idle(pool);
    EXPECT_EQ(started, 3);
    EXPECT_EQ(pool.busy, 0);
    // The workers are still alive and share this queue, so it is read under the pool's mutex.
    std::lock_guard<std::mutex> lock(pool.mutex);
    EXPECT_TRUE(pool.tasks.empty());
}

TEST(thread_pool, tasks_receive_their_worker)
{
    pool_t pool(1);
    std::promise<int> id;
    pool.add_task([&](zo::thread& worker) { id.set_value(worker.id); });
    // get() blocks until the task has run, so the comparison needs no other wait.
    EXPECT_EQ(id.get_future().get(), pool.workers[0]->id);
}

void throw_assertion(int bpp)
{
    // On failure this throws a std::string, not a class derived from std::exception.
    ZO_ASSERT(bpp == 4);
}

TEST(thread_pool, a_throwing_task_does_not_end_the_process)
{
    std::atomic<int> after{0};
    pool_t pool(1);
    // The thrown types have no common base, so the worker has to catch anything. With a single
    // worker, the last task can run only if that thread survived all the earlier ones, and busy
    // returns to 0 only if it is also lowered after a throw.
    pool.add_task([](zo::thread&) { throw_assertion(3); });
    pool.add_task([](zo::thread&) { throw zo::exception("ERROR: from a task"); });
    pool.add_task([](zo::thread&) { throw std::bad_alloc(); });
    pool.add_task([](zo::thread&) { throw 7; });
    pool.add_task(pool_t::task());   // an empty task is a bad_function_call
    pool.add_task([&](zo::thread&) { ++after; });
    wait_until_idle(pool);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(pool.busy, 0);
}

TEST(task_group, waits_for_its_own_tasks_not_for_the_whole_pool)
{
    pool_t pool(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> other_started{false};
    // Work of another caller, queued first, that stays busy on one worker.
    pool.add_task([&, released](zo::thread&) {
        other_started = true;
        released.wait();
    });
    // Until the other task holds a worker, the group's tasks might finish before it has even
    // begun, and the test would show nothing.
    while (!other_started)
        std::this_thread::sleep_for(1ms);

    std::atomic<int> mine{0};
    zo::task_group group;
    for (int i = 0; i < 8; ++i)
        group.add(pool, [&](zo::thread&) { ++mine; });
    group.wait();
    EXPECT_EQ(mine, 8);
    EXPECT_EQ(group.finished_count(), 8);
    // The other caller's task is still blocked here, so wait() returned without it.
    EXPECT_FALSE(pool.is_idle());
    release.set_value();
}

TEST(task_group, the_first_exception_comes_back_after_every_task_ran)
{
    pool_t pool(pool_t::thread_pool_single);   // one worker: "first" is the earliest queued
    std::atomic<int> ran{0};
    zo::task_group group;
    for (int i = 0; i < 8; ++i) {
        group.add(pool, [&, i](zo::thread&) {
            // Counted before the throws, so failing tasks are included in the 8.
            ++ran;
            if (i == 3)
                throw_assertion(i);
            if (i == 5)
                throw std::runtime_error("second");
        });
    }
    try {
        group.wait();
        FAIL() << "no exception";
    } catch (const std::string& text) {
        // Catching a string already tells the two failures apart, since the later one is a
        // std::runtime_error. Only the start is compared; rfind with position 0 tests for a
        // prefix.
        EXPECT_EQ(text.rfind("assert \"bpp == 4\" failed at ", 0), 0u) << text;
    }
    EXPECT_EQ(ran, 8);
    EXPECT_EQ(group.finished_count(), 8);
    // The first wait() handed the exception over and dropped it, so a second one returns normally.
    EXPECT_NO_THROW(group.wait());   // reported once
}

TEST(task_group, leaving_the_scope_waits_for_queued_tasks)
{
    pool_t pool(2);
    std::atomic<int> done{0};
    try {
        // The group lives inside the try block, so unwinding destroys it before the handler is
        // entered. Its destructor has to wait there, because the tasks refer to done and would
        // otherwise still be counting when it is checked.
        zo::task_group group;
        for (int i = 0; i < 6; ++i) {
            group.add(pool, [&](zo::thread&) {
                std::this_thread::sleep_for(5ms);
                ++done;
            });
        }
        throw std::runtime_error("the caller fails before waiting");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(done, 6);
}

} // namespace
