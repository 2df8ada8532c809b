#pragma once

// zo::image_threaded_process: the parallel loops over images.
//
// Band forms (this header): a rectangle is cut into n bands of whole rows (or, with the column
// flag, whole columns), and a band function runs once per band on a worker pool of the runner's
// own. Pixel-range form (image_threaded_process_ranges.h, included below): an image is cut into
// n ranges of whole rows in memory order, each run on a thread started for the call.
//
// Common to every form:
// - n, the band count: P = 0 reads the option "custom_core_count" at every call (default: the
//   hardware thread count); P = 1 is one band. A count below 1 is taken as 1.
// - The cut: g = extent / n (truncated, from the full n); bands 0 .. n-2 take g rows (or columns)
//   each from the top (left) edge, the last band takes the rest, g + extent % n. Height 10 with
//   n = 4 gives 2, 2, 2 and 4 rows. Empty bands are skipped: the function never sees one.
// - The calling thread blocks until its own bands are done (other callers' work queued on the
//   same pool is not waited for), runs no band itself (not even with P = 1) and processes no
//   events. It sleeps on a condition and is woken when its last band finishes.
// - Bands of one call never overlap; a function that writes only inside its band needs no lock.
// - A function that throws (an assertion, std::bad_alloc) does not end the process: its band
//   still counts as done, the other bands run on, and the first exception is rethrown on the
//   calling thread once all bands have finished.
// - Rectangles are QRect with inclusive corners; the runner does not clip them to the image.
//
// Pools: every instance (store and P, or P alone for the store-free form) owns one static pool,
// made on its first call with that call's n workers (one with P = 1) and kept until process exit.
// A later change of the option changes the number of bands, not of workers.
// A band function must not call a band runner of its own instance: its worker would wait for
// bands queued behind it on its own pool. Such a call fails the toolkit assertion instead of
// hanging.

#include "zo/core/thread_pool.h"

#include <QRect>

#include <functional>

namespace zo {

template <typename Impl>
class image_unified;

namespace threaded_process_detail {

// The band count of P = 0: the option "custom_core_count", else the hardware thread count;
// at least 1.
int automatic_count();

// Cuts rect into n bands (rows, or columns with columns set) and runs a copy of band for each
// non-empty one on pool; returns once they have all finished, rethrowing the first exception.
void run_bands(thread_pool<void>& pool, const QRect& rect, bool columns, int n,
               const std::function<void(QRect)>& band);

// Marks the store-free form's pool apart from every store's.
struct no_store;

// The pool of one instance, made on the first call with worker_count workers.
template <typename Key, int P>
thread_pool<void>& band_pool(int worker_count)
{
    static_assert(P == 0 || P == 1, "the band count is 0 (automatic) or 1");
    static thread_pool<void> pool(P == 1 ? 1 : worker_count);
    return pool;
}

template <int P>
int band_count()
{
    static_assert(P == 0 || P == 1, "the band count is 0 (automatic) or 1");
    return P == 1 ? 1 : automatic_count();
}

} // namespace threaded_process_detail

// Image form: fn(image, band) for every band of rect.
template <typename Impl, int P>
void image_threaded_process(image_unified<Impl>& image, QRect rect,
                            std::function<void(image_unified<Impl>&, QRect)> fn, bool columns = false)
{
    const int n = threaded_process_detail::band_count<P>();
    threaded_process_detail::run_bands(threaded_process_detail::band_pool<Impl, P>(n), rect, columns, n,
                                       [&image, fn](QRect band) mutable { fn(image, band); });
}

// Rectangle form of a pixel store: fn(band) for every band of rect, on the pool of the store's
// image form with the same P (rectangle work with no image to hand over, e.g. frame detection).
template <typename Impl, int P>
void image_threaded_process(QRect rect, std::function<void(QRect)> fn, bool columns = false)
{
    const int n = threaded_process_detail::band_count<P>();
    threaded_process_detail::run_bands(threaded_process_detail::band_pool<Impl, P>(n), rect, columns, n, fn);
}

// Store-free form, image_threaded_process<0>(rect, fn, columns): fn(band) for every band of rect,
// on a pool of its own.
template <int P>
void image_threaded_process(QRect rect, std::function<void(QRect)> fn, bool columns = false)
{
    const int n = threaded_process_detail::band_count<P>();
    threaded_process_detail::run_bands(
        threaded_process_detail::band_pool<threaded_process_detail::no_store, P>(n), rect, columns, n, fn);
}

} // namespace zo

#include "zo/image/image_threaded_process_ranges.h"
