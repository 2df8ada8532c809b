/*
 * Replaces each byte of a one- or four-byte image by the mean of a square window, computed as a
 * row pass and a column pass over running sums. The member function and the dispatchers check the
 * input, limit the radius and pick a driver by processor. Each driver is box_driver fixed to one
 * store and one build; it makes a temporary, runs the passes in bands and brings the result back
 * into the image. blur_box_into runs the same band functions over buffers that the caller
 * supplies. The band functions divide the work between vector kernels and scalar code.
 */
#include "zo/filters/box_blur.h"

#include "zo/core/assert.h"
#include "zo/core/exception.h"
#include "zo/core/simd_support.h"
#include "zo/core/timer.h"
#include "zo/filters/box_blur_kernels_p.h"
#include "zo/filters/filter_frame_p.h"
#include "zo/io/image_freeimage.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zo {

namespace {

using filter_frame::build;
using filter_kernels::plane;

// One-byte rows in scalar code: the product sum * scale truncated.
void box_row_bpp1_truncated(const plane& src, const plane& dst, int radius, float scale, int y1, int y2)
{
    // With radius 1 and the row 10, 20, 40 the sums are 40, 70 and 100, edge values being
    // repeated, and the output is 13, 23, 33.
    const int w = src.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* in = plane_row(src, y);
        unsigned char* out = plane_row(dst, y);
        // Leaves out the value at x + radius, which the loop adds before it uses the sum.
        int sum = clamped_window_sum(-radius, radius - 1, w, [in](int k) { return in[k]; });
        for (int x = 0; x < w; ++x) {
            sum += in[min_int(x + radius, w - 1)];
            out[x] = static_cast<unsigned char>(clamp_byte(static_cast<int>(static_cast<float>(sum) * scale)));
            sum -= in[max_int(x - radius, 0)];
        }
    }
}

// The two can differ by one. For radius 20 the window has 41 values and scale is 1 / 41 rounded to
// a float; a sum of 41 then gives 0.99999994, which truncates to 0, while 41 / 41 in integers is
// 1. Switching a caller from one to the other therefore changes pixels.
enum class scalar_conversion { truncated_product, integer_division };

// Columns in scalar code over the bytes byte_begin .. byte_end - 1, rows y1 .. y2; chunks of
// columns swept down the rows together, as the vector code does.
void box_columns_scalar(const plane& src, const plane& dst, int radius, float scale, scalar_conversion conversion,
                        int byte_begin, int byte_end, int y1, int y2)
{
    constexpr int chunk = 128;
    // One sum per byte, not per pixel. Bytes in the same column belong to the same channel, so
    // four-byte pixels need no code of their own.
    int sums[chunk];
    const int h = src.height;
    const int n = 2 * radius + 1;
    for (int cb = byte_begin; cb < byte_end; cb += chunk) {
        const int w = min_int(chunk, byte_end - cb);
        // Holds the window of row y1 without its lowest row; the loop below completes it.
        column_start_sums(src, cb, 1, w, y1, radius, sums);
        for (int y = y1; y <= y2; ++y) {
            // Beyond the last row the edge row is read again, and likewise the first row for
            // leave, so each sum covers n values and can be divided by n near the edges too.
            const unsigned char* in = plane_row(src, min_int(y + radius, h - 1)) + cb;
            const unsigned char* leave = plane_row(src, max_int(y - radius, 0)) + cb;
            unsigned char* out = plane_row(dst, y) + cb;
            for (int j = 0; j < w; ++j) {
                const int sum = sums[j] + in[j];
                const int v = conversion == scalar_conversion::integer_division
                                  ? sum / n
                                  : static_cast<int>(static_cast<float>(sum) * scale);
                out[j] = static_cast<unsigned char>(clamp_byte(v));
                // Reads src after dst has been written, so the two must be different planes: in
                // place, the row leaving the window would already be blurred.
                sums[j] = sum - leave[j];
            }
        }
    }
}

