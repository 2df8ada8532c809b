/*
 * Keeps jobs and decoding apart: a job waits for a running decode to end, and a decode starts only
 * once no job is counted and the settle time since the last one has passed. Each enter_job needs a
 * leave_job, and each enter_decode that returned true a leave_decode. After stop, jobs no longer
 * wait and enter_decode returns false.
 */
#include "scan_work_gate.h"

scan_work_gate::scan_work_gate(clock::duration settle)
    : settle(settle)
    , last_job_end(clock::now())
{
}

void scan_work_gate::enter_job()
{
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before the wait, so a waiting job already holds back the next decode.
    ++jobs;
    changed.wait(lock, [this] { return !decoding || stopped; });
}

void scan_work_gate::leave_job()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        --jobs;
        last_job_end = clock::now();
    }
    changed.notify_all();
}

bool scan_work_gate::enter_decode()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (stopped)
            return false;
        if (jobs > 0) {
            changed.wait(lock);
            continue;
        }
        const clock::time_point free_from = last_job_end + settle;
        if (clock::now() >= free_from)
            break;
        // The loop then checks everything again: with a settle of 500 ms, a job ending at 1400
        // moves a start planned for 1500 to 1900.
        changed.wait_until(lock, free_from);
    }
    decoding = true;
    return true;
}

void scan_work_gate::leave_decode()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        decoding = false;
    }
    changed.notify_all();
}

void scan_work_gate::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
    }
    changed.notify_all();
}
