/*
 * Checks the runner that cuts a rectangle into bands of rows or columns, runs a function on each
 * in worker threads and keeps the caller waiting until its bands are done. With P = 0 the band
 * count comes from band_count_option, and with P = 1 the rectangle stays whole. band_log gathers
 * the bands under a lock, and run feeds one table of cuts through all three ways of calling. The
 * later tests cover what threads add: which worker runs a band, exceptions, two callers at once
 * and calls from inside a band.
 */
#include "zo/image/image_threaded_process.h"

#include "zo/image/image_unified.h"
#include "support/image_band_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using s4 = zo::image_simple<4, unsigned char>;
using c = zo::image_crossbreed;

// The bands one call handed out, in any order, and the threads that ran them.
struct band_log {
    std::mutex mutex;
    std::vector<QRect> bands;
    // Filled under the same lock as bands, so threads[i] is the thread that ran bands[i].
    std::vector<std::thread::id> threads;

    void add(QRect band)
    {
        std::lock_guard<std::mutex> lock(mutex);
        bands.push_back(band);
        threads.push_back(std::this_thread::get_id());
    }
    // Takes no lock, so call it only after the runner has returned. Ordering by top, then left,
    // puts row bands top to bottom and column bands left to right.
    std::vector<QRect> sorted() const
    {
        std::vector<QRect> out = bands;
        std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) {
            return std::make_pair(a.top(), a.left()) < std::make_pair(b.top(), b.left());
        });
        return out;
    }
};

// Both corners belong to the rectangle: corners(0, 0, 99, 9) is 100 wide and 10 high.
QRect corners(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// store_free names no pixel store, image passes an image through to the band function, and
// rectangle names a store but passes no image.
enum class form { store_free, image, rectangle };

// Runs one band run in the given form with P = 0 and logs its bands. The image form also checks
// that the band function gets the caller's very image.
void run(form f, QRect rect, bool columns, band_log& log)
{
    switch (f) {
    case form::store_free:
        zo::image_threaded_process<0>(rect, [&](QRect band) { log.add(band); }, columns);
        break;
    case form::image: {
        // Smaller than most rectangles of the table: the cut follows rect, not the image's size.
        zo::image_unified<s4> image(3, 3);
        zo::image_threaded_process<s4, 0>(
            image, rect,
            [&](zo::image_unified<s4>& seen, QRect band) {
                EXPECT_EQ(&seen, &image);
                log.add(band);
            },
            columns);
        break;
    }
    case form::rectangle:
        zo::image_threaded_process<c, 0>(rect, [&](QRect band) { log.add(band); }, columns);
        break;
    }
}

TEST(band_runner, cuts_rows_and_columns_into_n_bands_the_last_taking_the_rest)
{
    struct cut_row {
        const char* name;
        int n;
        QRect rect;
        bool columns;
        std::vector<QRect> want;   // non-empty bands, top to bottom, left to right
    };
    // A band gets size / n rows or columns, rounded down, and the last takes the rest. Rows 11 to
    // 17 with n = 3 give 7 / 3 = 2: 11-12, 13-14 and 15-17. Columns 3 to 12 with n = 4 give 2
    // each, then 9-12. If the quotient is 0, the last band is the whole rectangle; the function
    // isn't called for the empty ones.
    const std::vector<cut_row> rows = {
        {"height 10, n 4: 2, 2, 2, 4 rows", 4, corners(0, 0, 99, 9), false,
         {corners(0, 0, 99, 1), corners(0, 2, 99, 3), corners(0, 4, 99, 5), corners(0, 6, 99, 9)}},
        {"height 8, n 4: four bands of 2", 4, corners(0, 0, 4, 7), false,
         {corners(0, 0, 4, 1), corners(0, 2, 4, 3), corners(0, 4, 4, 5), corners(0, 6, 4, 7)}},
        {"row bands span the rectangle's own columns", 3, corners(7, 11, 9, 17), false,
         {corners(7, 11, 9, 12), corners(7, 13, 9, 14), corners(7, 15, 9, 17)}},
        {"fewer rows than n: one band, the whole rectangle", 8, corners(0, 0, 5, 2), false, {corners(0, 0, 5, 2)}},
        {"columns from a left edge of 20, g 0", 4, corners(20, 5, 22, 50), true, {corners(20, 5, 22, 50)}},
        {"columns span the rectangle's rows", 4, corners(3, 2, 12, 4), true,
         {corners(3, 2, 4, 4), corners(5, 2, 6, 4), corners(7, 2, 8, 4), corners(9, 2, 12, 4)}},
        {"n 1: the whole rectangle", 1, corners(1, 1, 30, 20), false, {corners(1, 1, 30, 20)}},
        {"n 0 is taken as 1", 0, corners(0, 0, 9, 9), false, {corners(0, 0, 9, 9)}},
        {"a negative n is taken as 1", -3, corners(0, 0, 9, 9), true, {corners(0, 0, 9, 9)}},
        {"empty rectangle: no band", 4, QRect(0, 0, 0, 10), false, {}},
        {"empty rectangle, columns: no band", 4, QRect(5, 5, 10, 0), true, {}},
    };
    for (const form f : {form::store_free, form::image, form::rectangle}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // Shows which form failed: 0 for store_free, 1 for image, 2 for rectangle.
            SCOPED_TRACE(static_cast<int>(f));
            zo_test::band_count_option count(row.n);
            band_log log;
            run(f, row.rect, row.columns, log);
            EXPECT_EQ(log.sorted(), row.want);
            // Holds for a single band too: the caller never runs it itself.
            for (const auto id : log.threads)
                EXPECT_NE(id, std::this_thread::get_id());
        }
    }
}