// Blurs the rows y1 to y2, both included. Four-byte rows go to vector kernels in either build;
// one-byte rows go to scalar code, apart from the blocks of eight that the AVX2 build can form.
template <build B>
void box_row_band(const plane& src, const plane& dst, int bytes_per_pixel, int radius, float scale, int y1, int y2)
{
    if (bytes_per_pixel == 4) {
        // Both kernels round to nearest: which rows go in pairs does not change a pixel.
        int first_single = y1;
        if constexpr (B == build::avx2) {
            // For rows 0 to 6 there are 3 pairs, rows 0 to 5, and the single-row kernel takes row
            // 6. In the SSE2 build first_single stays y1 and that kernel takes the whole band.
            const int pairs = (y2 - y1 + 1) / 2;
            if (pairs > 0)
                filter_kernels::box_row_bpp4_pairs_avx2(src, dst, radius, scale, y1, pairs);
            first_single = y1 + pairs * 2;
        }
        if (first_single <= y2)
            filter_kernels::box_row_bpp4_nearest_sse2(src, dst, radius, scale, first_single, y2);
        return;
    }
    int first_scalar = y1;
    if constexpr (B == build::avx2) {
        // Blocks of eight rows from y1 while a block starts at or before (y2 - 7) rounded down to
        // a multiple of 8; none when y2 < 7, so a block never passes y2.
        if (y2 >= 7) {
            // For rows 0 to 20 this is 8: two blocks take rows 0 to 15 and scalar code the rest.
            // The test above is needed because division truncates towards zero: with y2 = 3 this
            // would give 0, and a block from row 0 would run on to row 7.
            const int last_start = (y2 - 7) / 8 * 8;
            if (y1 <= last_start) {
                const int blocks = (last_start - y1) / 8 + 1;
                filter_kernels::box_row_bpp1_blocks_avx2(src, dst, radius, scale, y1, blocks);
                first_scalar = y1 + blocks * 8;
            }
        }
    }
    if (first_scalar <= y2)
        box_row_bpp1_truncated(src, dst, radius, scale, first_scalar, y2);
}

// Blurs the columns x1 to x2 in rows y1 to y2, all included. Callers count in pixels and the
// functions below in bytes, hence the products with bytes_per_pixel.
template <build B>
void box_column_band(const plane& src, const plane& dst, int bytes_per_pixel, int radius, float scale, int x1, int x2,
                     int y1, int y2)
{
    constexpr int group = B == build::sse2 ? 16 : 32;
    // For 100 columns this is 96 in both builds, leaving 4 for the scalar code. With four-byte
    // pixels and x1 = 0 the tail is then bytes 384 to 399.
    const int vector_columns = (x2 - x1 + 1) / group * group;
    const int tail_begin = x1 + vector_columns;
    if (vector_columns > 0) {
        if constexpr (B == build::sse2)
            filter_kernels::box_columns_nearest_sse2(src, dst, radius, scale, x1 * bytes_per_pixel,
                                                     tail_begin * bytes_per_pixel, y1, y2);
        else
            filter_kernels::box_columns_nearest_avx2(src, dst, radius, scale, x1 * bytes_per_pixel,
                                                     tail_begin * bytes_per_pixel, y1, y2);
    }
    // One-byte tails use the same truncated product as the scalar rows; four-byte tails divide
    // exactly.
    if (tail_begin <= x2)
        box_columns_scalar(src, dst, radius, scale,
                           bytes_per_pixel == 1 ? scalar_conversion::truncated_product
                                                : scalar_conversion::integer_division,
                           tail_begin * bytes_per_pixel, (x2 + 1) * bytes_per_pixel, y1, y2);
}

