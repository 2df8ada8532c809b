/*
 * Clears every byte of a one-byte image that has a 0 within radius rows and columns of it, and
 * leaves the other bytes as they were. The square window is handled as two passes: the row pass
 * writes a mask of 255 and 0, and the column pass reads that mask and clears image bytes. Calls go
 * from the member through a dispatcher, which picks the build, to a driver for that build and
 * store. The four-byte drivers hand over to filter_frame's transparent_bpp4_driver; the member
 * doesn't use them and throws for four-byte pixels.
 */
#include "zo/filters/shrink_from_transparent.h"

#include "zo/core/assert.h"
#include "zo/core/exception.h"
#include "zo/core/simd_support.h"
#include "zo/core/timer.h"
#include "zo/filters/blur_transparent_adjacent_p.h"
#include "zo/filters/box_blur.h"
#include "zo/filters/shrink_from_transparent_kernels_p.h"
#include "zo/io/image_freeimage.h"

#include <cstdint>

namespace zo {

namespace {

using filter_frame::build;
using filter_kernels::plane;

inline int is_zero(unsigned char v)
{
    return v == 0 ? 1 : 0;
}

// Slides a count of the zeros in x - radius .. x + radius along each row. With radius 1 the row 9
// 0 9 9 gives 0 0 0 255: only the last window holds no 0.
void shrink_rows_scalar(const plane& image, const plane& mask, int radius, int y1, int y2)
{
    const int w = image.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* in = plane_row(image, y);
        unsigned char* out = plane_row(mask, y);
        // The start leaves out position radius, which the loop's first step adds. Positions beyond
        // an end count the end byte again; entering and leaving bytes are clamped alike, so
        // whatever is added is later taken off.
        int count = clamped_window_sum(-radius, radius - 1, w, [in](int k) { return is_zero(in[k]); });
        for (int x = 0; x < w; ++x) {
            count += is_zero(in[min_int(x + radius, w - 1)]);
            out[x] = count == 0 ? 255 : 0;
            count -= is_zero(in[max_int(x - radius, 0)]);
        }
    }
}

// Keeps one running count per column and walks row by row, which reads memory in order. counts
// holds 256 columns, so a range of 600 is done as 256, 256 and 88. x_end is exclusive, y2
// inclusive.
void shrink_columns_scalar(const plane& mask, const plane& image, int radius, int x_begin, int x_end, int y1, int y2)
{
    constexpr int chunk = 256;
    int counts[chunk];
    const int h = mask.height;
    for (int cx = x_begin; cx < x_end; cx += chunk) {
        const int w = min_int(chunk, x_end - cx);
        // The start counts are read straight from the mask, also from rows above y1, so a band
        // needs nothing from the band before it.
        column_start_zero_counts(mask, cx, w, y1, radius, counts);
        for (int y = y1; y <= y2; ++y) {
            const unsigned char* in = plane_row(mask, min_int(y + radius, h - 1)) + cx;
            const unsigned char* leave = plane_row(mask, max_int(y - radius, 0)) + cx;
            unsigned char* out = plane_row(image, y) + cx;
            for (int j = 0; j < w; ++j) {
                const int count = counts[j] + is_zero(in[j]);
                // A byte with no 0 in its window isn't written: the image still holds its first
                // value, because the row pass wrote to the mask alone.
                if (count != 0)
                    out[j] = 0;
                counts[j] = count - is_zero(leave[j]);
            }
        }
    }
}

template <typename Impl>
void shrink_bpp1_driver(image_unified<Impl>& image, int radius, build which, const char* caller)
{
    const image_rows rows = rows_of(image);
    if (rows.is_empty())
        return;
    const int w = rows.width;
    const int h = rows.height;
    // A window reaching past both borders sees the whole line: larger radii change nothing more.
    radius = min_int(radius, max_int(w, h) - 1);
    // A 100 x 40 image limits the radius to 99, a single pixel to 0, which ends here.
    if (radius <= 0)
        return;
    timer total("shrink_from_transparent_bpp1 total shrink", false,
                static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * rows.bytes_per_pixel);
    auto mask = filter_frame::make_temporary<Impl>(w, h, caller);
    if (!mask)
        return;
    total.log_section("init", 0);
    const plane img = filter_frame::plane_of(image);
    const plane msk = filter_frame::plane_of(*mask);
    // The AVX2 kernel takes rows in groups of 8: of rows 0 to 20 it gets 0 to 15, and the scalar
    // code does 16 to 20.
    filter_frame::run_row_bands(image, w, h, [&](int y1, int y2) {
        int first_scalar = y1;
        if (which == build::avx2) {
            const int blocks = (y2 - y1 + 1) / 8;
            if (blocks > 0)
                filter_kernels::shrink_rows_avx2(img, msk, radius, y1, blocks);
            first_scalar = y1 + blocks * 8;
        }
        if (first_scalar <= y2)
            shrink_rows_scalar(img, msk, radius, first_scalar, y2);
    });
    total.log_section("rows", 0);
    // Needs the whole mask finished, as a window reaches radius rows beyond its own band. Columns
    // 10 to 30 split into 10 to 25 for AVX2 and 26 to 30 for the scalar code, whose end is passed
    // as one past x2.
    filter_frame::run_column_bands(image, w, h, [&](int x1, int x2, int y1, int y2) {
        int tail_begin = x1;
        if (which == build::avx2) {
            tail_begin = x1 + (x2 - x1 + 1) / 8 * 8;
            if (tail_begin > x1)
                filter_kernels::shrink_columns_avx2(msk, img, radius, x1, tail_begin, y1, y2);
        }
        if (tail_begin <= x2)
            shrink_columns_scalar(msk, img, radius, tail_begin, x2 + 1, y1, y2);
    });
    total.log_section("columns", 0);
}

const char bpp4_total[] = "shrink_from_transparent_bpp4 total shrink";

} // namespace

