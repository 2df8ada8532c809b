/*
 * Checks the runner that cuts an image's memory into ranges of whole rows and calls a function for
 * each on worker threads. With P = 0 the number of ranges comes from band_count_option, which has
 * to be set before the call; with P = 1 there is one range. ranges_of turns the iterators of each
 * call into byte distances from the image's origin and sorts them, so the tests can compare them
 * with worked-out lists whatever order the threads ran in.
 */
#include "zo/image/image_threaded_process_ranges.h"

#include "zo/image/image_threaded_process.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "support/image_band_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using s1 = zo::image_simple<1, unsigned char>;
using s4 = zo::image_simple<4, unsigned char>;
using c = zo::image_crossbreed;
using f = zo::image_freeimage;

// One call of the range function: where its range lies relative to origin, in bytes.
struct range_call {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    // As an unsigned int it can express starts between 2 and 4 GiB, which an int can't.
    unsigned int offset = 0;
    bool operator==(const range_call& o) const { return begin == o.begin && end == o.end && offset == o.offset; }
    // The end takes part so that the empty range [0, 0) sorts ahead of [0, 24). The offset is left
    // out of the order and only checked by operator==.
    bool operator<(const range_call& o) const { return std::make_pair(begin, end) < std::make_pair(o.begin, o.end); }
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failed comparison
// would print the struct as raw bytes.
void PrintTo(const range_call& r, std::ostream* os)
{
    *os << "[" << r.begin << ", " << r.end << ") offset " << r.offset;
}

// Runs the range runner over image and returns its calls in order of position. Checks on the way
// that every iterator carries the image's own origin and width and that no range ran on the caller.
template <typename Impl, int P>
std::vector<range_call> ranges_of(zo::image_unified<Impl>& image)
{
    const zo::image_rows rows = zo::rows_of(image);
    std::mutex mutex;
    std::vector<range_call> calls;
    const auto caller = std::this_thread::get_id();
    zo::image_threaded_process<Impl, P>(
        image, [&](zo::image_unified<Impl>& seen, zo::unified_pixel_iterator<Impl> begin,
                   zo::unified_pixel_iterator<Impl> end, unsigned int offset) {
            EXPECT_EQ(&seen, &image);
            EXPECT_NE(std::this_thread::get_id(), caller);
            EXPECT_EQ(begin.origin, rows.origin);
            EXPECT_EQ(end.origin, rows.origin);
            EXPECT_EQ(begin.width, rows.width);
            EXPECT_EQ(end.width, rows.width);
            // Several workers append to the same vector.
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({begin.current - begin.origin, end.current - end.origin, offset});
        });
    // No lock is needed any more: the runner returns only after its ranges have finished.
    std::sort(calls.begin(), calls.end());
    return calls;
}

TEST(range_runner, cuts_whole_rows_in_memory_order_and_hands_over_every_range)
{
    struct cut_row {
        const char* name;
        int n;
        int width;
        int height;
        std::vector<range_call> want;
    };
    // The rows per range are height / n, rounded down, and the last range takes the rest. For 100
    // x 10 and n = 4 that is 2 rows of 400 bytes, so ranges start 800 bytes apart and the last one
    // holds 4 rows, 1600 bytes. For 3 x 2 the quotient is 0: three empty ranges, then all 24
    // bytes. The function is called for empty ranges too.
    const std::vector<cut_row> rows = {
        {"100 x 10, n 4: offsets 0, 800, 1600, 2400", 4, 100, 10,
         {{0, 800, 0}, {800, 1600, 800}, {1600, 2400, 1600}, {2400, 4000, 2400}}},
        {"fewer rows than n: empty ranges first, all rows last", 4, 3, 2,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 24, 0}}},
        {"no rows: n empty calls", 3, 5, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"n 1: one range", 1, 7, 3, {{0, 84, 0}}},
        {"n 0 is taken as 1", 0, 7, 3, {{0, 84, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zo_test::band_count_option count(row.n);
        zo::image_unified<s4> image(row.width, row.height);
        EXPECT_EQ((ranges_of<s4, 0>(image)), row.want);
    }

    zo_test::band_count_option count(4);
    // At one byte per pixel a row is 100 bytes, so the same cut falls at 200, 400 and 600.
    zo::image_unified<s1> grey(100, 10);
    const std::vector<range_call> grey_want = {{0, 200, 0}, {200, 400, 200}, {400, 600, 400}, {600, 1000, 600}};
    EXPECT_EQ((ranges_of<s1, 0>(grey)), grey_want);
}

TEST(range_runner, one_thread_form_runs_the_whole_crossbreed_with_offset_0)
{
    zo_test::band_count_option count(4);
    zo::image_unified<c> image(5, 7);
    // Five pixels of 4 bytes in 7 rows make 140 bytes. The option of 4 has no effect on this form.
    const std::vector<range_call> want = {{0, 5 * 4 * 7, 0}};
    EXPECT_EQ((ranges_of<c, 1>(image)), want);
    // 7 / 4 gives one row of 20 bytes per range, and the last takes the remaining four.
    const std::vector<range_call> four = {{0, 20, 0}, {20, 40, 20}, {40, 60, 40}, {60, 140, 60}};
    EXPECT_EQ((ranges_of<c, 0>(image)), four);
}

TEST(range_runner, crossbreed_pointers_never_detach_a_shared_qimage)
{
    zo_test::band_count_option count(4);
    zo::image_unified<c> image(16, 16, true);
    const QImage sharer = static_cast<const QImage&>(image);   // shares the pixel data
    // constBits() reads the address without detaching; a non-const bits() would itself give image
    // a buffer of its own.
    ASSERT_EQ(sharer.constBits(), image.constBits());
    const auto calls = ranges_of<c, 0>(image);
    EXPECT_EQ(calls.size(), 4u);
    // Had the runner detached image, its address would now differ from the sharer's.
    EXPECT_EQ(sharer.constBits(), image.constBits());
}

TEST(range_runner, freeimage_ranges_include_the_alignment_bytes_of_each_row)
{
    zo_test::band_count_option count(2);
    zo::image_unified<f> grey(5, 4, 1);   // 8 bits per pixel: rows of 5 bytes padded to 8
    ASSERT_EQ(grey.bytes_per_pixel(), 1);
    ASSERT_EQ(grey.pitch(), 8);
    // Two rows of 8 bytes each. A function that walks from begin to end therefore also passes the
    // 3 padding bytes of every row.
    const std::vector<range_call> want = {{0, 16, 0}, {16, 32, 16}};
    EXPECT_EQ((ranges_of<f, 0>(grey)), want);

    // An image without pixels still yields n calls, all of them empty.
    zo::image_unified<f> empty;
    const std::vector<range_call> none = {{0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ((ranges_of<f, 0>(empty)), none);
}

TEST(range_runner, images_of_more_than_2_gib_are_addressed_with_64_bit_offsets)
{
    // 16384 x 49152 four-byte pixels: 3 GiB that the store allocates without touching it. Only
    // the addresses are checked, so no page of it is ever written.
    constexpr int width = 16384;
    constexpr int height = 49152;
    // Widened before multiplying: the last row starts at 49151 * 65536 = 3221159936, beyond the
    // range of a 32-bit int.
    constexpr std::int64_t row_bytes = std::int64_t(width) * 4;
    std::unique_ptr<zo::image_unified<s4>> image;
    try {
        image = std::make_unique<zo::image_unified<s4>>(width, height);
    } catch (const std::bad_alloc&) {
        // Leaves the test, so the null pointer isn't dereferenced below.
        GTEST_SKIP() << "this machine can't reserve 3 GiB";
    }
    const zo::image_rows rows = zo::rows_of(*image);
    EXPECT_EQ(rows.row(height - 1) - rows.origin, (height - 1) * row_bytes);

    zo_test::band_count_option count(4);
    // 12288 rows of 65536 bytes, 768 MiB. Three quarters no longer fit an int but still fit the
    // unsigned offset.
    const std::int64_t quarter = height / 4 * row_bytes;
    const std::vector<range_call> want = {
        {0, quarter, 0},
        {quarter, 2 * quarter, static_cast<unsigned int>(quarter)},
        {2 * quarter, 3 * quarter, static_cast<unsigned int>(2 * quarter)},
        {3 * quarter, 4 * quarter, static_cast<unsigned int>(3 * quarter)},   // 2.25 GiB
    };
    EXPECT_EQ((ranges_of<s4, 0>(*image)), want);
    EXPECT_EQ(4 * quarter, std::int64_t(3) << 30);
}

TEST(range_runner, a_throwing_range_lets_the_others_finish_and_the_caller_gets_the_exception)
{
    zo_test::band_count_option count(4);
    zo::image_unified<s4> image(10, 40);
    std::mutex mutex;
    int ran = 0;
    std::string caught;
    try {
        zo::image_threaded_process<s4, 0>(image, [&](zo::image_unified<s4>&, zo::unified_pixel_iterator<s4>,
                                                     zo::unified_pixel_iterator<s4>, unsigned int offset) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Counted before the throw, so the failing range is included and 4 means that none
                // was dropped.
                ++ran;
            }
            // Forty rows of 40 bytes in four ranges start at 0, 400, 800 and 1200, so exactly the
            // second one throws.
            if (offset == 400)
                throw std::runtime_error("range failed");
        });
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "range failed");
    EXPECT_EQ(ran, 4);
}

} // namespace