// With both directions the data goes from the image to the temporary and back. With one, the
// result ends up in the temporary and is copied back at the end. The radius is used as given; the
// dispatchers have limited it by then.
template <typename Impl, build B>
void box_driver(image_unified<Impl>& image, int radius, bool horizontal, bool vertical, const char* total_name,
                const char* caller)
{
    if (!horizontal && !vertical)
        return;
    const image_rows rows = rows_of(image);
    if (rows.is_empty())
        return;
    const int w = rows.width;
    const int h = rows.height;
    const int bpp = rows.bytes_per_pixel;
    // Widened before the product, as 50000 * 50000 pixels would overflow an int. The byte counts
    // made from it go to the timers and the log, not to the blur.
    const std::int64_t pixels = static_cast<std::int64_t>(w) * h;
    const std::int64_t log_bytes = bpp == 1 ? pixels * 2 : pixels * bpp;
    const std::int64_t pass_bytes = bpp == 1 ? pixels * 2 : pixels * 8;

    timer total(total_name, false, static_cast<std::uint64_t>(log_bytes));
    auto temporary = filter_frame::make_temporary<Impl>(w, h, caller);
    // Returns with the image untouched.
    if (!temporary)
        return;
    filter_frame::make_writable(image);
    total.log_section("init", filter_frame::section_bytes(bpp == 1 ? pixels : 0));

    // Has to follow make_writable: a plane is a bare pointer with sizes and would go stale if the
    // storage changed.
    const plane img = filter_frame::plane_of(image);
    const plane tmp = filter_frame::plane_of(*temporary);
    // The weight of one value in the window: 0.2 for radius 2, with its 5 values.
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    if (horizontal) {
        timer pass("rows", false, static_cast<std::uint64_t>(pass_bytes));
        filter_frame::run_row_bands(image, w, h, [&](int y1, int y2) {
            box_row_band<B>(img, tmp, bpp, radius, scale, y1, y2);
        });
    }
    // Logged even when the row pass was not asked for, so the sections stay the same for each
    // combination of directions.
    total.log_section("rows", filter_frame::section_bytes(bpp == 1 ? pixels * 2 : 0));
    if (vertical) {
        timer pass("columns", false, static_cast<std::uint64_t>(pass_bytes));
        // Without a row pass the temporary holds no pixels yet, so the columns read the image and
        // write the temporary. The pass cannot work in place in either case.
        const plane& from = horizontal ? tmp : img;
        const plane& to = horizontal ? img : tmp;
        filter_frame::run_column_bands(image, w, h, [&](int x1, int x2, int y1, int y2) {
            box_column_band<B>(from, to, bpp, radius, scale, x1, x2, y1, y2);
        });
    }
    // One pass wrote into the temporary: its pixels come back, and the image keeps its tags,
    // flags and profile.
    if (horizontal != vertical)
        filter_frame::copy_rows(image, tmp, img, bpp);
    total.log_section("columns", filter_frame::section_bytes(bpp == 1 ? pixels * 2 : 0));
}

// blur_box_into's passes, on the four-byte simple store's runner: the band split depends only on
// the band count and the size, so it is the one the drivers cut.
template <build B>
void box_into(const plane& src, const plane& dst, const plane& tmp, int bytes_per_pixel, int radius)
{
    // src is read in the first pass alone and dst written in the second alone, which is why the
    // two may be the same buffer, while tmp has to be separate.
    const QRect whole(0, 0, src.width, src.height);
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    using runner_store = image_simple<4, unsigned char>;
    image_threaded_process<runner_store, 0>(whole, [&](QRect band) {
        // QRect's bottom() and right() name the last row and column inside the rectangle, which is
        // the inclusive form the band functions take.
        box_row_band<B>(src, tmp, bytes_per_pixel, radius, scale, band.top(), band.bottom());
    });
    // Reads rows of tmp that other row bands wrote, so the first run has to be finished by now.
    image_threaded_process<runner_store, 0>(
        whole,
        [&](QRect band) {
            box_column_band<B>(tmp, dst, bytes_per_pixel, radius, scale, band.left(), band.right(), band.top(),
                               band.bottom());
        },
        true);
}