// One plain function per build and store gives the dispatchers an address to choose, and
// __PRETTY_FUNCTION__ then names both in the warning when the temporary can't be made.
void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    shrink_bpp1_driver(img, radius, build::sse2, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    shrink_bpp1_driver(img, radius, build::avx2, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    shrink_bpp1_driver(img, radius, build::sse2, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    shrink_bpp1_driver(img, radius, build::avx2, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::sse2, bpp4_total, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::avx2, bpp4_total, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::sse2, bpp4_total, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::avx2, bpp4_total, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::sse2, bpp4_total, __PRETTY_FUNCTION__);
}
void shrink_from_transparent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::avx2, bpp4_total, __PRETTY_FUNCTION__);
}

// The one-byte drivers limit the radius to the image themselves; the four-byte ones take the
// filters' limit.
template <typename Impl>
void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius)
{
    // The else pair points to functions of the one-byte store, so a further store without its own
    // branch doesn't compile.
    filter_frame::driver_pair<Impl> drivers;
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        drivers = {&shrink_from_transparent_bpp1_sse2_freeimage, &shrink_from_transparent_bpp1_avx2_freeimage};
    else
        drivers = {&shrink_from_transparent_bpp1_sse2_simple1, &shrink_from_transparent_bpp1_avx2_simple1};
    // __LINE__ is expanded here, so the assertion points at this dispatcher and not at the shared
    // code.
    filter_frame::dispatch(img, radius, 1, "shrink_from_transparent_bpp1", "img.bytes_per_pixel()==1", __LINE__,
                           drivers, max_filter_radius);
}

template <typename Impl>
void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius)
{
    filter_frame::driver_pair<Impl> drivers;
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        drivers = {&shrink_from_transparent_bpp4_sse2_freeimage, &shrink_from_transparent_bpp4_avx2_freeimage};
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        drivers = {&shrink_from_transparent_bpp4_sse2_crossbreed, &shrink_from_transparent_bpp4_avx2_crossbreed};
    else
        drivers = {&shrink_from_transparent_bpp4_sse2_simple4, &shrink_from_transparent_bpp4_avx2_simple4};
    filter_frame::dispatch(img, radius, 4, "shrink_from_transparent_bpp4", "img.bytes_per_pixel()==4", __LINE__,
                           drivers, max_filter_radius);
}

// Only these stores can be linked against, as the templates' bodies are in this source.
template void shrink_from_transparent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);

template <typename Impl>
template <typename I, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int>>
void image_unified<Impl>::shrink_from_transparent(int radius)
{
    // Comes before the pixel-size checks: a radius of 0 or less returns without throwing, whatever
    // the store.
    if (radius <= 0)
        return;
    const char* const refused = "ERROR: shrink_from_transparent currently only available for a bpp of 1.";
    if constexpr (std::is_same<Impl, image_simple<1, unsigned char>>::value) {
        shrink_from_transparent_bpp1(*this, radius);
    } else if constexpr (std::is_same<Impl, image_simple<4, unsigned char>>::value) {
        throw exception(refused);
    } else if constexpr (std::is_same<Impl, image_freeimage>::value) {
        // The pixel size of a FreeImage store belongs to its bitmap, so it is tested at run time;
        // for the simple stores the type settles it at compile time.
        if (this->bytes_per_pixel() != 1)
            throw exception(refused);
        shrink_from_transparent_bpp1(*this, radius);
    } else {
        if (this->bytes_per_pixel() != 1)
            throw exception(refused);
    }
}

template void image_unified<image_simple<1, unsigned char>>::shrink_from_transparent<image_simple<1, unsigned char>, 0>(
    int);
template void image_unified<image_simple<4, unsigned char>>::shrink_from_transparent<image_simple<4, unsigned char>, 0>(
    int);
template void image_unified<image_crossbreed>::shrink_from_transparent<image_crossbreed, 0>(int);
template void image_unified<image_freeimage>::shrink_from_transparent<image_freeimage, 0>(int);

} // namespace zo
