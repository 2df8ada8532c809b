/*
 * Exercises zo::thread and zo::thread_wait through their visible state: the finished and stop
 * flags, the ids, start, join and the callback lists. The functions and callbacks handed to the
 * threads record what they see in atomics or in a vector guarded by a mutex. The test thread reads
 * those records after a join, after a destructor or after polling a flag. Locals captured by
 * reference are declared before the thread object, so they outlive the function that uses them.
 */
#include "zo/core/thread.h"
#include "zo/core/thread_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// There is no timeout: a flag that is never set hangs the test instead of failing it.
void wait_until(const std::atomic<bool>& flag)
{
    while (!flag)
        std::this_thread::sleep_for(1ms);
}

TEST(thread, a_default_object_runs_nothing_and_joins_at_once)
{
    zo::thread t;
    EXPECT_TRUE(t.finished);
    EXPECT_FALSE(t.stop);
    EXPECT_FALSE(t.handle);
    t.join();
}

TEST(thread, ids_grow_by_one_across_the_process)
{
    std::vector<zo::thread> group(3);
    EXPECT_EQ(group[1].id, group[0].id + 1);
    EXPECT_EQ(group[2].id, group[1].id + 1);
    zo::thread from_other_thread_id;
    // The counter is shared by all threads. If the group holds ids n to n+2, the object above
    // takes n+3 and this one n+4, which is group[2].id + 2.
    std::async(std::launch::async, [&] { zo::thread t; EXPECT_EQ(t.id, group[2].id + 2); }).get();
    EXPECT_EQ(from_other_thread_id.id, group[2].id + 1);
}

TEST(thread, the_first_object_of_a_process_gets_id_1)
{
    // A fresh process, so earlier tests have not used the counter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zo::thread first;
            zo::thread second;
            std::exit(first.id == 1 && second.id == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(thread, flags_while_running_and_after_the_function_returned)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> seen_running{false};
    zo::thread t([&](zo::thread& self) {
        seen_running = !self.finished && !self.stop;
        released.wait();
    });
    // The function blocks until release is set, so this check cannot race with its end.
    EXPECT_FALSE(t.finished);
    release.set_value();
    wait_until(t.finished);
    // Both are set although nobody joined yet.
    EXPECT_TRUE(t.stop);
    EXPECT_TRUE(seen_running);
    // finished tells that the function returned, not that the handle was joined, so a join is
    // still due here.
    EXPECT_TRUE(t.handle->joinable());
    t.join();
    EXPECT_FALSE(t.thread_function);   // released on the thread that ran it
}

TEST(thread, destroying_sets_stop_so_a_watching_loop_ends)
{
    std::atomic<int> rounds{0};
    {
        zo::thread t([&](zo::thread& self) {
            while (!self.stop) {
                ++rounds;
                std::this_thread::sleep_for(1ms);
            }
        });
        // Waits for one round first. Otherwise the destructor could set stop before the loop's
        // first check and rounds would stay 0.
        while (rounds == 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(rounds, 0);
}

TEST(thread, thread_wait_waits_for_the_function_to_end_by_itself)
{
    std::atomic<bool> done{false};
    std::atomic<bool> stop_seen{false};
    {
        // The sleep lets the scope end while the function is still busy. A destructor that set
        // stop before waiting would show up in stop_seen, one that did not wait would leave done
        // false.
        zo::thread_wait t([&](zo::thread& self) {
            std::this_thread::sleep_for(50ms);
            stop_seen = self.stop.load();
            done = true;
        });
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(stop_seen);
}

TEST(thread, start_on_a_thread_not_joined_joins_it_first)
{
    std::mutex m;
    std::vector<std::string> order;
    const auto note = [&](const char* what) { std::lock_guard<std::mutex> lock(m); order.push_back(what); };

    zo::thread t;
    t.start([&](zo::thread&) { note("first ended"); });
    wait_until(t.finished);
    t.start([&](zo::thread&) { note("second ended"); });   // the first was never joined
    // Still running: the restart waits for it rather than dropping a joinable thread.
    t.join();
    // The sleep keeps this function running when start is called again, so "fourth started" comes
    // last only if that call waited.
    t.start([&](zo::thread&) {
        std::this_thread::sleep_for(30ms);
        note("third ended");
    });
    t.start([&](zo::thread&) { note("fourth started"); });
    t.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first ended", "second ended", "third ended", "fourth started"}));
}

TEST(thread, an_exception_leaving_the_function_does_not_end_the_process)
{
    // The thrown type is a plain std::string, which a handler for std::exception would not catch.
    // An exception that leaves a std::thread's function calls std::terminate.
    zo::thread t([](zo::thread&) { throw std::string("assert \"x\" failed at f:1 in g\n"); });
    t.join();
    EXPECT_TRUE(t.finished);
    EXPECT_TRUE(t.stop);
}

TEST(thread, callbacks_run_in_list_order)
{
    std::mutex m;
    std::vector<std::string> calls;
    const auto note = [&](std::string what) { std::lock_guard<std::mutex> lock(m); calls.push_back(std::move(what)); };
    {
        zo::thread t;
        t.on_finished.push_back([&] { note("finished"); });
        // to_string turns the flag into 0 or 1, so the expected "finished thread 1" shows that
        // stop is already set when this callback runs.
        t.on_finished_thread.push_back([&](zo::thread& self) { note("finished thread " + std::to_string(self.stop.load())); });
        t.on_stop.push_back([&] { note("stop"); });
        t.on_stop_thread.push_back([&](zo::thread& self) { note("stop thread " + std::to_string(self.stop.load())); });
        t.start([&](zo::thread&) { note("function"); });
        t.join();
    }
    // Compared after the scope closed, so a callback run again by the destructor would appear as
    // an extra entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"function", "finished", "finished thread 1", "stop", "stop thread 1"}));
}

} // namespace