// Picks the driver by store at compile time and by processor at run time. The store has to be
// settled by if constexpr, since each driver accepts one image type and the other branches would
// not compile.
template <typename Impl>
void run_bpp4_driver(image_unified<Impl>& img, int radius, bool horizontal, bool vertical)
{
    const bool avx2 = simd_support::use_avx2();
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        avx2 ? blur_box_bpp4_avx2_freeimage(img, radius, horizontal, vertical)
             : blur_box_bpp4_sse2_freeimage(img, radius, horizontal, vertical);
    } else if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        avx2 ? blur_box_bpp4_avx2_crossbreed(img, radius, horizontal, vertical)
             : blur_box_bpp4_sse2_crossbreed(img, radius, horizontal, vertical);
    } else {
        avx2 ? blur_box_bpp4_avx2_simple4(img, radius, horizontal, vertical)
             : blur_box_bpp4_sse2_simple4(img, radius, horizontal, vertical);
    }
}

// Shared by the drivers of both builds, so the log line does not tell which build ran.
const char bpp1_total[] = "blur_box_bpp1 total blur";
const char bpp4_total[] = "blur_box_bpp4 total blur";

} // namespace

// The pixel size is checked ahead of the radius, so a wrong format is reported even when there is
// nothing to blur.
void blur_box_bpp1(image_unified<image_simple<1, unsigned char>>& img, int radius, bool horizontal, bool vertical)
{
    assert_check(img.bytes_per_pixel() == 1 || img.bytes_per_pixel() == 4, image_simple_file_label, __LINE__,
                 "void zo::blur_box_bpp1(zo::image_unified<zo::image_simple<1, unsigned char> >&, int, bool, bool)",
                 "img.bytes_per_pixel()==1||img.bytes_per_pixel()==4");
    if (radius <= 0)
        return;
    // The drivers do not limit the radius themselves; calling one directly skips this step.
    radius = min_int(radius, max_filter_radius);
    if (simd_support::use_avx2())
        blur_box_bpp1_avx2(img, radius, horizontal, vertical);
    else
        blur_box_bpp1_sse2(img, radius, horizontal, vertical);
}

template <typename Impl>
void blur_box_bpp4(image_unified<Impl>& img, int radius, bool horizontal, bool vertical)
{
    // Tested here first so that the function text is put together just when the check fails, not
    // on each call. The string lives until the full call has ended, so c_str() stays valid for it.
    if (img.bytes_per_pixel() != 4)
        assert_check(false, image_simple_file_label, __LINE__,
                     filter_frame::dispatcher_text<Impl>("blur_box_bpp4", "int, bool, bool").c_str(),
                     "img.bytes_per_pixel()==4");
    if (radius <= 0)
        return;
    run_bpp4_driver(img, min_int(radius, max_filter_radius), horizontal, vertical);
}

// The body is visible here alone, so these are the stores other code can link to.
template void blur_box_bpp4(image_unified<image_simple<4, unsigned char>>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_crossbreed>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_freeimage>&, int, bool, bool);

// Blurs source into target in both directions through a buffer of the caller's, without allocating
// a temporary here. The three must agree in size and pixel size.
void blur_box_into(const image_rows& source, const image_rows& target, const image_rows& scratch, int radius)
{
    ZO_ASSERT(source.width == target.width && source.height == target.height
              && source.bytes_per_pixel == target.bytes_per_pixel && scratch.width == source.width
              && scratch.height == source.height && scratch.bytes_per_pixel == source.bytes_per_pixel);
    ZO_ASSERT(source.bytes_per_pixel == 1 || source.bytes_per_pixel == 4);
    // Compares the start addresses, so partly overlapping buffers pass unnoticed; keeping them
    // apart is up to the caller. Target may equal source.
    ZO_ASSERT(scratch.origin != source.origin && scratch.origin != target.origin);
    if (source.is_empty())
        return;
    // A plane carries no pixel size, so that is passed on separately.
    const auto plane_of_rows = [](const image_rows& rows) {
        return plane{rows.origin, rows.stride, rows.width, rows.height};
    };
    if (radius <= 0) {
        // With no blur to do, target must still receive the pixels, unless it is the source, where
        // memcpy onto itself is not allowed. Copying width times pixel size leaves any padding at
        // the row ends alone.
        if (target.origin != source.origin)
            for (int y = 0; y < source.height; ++y)
                std::memcpy(target.row(y), source.row(y),
                            static_cast<std::size_t>(source.width) * source.bytes_per_pixel);
        return;
    }
    radius = min_int(radius, max_filter_radius);
    if (simd_support::use_avx2())
        box_into<build::avx2>(plane_of_rows(source), plane_of_rows(target), plane_of_rows(scratch),
                              source.bytes_per_pixel, radius);
    else
        box_into<build::sse2>(plane_of_rows(source), plane_of_rows(target), plane_of_rows(scratch),
                              source.bytes_per_pixel, radius);
}

