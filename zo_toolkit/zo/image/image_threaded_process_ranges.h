#pragma once

// The pixel-range form of zo::image_threaded_process: per-pixel loops over a whole image in
// memory order (gamma, black and white points, average colour, the development kernels).
//
// The image's rows are cut into n ranges of whole rows as the band forms cut a rectangle
// (b = height / n rows each, the last range takes the rest), and fn(image, begin, end, offset)
// runs once per range, each on a zo::thread started for the call and joined before it returns.
// No pool, no queue. Unlike the band forms, every range is handed over, also an empty one
// (begin == end): an image with fewer rows than n, or none, still gets n calls.
//
// - begin.current is the first byte of the range's first row, end.current the first byte of the
//   row after its last; both carry the image's row 0 (origin) and width. The range includes the
//   alignment bytes at the end of each row of a FreeImage bitmap that has them.
// - A function walks current in steps of the pixel size (1 byte for S1, 4 for S4 and the
//   crossbreed, the bitmap's bytes per pixel for FreeImage) and may write every pixel of its range
//   and nothing outside it, unless it synchronises itself.
// - offset: bytes from origin to begin.current, modulo 2^32 (it wraps for images of 4 GiB and
//   more); 0 with P = 1. The pointers themselves are exact at any size: use
//   begin.current - origin for the position.
// - The pointers are taken once, on the calling thread (a crossbreed through QImage::bits() const,
//   so no thread detaches a shared QImage); the image must not change size meanwhile.
// - P = 1: one range of the whole image on one new thread; never on the caller's thread.
// - Exceptions: a range that throws still ends normally for the others; the first exception is
//   rethrown on the calling thread after every thread was joined.
// Calls share no state: any thread may call at any time.

#include "zo/image/image_rows.h"
#include "zo/image/image_threaded_process.h"
#include "zo/image/unified_pixel_iterator.h"

#include <cstdint>
#include <functional>

namespace zo {
namespace threaded_process_detail {

// Runs a copy of range(begin, end, offset) for each of the n ranges of rows on its own thread
// and joins them all; rethrows the first exception once every thread has been joined.
void run_ranges(const image_rows& rows, int n,
                const std::function<void(unsigned char*, unsigned char*, std::int64_t)>& range);

} // namespace threaded_process_detail

template <typename Impl, int P>
void image_threaded_process(
    image_unified<Impl>& image,
    std::function<void(image_unified<Impl>&, unified_pixel_iterator<Impl>, unified_pixel_iterator<Impl>,
                       unsigned int)>
        fn)
{
    const int n = threaded_process_detail::band_count<P>();
    const image_rows rows = rows_of(image);
    unsigned char* const origin = rows.origin;
    const std::int32_t width = rows.width;
    threaded_process_detail::run_ranges(
        rows, n, [&image, fn, origin, width](unsigned char* begin, unsigned char* end, std::int64_t offset) mutable {
            fn(image, unified_pixel_iterator<Impl>{begin, origin, width},
               unified_pixel_iterator<Impl>{end, origin, width}, static_cast<unsigned int>(offset));
        });
}

} // namespace zo
