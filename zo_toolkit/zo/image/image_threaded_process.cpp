#include "zo/image/image_threaded_process.h"

#include "zo/core/assert.h"
#include "zo/core/option_registry.h"
#include "zo/core/task_group.h"
#include "zo/core/thread.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zo {
namespace threaded_process_detail {

namespace {

// The pool whose band the current thread runs; null outside band tasks. A worker belongs to one
// pool for its whole life, so this never needs resetting.
thread_local const thread_pool<void>* current_band_pool = nullptr;

} // namespace

int automatic_count()
{
    const int n = get_int_option("custom_core_count", static_cast<int>(std::thread::hardware_concurrency()));
    return n < 1 ? 1 : n;
}

void run_bands(thread_pool<void>& pool, const QRect& rect, bool columns, int n,
               const std::function<void(QRect)>& band)
{
    // A band of this pool waiting here for more bands of this pool could wait forever once every
    // worker does the same.
    ZO_ASSERT(current_band_pool != &pool);
    // Every band of an empty rectangle is empty; so is every band of a negative extent.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    if (n < 1)
        n = 1;

    const int first = columns ? rect.left() : rect.top();
    const int extent = columns ? rect.width() : rect.height();
    const int g = extent / n;
    const thread_pool<void>* const band_pool = &pool;

    task_group run;
    auto queue = [&](int from, int to) {
        if (to < from)
            return;   // an empty band: nothing to run, and nothing for it to wait for
        const QRect part = columns ? QRect(QPoint(from, rect.top()), QPoint(to, rect.bottom()))
                                   : QRect(QPoint(rect.left(), from), QPoint(rect.right(), to));
        run.add(pool, [band, part, band_pool](zo::thread&) mutable {
            current_band_pool = band_pool;
            band(part);
        });
    };
    int start = first;
    for (int k = 0; k < n - 1; ++k) {
        queue(start, start + g - 1);
        start += g;
    }
    queue(start, first + extent - 1);   // the rest: g + extent % n
    run.wait();
}

void run_ranges(const image_rows& rows, int n,
                const std::function<void(unsigned char*, unsigned char*, std::int64_t)>& range)
{
    if (n < 1)
        n = 1;
    const int height = rows.height > 0 ? rows.height : 0;
    const int b = height / n;

    std::mutex error_mutex;
    std::exception_ptr first_error;
    {
        // Destroying a zo::thread joins it, so leaving this block by an exception (a thread that
        // can't be started) still waits for the ranges already running.
        std::vector<zo::thread> threads(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const int top = k * b;
            const int bottom = k == n - 1 ? height : top + b;   // exclusive
            const std::int64_t offset = static_cast<std::int64_t>(top) * rows.stride;
            unsigned char* const begin = rows.row(top);
            unsigned char* const end = rows.row(bottom);
            threads[static_cast<std::size_t>(k)].start([&, begin, end, offset, part = range](zo::thread&) mutable {
                try {
                    part(begin, end, offset);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(error_mutex);
                    if (!first_error)
                        first_error = std::current_exception();
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    if (first_error)
        std::rethrow_exception(first_error);
}

} // namespace threaded_process_detail
} // namespace zo