// Like the drivers below, fixes the build at compile time and passes its own signature, so that a
// warning can name it.
void blur_box_bpp1_sse2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool horizontal, bool vertical)
{
    box_driver<image_simple<1, unsigned char>, build::sse2>(img, radius, horizontal, vertical, bpp1_total,
                                                            __PRETTY_FUNCTION__);
}
// Runs AVX2 code without asking the processor; the dispatcher calls it after
// simd_support::use_avx2() has said yes.
void blur_box_bpp1_avx2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool horizontal, bool vertical)
{
    box_driver<image_simple<1, unsigned char>, build::avx2>(img, radius, horizontal, vertical, bpp1_total,
                                                            __PRETTY_FUNCTION__);
}
void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool horizontal, bool vertical)
{
    box_driver<image_freeimage, build::sse2>(img, radius, horizontal, vertical, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool horizontal, bool vertical)
{
    box_driver<image_freeimage, build::avx2>(img, radius, horizontal, vertical, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool horizontal, bool vertical)
{
    box_driver<image_crossbreed, build::sse2>(img, radius, horizontal, vertical, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool horizontal, bool vertical)
{
    box_driver<image_crossbreed, build::avx2>(img, radius, horizontal, vertical, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_box_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool horizontal,
                                bool vertical)
{
    box_driver<image_simple<4, unsigned char>, build::sse2>(img, radius, horizontal, vertical, bpp4_total,
                                                            __PRETTY_FUNCTION__);
}
void blur_box_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool horizontal,
                                bool vertical)
{
    box_driver<image_simple<4, unsigned char>, build::avx2>(img, radius, horizontal, vertical, bpp4_total,
                                                            __PRETTY_FUNCTION__);
}

// The member front.
template <typename Impl>
template <typename I, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int>>
void image_unified<Impl>::blur_box(int radius, bool horizontal, bool vertical)
{
    // Comes before the pixel size test, so a radius of 0 or less does not throw for any format.
    if (radius <= 0)
        return;
    const int bytes = this->bytes_per_pixel();
    if (bytes != 1 && bytes != 4)
        throw exception("ERROR: box blur currently only available for a bpp of 1 or 4.");
    // Settled at compile time because blur_box_bpp1 takes the one-byte simple store and no other.
    if constexpr (std::is_same<Impl, image_simple<1, unsigned char>>::value) {
        blur_box_bpp1(*this, radius, horizontal, vertical);
    } else if (bytes == 4) {
        blur_box_bpp4(*this, radius, horizontal, vertical);
    }
}

// The 0 fills the unnamed enable_if parameter, whose condition shuts out the three-byte store.
template void image_unified<image_simple<1, unsigned char>>::blur_box<image_simple<1, unsigned char>, 0>(int, bool,
                                                                                                         bool);
template void image_unified<image_simple<4, unsigned char>>::blur_box<image_simple<4, unsigned char>, 0>(int, bool,
                                                                                                         bool);
template void image_unified<image_crossbreed>::blur_box<image_crossbreed, 0>(int, bool, bool);
template void image_unified<image_freeimage>::blur_box<image_freeimage, 0>(int, bool, bool);

} // namespace zo
