#pragma once

// Keeps the thumbnail worker's decodes apart from the window's work on a scan (taking one in,
// developing and writing the product). Both hold the most memory the program ever holds: a
// thumbnail of a large scan decoded beside a job would add its whole decode to the job's peak,
// and its processor time to the job's time.
//
// A decode starts only when no job has run for `settle` (a scanning program's export follows its
// load within milliseconds, so the pause between the two is not yet idle); a job that starts
// meanwhile waits for the one decode in flight, never for more.

#include <chrono>
#include <condition_variable>
#include <mutex>

class scan_work_gate {
public:
    using clock = std::chrono::steady_clock;

    explicit scan_work_gate(clock::duration settle);

    // A job on the GUI thread; nested jobs count once. Waits while a decode runs.
    void enter_job();
    void leave_job();

    // On the worker: waits until no job ran for `settle`, then holds off jobs until leave_decode.
    // False, at once, after stop (the decode must not run).
    [[nodiscard]] bool enter_decode();
    void leave_decode();

    // Releases every waiting decode for good (they return false); jobs no longer wait.
    void stop();

    // A job for the scope of the object.
    class job {
    public:
        explicit job(scan_work_gate& gate)
            : gate(gate)
        {
            gate.enter_job();
        }
        ~job() { gate.leave_job(); }
        job(const job&) = delete;
        job& operator=(const job&) = delete;

    private:
        scan_work_gate& gate;
    };

private:
    const clock::duration settle;
    std::mutex mutex;
    std::condition_variable changed;
    int jobs = 0;
    bool decoding = false;
    bool stopped = false;
    clock::time_point last_job_end;
};
