#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zo {

// One operating-system thread with an id, two status flags, the function it runs and four
// callback lists. Neither copyable nor movable (the flags are atomics): a group of them is made
// as a vector of default-constructed objects at its final size and started one by one.
//
// Threads: start, join and the destructor belong to the owner's thread; the flags may be read
// from anywhere. The callback lists and thread_function are changed by the owner only while no
// thread runs (before start, or after join).
class thread {
public:
    // Takes the next id; starts nothing. finished is true, stop false.
    thread();
    // Takes the next id and starts `function` at once.
    explicit thread(std::function<void(zo::thread&)> function);
    ~thread();

    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Runs `function` on a new operating-system thread. A previous thread that was not joined
    // yet is joined first, so a restart never drops a running thread.
    void start(const std::function<void(zo::thread&)>& function);
    // Waits for the thread when there is one to wait for; otherwise returns at once.
    void join();
    // The body of the operating-system thread; not called directly.
    void run();

    std::shared_ptr<std::thread> handle;   // empty until the first start
    std::int32_t id = 0;                   // 1 for the first object of the process, then +1 each
    std::atomic<bool> finished{true};      // false while the thread function runs
    std::atomic<bool> stop{false};         // set when the function returned, and by the destructor;
                                           // a long-running function watches it and returns
    std::vector<std::function<void()>> on_stop;                      // destructor, first
    std::vector<std::function<void(zo::thread&)>> on_stop_thread;    // destructor, after on_stop
    std::vector<std::function<void()>> on_finished;                  // on the thread, after the function
    std::vector<std::function<void(zo::thread&)>> on_finished_thread;// on the thread, after on_finished
    std::function<void(zo::thread&)> thread_function;
};

} // namespace zo