TEST(band_runner, one_band_form_runs_the_whole_rectangle_on_its_own_worker)
{
    zo::image_unified<c> image(4, 4);
    band_log first;
    band_log second;
    zo::image_threaded_process<c, 1>(
        image, corners(0, 0, 63, 40), [&](zo::image_unified<c>&, QRect band) { first.add(band); }, false);
    zo::image_threaded_process<c, 1>(corners(2, 3, 9, 9), [&](QRect band) { second.add(band); }, true);

    // ASSERT, not EXPECT, because threads[0] below needs an entry to exist.
    ASSERT_EQ(first.bands, std::vector<QRect>{corners(0, 0, 63, 40)});
    ASSERT_EQ(second.bands, std::vector<QRect>{corners(2, 3, 9, 9)});
    EXPECT_NE(first.threads[0], std::this_thread::get_id());
    EXPECT_EQ(first.threads[0], second.threads[0]);   // the instance's one worker, kept
}

TEST(band_runner, a_throwing_band_still_lets_every_band_run_and_the_caller_gets_the_exception)
{
    zo_test::band_count_option count(4);
    struct throw_row {
        const char* name;
        std::function<void()> raise;
        std::string want;
    };
    // The two types have no common base, so each needs its own handler below.
    const std::vector<throw_row> rows = {
        {"std::runtime_error", [] { throw std::runtime_error("band failed"); }, "band failed"},
        {"the assertion's text", [] { throw std::string("assert \"x\" failed"); }, "assert \"x\" failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<int> ran{0};
        std::string caught;
        try {
            zo::image_threaded_process<0>(
                corners(0, 0, 9, 39),
                [&](QRect band) {
                    // Comes before the throw so that the failing band counts as well.
                    ++ran;
                    // Forty rows in four bands have their tops at 0, 10, 20 and 30, so just the
                    // second band throws.
                    if (band.top() == 10)
                        row.raise();
                },
                false);
        } catch (const std::runtime_error& e) {
            caught = e.what();
        } catch (const std::string& text) {
            caught = text;
        }
        EXPECT_EQ(caught, row.want);
        EXPECT_EQ(ran, 4);
    }
    // The same instance has to stay usable after a failure. An exception left over from the loop
    // would surface here, where nothing catches it.
    band_log after;
    zo::image_threaded_process<0>(corners(0, 0, 9, 39), [&](QRect band) { after.add(band); }, false);
    EXPECT_EQ(after.bands.size(), 4u);
}

TEST(band_runner, a_call_waits_for_its_own_bands_not_for_other_callers_work)
{
    // An instance no other test uses, so its pool gets this test's worker count.
    using s3 = zo::image_simple<3, unsigned char>;
    zo_test::band_count_option count(4);

    // Declared ahead of the two async results and so destroyed after them, as A's band still waits
    // on it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> slow_band_done{false};
    // Caller A: one non-empty band (fewer rows than n) that blocks until released.
    auto slow = std::async(std::launch::async, [&] {
        zo::image_threaded_process<s3, 0>(corners(0, 0, 9, 0), [&](QRect) {
            released.wait();
            slow_band_done = true;
        });
    });

    // Caller B, meanwhile: four bands that all have to be done when it returns.
    std::this_thread::sleep_for(20ms);
    std::atomic<int> quick_bands{0};
    auto quick = std::async(std::launch::async, [&] {
        zo::image_threaded_process<s3, 0>(corners(0, 0, 9, 99), [&](QRect) {
            // Slows each band down, so a call that returned too early would read fewer than 4
            // below.
            std::this_thread::sleep_for(2ms);
            ++quick_bands;
        });
        return quick_bands.load();
    });
    // The time limit turns a B that is stuck behind A into a failure instead of a hang.
    const bool quick_returned = quick.wait_for(10s) == std::future_status::ready;
    // Has to be read before the release, after which A may finish at any moment.
    const bool slow_done_before = slow_band_done;
    // Must come before the ASSERT: leaving the test destroys the async futures, whose destructors
    // wait for their tasks, and A would never end.
    release.set_value();
    ASSERT_TRUE(quick_returned) << "B waited for A's band";
    EXPECT_FALSE(slow_done_before);
    EXPECT_EQ(quick.get(), 4);
    // Waits for A and would rethrow an exception from it, so the flag is final afterwards.
    slow.get();
    EXPECT_TRUE(slow_band_done);
}

TEST(band_runner, a_band_that_calls_its_own_instance_fails_the_assertion_instead_of_hanging)
{
    zo_test::band_count_option count(2);
    std::string caught;
    try {
        // Four rows and n = 2 make two bands. A band that waited for work in its own pool would
        // hold a worker that this work may need, so the inner call throws and its text travels
        // through the outer call.
        zo::image_threaded_process<0>(
            corners(0, 0, 3, 3), [](QRect) { zo::image_threaded_process<0>(corners(0, 0, 1, 1), [](QRect) {}); });
    } catch (const std::string& text) {
        caught = text;
    }
    // Looks for the asserted expression itself, so renaming its variables in the runner means
    // changing this text. If nothing was thrown, caught is empty and the search fails.
    EXPECT_NE(caught.find("current_band_pool != &pool"), std::string::npos) << caught;

    // Another instance from inside a band is fine.
    std::atomic<int> inner{0};
    zo::image_threaded_process<0>(corners(0, 0, 3, 3), [&](QRect) {
        zo::image_threaded_process<c, 1>(corners(0, 0, 1, 1), [&](QRect) { ++inner; });
    });
    // Two outer bands, each starting one inner band.
    EXPECT_EQ(inner, 2);
}

} // namespace
