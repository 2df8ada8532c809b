// The GUI thread's wait for work on a thread of its own: its events go on meanwhile, the work's
// exception comes back to it, and other threads run the work themselves.

#include "zo/core/work_off_thread.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The work waits for a timer of the calling thread: it could never fire if that thread only
// waited. (Bounded, so a fault fails the test instead of hanging it.)
TEST(run_off_thread, on_the_gui_thread_the_work_runs_elsewhere_while_timers_fire)
{
    std::atomic<bool> fired{false};
    QObject context;
    QTimer::singleShot(0, &context, [&fired] { fired = true; });
    std::thread::id ran_on;
    bool saw_timer = false;
    zo::run_off_thread([&] {
        ran_on = std::this_thread::get_id();
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (!fired && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(1ms);
        saw_timer = fired;
    });
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_TRUE(saw_timer);
}

TEST(run_off_thread, the_works_exception_is_thrown_on_the_caller)
{
    EXPECT_THROW(zo::run_off_thread([] { throw std::runtime_error("from the work"); }), std::runtime_error);
    // And on a thread that runs the work itself.
    auto other = std::async(std::launch::async, [] { zo::run_off_thread([] { throw std::runtime_error("here"); }); });
    EXPECT_THROW(other.get(), std::runtime_error);
}

TEST(run_off_thread, another_thread_runs_the_work_itself_without_events)
{
    bool fired = false;
    QObject context;   // the timer goes with the test
    QTimer::singleShot(0, &context, [&fired] { fired = true; });
    const std::thread::id caller = std::async(std::launch::async, [] {
                                       std::thread::id ran_on;
                                       zo::run_off_thread([&ran_on] { ran_on = std::this_thread::get_id(); });
                                       EXPECT_EQ(ran_on, std::this_thread::get_id());
                                       return ran_on;
                                   }).get();
    EXPECT_NE(caller, std::this_thread::get_id());
    EXPECT_FALSE(fired);   // nothing handled the GUI thread's events
}

} // namespace
