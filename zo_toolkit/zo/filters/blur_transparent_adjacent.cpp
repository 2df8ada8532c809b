/*
 * Fades the alpha of four-byte pixels, or the value of one-byte ones, near transparent areas, and
 * leaves pixels whose value is 0 alone. The member function checks radius and pixel size and calls
 * a dispatcher, which hands on a pair of drivers, one per build. A driver works out the window
 * constants and gives a row and a column function to run_two_passes, which takes the image through
 * a temporary and back. Both passes keep running window sums, so the work per pixel does not grow
 * with the radius. The zeros that the row pass leaves in the temporary tell the column pass which
 * pixels to skip.
 */
#include "zo/filters/blur_transparent_adjacent.h"

#include "zo/core/assert.h"
#include "zo/core/exception.h"
#include "zo/core/simd_support.h"
#include "zo/core/timer.h"
#include "zo/filters/blur_transparent_adjacent_kernels_p.h"
#include "zo/filters/blur_transparent_adjacent_p.h"
#include "zo/filters/box_blur.h"
#include "zo/io/image_freeimage.h"

#include <cstdint>
#include <cstring>

namespace zo {

namespace {

using filter_frame::build;
using filter_kernels::plane;

// The constants of a window of n = 2r + 1 values (header).
struct window_constants {
    // Members are initialised in the order of their declaration, so t has to stay before c and
    // half before b, which are computed from them. For radius 1 the window holds 3 values: full =
    // 765, a = 255 / 765 = 0.3333, t = 382.5, c = 255 / 382.5 = 0.6667, half = 382 and b = 255 /
    // 383 = 0.6658.
    explicit window_constants(int radius)
        : full(255 * (2 * radius + 1))
        , a(255.0f / static_cast<float>(full))
        , t(0.5f * static_cast<float>(full))
        , c(255.0f / (static_cast<float>(full) - t))
        , half(static_cast<int>(0.5f * static_cast<float>(full)))
        , b(255.0f / static_cast<float>(full - half))
    {
    }
    // The largest sum a window can reach, with each value at 255.
    int full;    // F
    float a;     // one-byte row pass
    // Taken off a column sum before it is scaled by c, so that sums from t to full spread over 0
    // to 255.
    float t;     // one-byte column pass
    float c;
    // The integer form of t, so that the four-byte passes can subtract it before they convert to
    // float.
    int half;    // T, four-byte passes
    float b;
};

// Slides a window sum along each row. With radius 1 and the row 0, 90, 90 the sums are 90, 180 and
// 270, the last one counting the edge value twice; the output is 0, 60, 90, the first because the
// pixel itself is 0.
void transparent_row_bpp1(const plane& src, const plane& dst, int radius, float a, int y1, int y2)
{
    const int w = src.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* in = plane_row(src, y);
        unsigned char* out = plane_row(dst, y);
        // One value short of a full window: the loop adds the value at x + radius before it uses
        // the sum and takes off the one at x - radius afterwards.
        int sum = clamped_window_sum(-radius, radius - 1, w, [in](int k) { return in[k]; });
        for (int x = 0; x < w; ++x) {
            sum += in[min_int(x + radius, w - 1)];
            const int p = in[x];
            // The 0 has to be written, not skipped, because the column pass looks for it in the
            // temporary.
            out[x] = p == 0 ? 0 : static_cast<unsigned char>(clamp_byte(static_cast<int>(static_cast<float>(sum) * a)));
            sum -= in[max_int(x - radius, 0)];
        }
    }
}

// Reads the temporary and writes the image, so the sums never take in a value this pass has
// already changed. With radius 1, a column sum of 510 gives (510 - 382.5) * 0.6667 = 85, and one
// of 300 goes negative and is clamped to 0.
void transparent_columns_bpp1(const plane& tmp, const plane& img, int radius, float t, float c, int x1, int x2,
                              int y1, int y2)
{
    constexpr int chunk = 256;
    // One running sum per column of the chunk; sweeping many columns down together reads memory
    // row by row instead of jumping a whole row for each value.
    int sums[chunk];
    const int h = tmp.height;
    for (int cx = x1; cx <= x2; cx += chunk) {
        // x2 belongs to the band, hence the + 1; the last chunk may be narrower.
        const int w = min_int(chunk, x2 + 1 - cx);
        column_start_sums(tmp, cx, 1, w, y1, radius, sums);
        for (int y = y1; y <= y2; ++y) {
            // Rows beyond the top or bottom are replaced by the edge row, so the window keeps 2 *
            // radius + 1 values everywhere.
            const unsigned char* in = plane_row(tmp, min_int(y + radius, h - 1)) + cx;
            const unsigned char* leave = plane_row(tmp, max_int(y - radius, 0)) + cx;
            const unsigned char* q = plane_row(tmp, y) + cx;
            unsigned char* out = plane_row(img, y) + cx;
            for (int j = 0; j < w; ++j) {
                const int sum = sums[j] + in[j];
                // Where the row pass gave 0 the image keeps its byte, which need not be 0: a faint
                // pixel can average down to 0 in the row pass.
                if (q[j] != 0)
                    out[j] = static_cast<unsigned char>(
                        clamp_byte(static_cast<int>((static_cast<float>(sum) - t) * c)));
                // Done for skipped pixels as well, or the sum would be wrong for the rows below.
                sums[j] = sum - leave[j];
            }
        }
    }
}

// memcpy lets the pixel sit at any address and breaks no aliasing rule. On a little-endian
// processor byte 3, the alpha, lands in the top eight bits, which the shifts by 24 here rely on.
inline unsigned int load_word(const unsigned char* p)
{
    unsigned int word;
    std::memcpy(&word, p, 4);
    return word;
}

inline void store_word(unsigned char* p, unsigned int word)
{
    std::memcpy(p, &word, 4);
}

// Expects alpha in 0..255; the shift would drop any higher bits. The three colour bytes pass
// through unchanged.
inline unsigned int with_alpha(unsigned int pixel, int alpha)
{
    return (pixel & 0x00FFFFFFu) | (static_cast<unsigned int>(alpha) << 24);
}

// Scalar four-byte value: truncated.
inline int scalar_alpha(int sum, int t, float b)
{
    // For radius 1 a sum of 511 gives 129 * 0.6658 = 85.9 and so 85, where the vector code gives
    // 86. A sum below t gives a negative number, clamped to 0.
    return clamp_byte(static_cast<int>(static_cast<float>(sum - t) * b));
}

// The same sliding sum as in the one-byte row pass, taken over byte 3 of each pixel. A transparent
// pixel is copied whole, so its alpha stays 0 for the column pass.
void transparent_row_bpp4_scalar(const plane& src, const plane& dst, int radius, int t, float b, int y1, int y2)
{
    const int w = src.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* in = plane_row(src, y);
        unsigned char* out = plane_row(dst, y);
        int sum = clamped_window_sum(-radius, radius - 1, w, [in](int k) { return in[k * 4 + 3]; });
        for (int x = 0; x < w; ++x) {
            sum += in[min_int(x + radius, w - 1) * 4 + 3];
            const unsigned int p = load_word(in + x * 4);
            store_word(out + x * 4, (p >> 24) == 0 ? p : with_alpha(p, scalar_alpha(sum, t, b)));
            sum -= in[max_int(x - radius, 0) * 4 + 3];
        }
    }
}

// Scalar twin of the vector column kernels, used for the columns they leave over. x_end is one
// past the last pixel, unlike the inclusive x2 of the band functions.
void transparent_columns_bpp4_scalar(const plane& tmp, const plane& img, int radius, int t, float b, int x_begin,
                                     int x_end, int y1, int y2)
{
    constexpr int chunk = 64;
    int sums[chunk];
    const int h = tmp.height;
    for (int cx = x_begin; cx < x_end; cx += chunk) {
        const int w = min_int(chunk, x_end - cx);
        // Starts at the alpha byte of pixel cx and steps by 4 bytes, giving one sum per pixel.
        column_start_sums(tmp, cx * 4 + 3, 4, w, y1, radius, sums);
        for (int y = y1; y <= y2; ++y) {
            const unsigned char* in = plane_row(tmp, min_int(y + radius, h - 1)) + cx * 4;
            const unsigned char* leave = plane_row(tmp, max_int(y - radius, 0)) + cx * 4;
            const unsigned char* q_row = plane_row(tmp, y) + cx * 4;
            unsigned char* out = plane_row(img, y) + cx * 4;
            for (int j = 0; j < w; ++j) {
                const int sum = sums[j] + in[j * 4 + 3];
                const unsigned int q = load_word(q_row + j * 4);
                // Colours come from the temporary, where the row pass copied them unchanged, so
                // the stored pixel differs from the image's in alpha alone.
                if ((q >> 24) != 0)
                    store_word(out + j * 4, with_alpha(q, scalar_alpha(sum, t, b)));
                sums[j] = sum - leave[j * 4 + 3];
            }
        }
    }
}

// Splits a band between the eight-row kernel and scalar code. The split shows in the pixels, since
// one rounds and the other truncates, so moving it changes the output.
void transparent_row_band_bpp4(build which, const plane& src, const plane& dst, int radius, int t, float b, int y1,
                               int y2)
{
    int first_scalar = y1;
    if (which == build::avx2) {
        // Blocks of eight rows from y1 while a block starts at or before 8 * floor(y2 / 8) - 8.
        const int last_start = y2 / 8 * 8 - 8;
        // For rows 0 to 20 last_start is 8: two blocks take rows 0 to 15 and scalar code takes 16
        // to 20. For rows 5 to 20 one block takes 5 to 12. When y2 is below 8 last_start is -8 and
        // the whole band is scalar.
        if (y1 <= last_start) {
            const int blocks = (last_start - y1) / 8 + 1;
            filter_kernels::transparent_row_bpp4_blocks_avx2(src, dst, radius, t, b, y1, blocks);
            first_scalar = y1 + blocks * 8;
        }
    }
    // Also takes the whole band in the SSE2 build, where first_scalar is still y1.
    if (first_scalar <= y2)
        transparent_row_bpp4_scalar(src, dst, radius, t, b, first_scalar, y2);
}

void transparent_column_band_bpp4(build which, const plane& tmp, const plane& img, int radius, int t, float b, int x1,
                                  int x2, int y1, int y2)
{
    // Both sizes are multiples of what the kernels handle per step, 4 and 8 pixels, so the kernels
    // need no tail of their own. A band of 50 columns gives 48 to the SSE2 kernel and 32 to the
    // AVX2 one; the scalar code does the other 2 or 18.
    const int group = which == build::sse2 ? 16 : 32;
    const int tail_begin = x1 + (x2 - x1 + 1) / group * group;
    if (tail_begin > x1) {
        if (which == build::sse2)
            filter_kernels::transparent_columns_bpp4_sse2(tmp, img, radius, t, b, x1, tail_begin, y1, y2);
        else
            filter_kernels::transparent_columns_bpp4_avx2(tmp, img, radius, t, b, x1, tail_begin, y1, y2);
    }
    if (tail_begin <= x2)
        transparent_columns_bpp4_scalar(tmp, img, radius, t, b, tail_begin, x2 + 1, y1, y2);
}

// The steps every driver of the family shares: the log, the temporary, the two passes.
template <typename Impl, typename Rows, typename Columns>
void run_two_passes(image_unified<Impl>& image, const char* total_name, const char* caller, Rows rows_pass,
                    Columns columns_pass)
{
    // An empty image is left before the timer and the temporary are made.
    const image_rows rows = rows_of(image);
    if (rows.is_empty())
        return;
    const int w = rows.width;
    const int h = rows.height;
    timer total(total_name, false, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * rows.bytes_per_pixel);
    auto temporary = filter_frame::make_temporary<Impl>(w, h, caller);
    // Without a temporary the image stays as it was; no pixel has been written yet.
    if (!temporary)
        return;
    filter_frame::make_writable(image);
    total.log_section("init", 0);
    // Taken after make_writable, because a plane holds a bare pointer to the pixels and would not
    // follow a change of storage.
    const plane img = filter_frame::plane_of(image);
    const plane tmp = filter_frame::plane_of(*temporary);
    filter_frame::run_row_bands(image, w, h, [&](int y1, int y2) { rows_pass(img, tmp, y1, y2); });
    total.log_section("rows", 0);
    // The column pass reads up to radius rows above and below the one it writes, so the row bands
    // must all be done by now.
    filter_frame::run_column_bands(image, w, h,
                                   [&](int x1, int x2, int y1, int y2) { columns_pass(tmp, img, x1, x2, y1, y2); });
    total.log_section("columns", 0);
}

// Shared by the SSE2 and AVX2 drivers. The lambdas hold k and radius by reference, which is sound
// as long as the bands end before run_two_passes returns.
template <typename Impl>
void transparent_bpp1_driver(image_unified<Impl>& image, int radius, const char* caller)
{
    const window_constants k(radius);
    run_two_passes(
        image, "blur_transparent_adjacent_bpp1 total blur", caller,
        [&](const plane& src, const plane& dst, int y1, int y2) { transparent_row_bpp1(src, dst, radius, k.a, y1, y2); },
        [&](const plane& tmp, const plane& img, int x1, int x2, int y1, int y2) {
            transparent_columns_bpp1(tmp, img, radius, k.t, k.c, x1, x2, y1, y2);
        });
}

} // namespace

namespace filter_frame {

// Scales by half and b where the one-byte driver uses a for rows and t and c for columns, so here
// both passes apply the same formula. The build is a run-time argument, looked at once per band
// and not per pixel.
template <typename Impl>
void transparent_bpp4_driver(image_unified<Impl>& image, int radius, build which, const char* total_name,
                             const char* caller)
{
    const window_constants k(radius);
    run_two_passes(
        image, total_name, caller,
        [&](const plane& src, const plane& dst, int y1, int y2) {
            transparent_row_band_bpp4(which, src, dst, radius, k.half, k.b, y1, y2);
        },
        [&](const plane& tmp, const plane& img, int x1, int x2, int y1, int y2) {
            transparent_column_band_bpp4(which, tmp, img, radius, k.half, k.b, x1, x2, y1, y2);
        });
}

// The template's body is visible in this source file alone, so other filters can link to just
// these three stores.
template void transparent_bpp4_driver(image_unified<image_simple<4, unsigned char>>&, int, build, const char*,
                                      const char*);
template void transparent_bpp4_driver(image_unified<image_crossbreed>&, int, build, const char*, const char*);
template void transparent_bpp4_driver(image_unified<image_freeimage>&, int, build, const char*, const char*);

} // namespace filter_frame

namespace {

// Handed to the driver as an argument because another filter runs the same driver under its own
// log name.
const char bpp4_total[] = "blur_transparent_adjacent_bpp4 total blur";

} // namespace

void blur_transparent_adjacent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    // __PRETTY_FUNCTION__ is expanded here, so that a warning names this driver and not the
    // template behind it.
    transparent_bpp1_driver(img, radius, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    transparent_bpp1_driver(img, radius, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    transparent_bpp1_driver(img, radius, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    transparent_bpp1_driver(img, radius, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::sse2, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::avx2, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::sse2, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::avx2, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::sse2, bpp4_total, __PRETTY_FUNCTION__);
}
void blur_transparent_adjacent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    filter_frame::transparent_bpp4_driver(img, radius, build::avx2, bpp4_total, __PRETTY_FUNCTION__);
}

// The pair lists the SSE2 driver first and the AVX2 one second; swapping them would run the wrong
// build. The choice by store is made at compile time because driver_pair<Impl> takes functions for
// that one image type.
template <typename Impl>
void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius)
{
    filter_frame::driver_pair<Impl> drivers;
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        drivers = {&blur_transparent_adjacent_bpp1_sse2_freeimage, &blur_transparent_adjacent_bpp1_avx2_freeimage};
    else
        drivers = {&blur_transparent_adjacent_bpp1_sse2_simple1, &blur_transparent_adjacent_bpp1_avx2_simple1};
    filter_frame::dispatch(img, radius, 1, "blur_transparent_adjacent_bpp1", "img.bytes_per_pixel()==1", __LINE__,
                           drivers, max_filter_radius);
}

template <typename Impl>
void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius)
{
    filter_frame::driver_pair<Impl> drivers;
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        drivers = {&blur_transparent_adjacent_bpp4_sse2_freeimage, &blur_transparent_adjacent_bpp4_avx2_freeimage};
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        drivers = {&blur_transparent_adjacent_bpp4_sse2_crossbreed, &blur_transparent_adjacent_bpp4_avx2_crossbreed};
    else
        drivers = {&blur_transparent_adjacent_bpp4_sse2_simple4, &blur_transparent_adjacent_bpp4_avx2_simple4};
    filter_frame::dispatch(img, radius, 4, "blur_transparent_adjacent_bpp4", "img.bytes_per_pixel()==4", __LINE__,
                           drivers, max_filter_radius);
}

// These match the extern template lines in the header; a further store needs an entry in both
// places, and a driver pair above.
template void blur_transparent_adjacent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
template void blur_transparent_adjacent_bpp1(image_unified<image_freeimage>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_crossbreed>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_freeimage>&, int);

// Tests the radius first, so a radius of 0 or less returns quietly for a pixel size that would
// otherwise throw. The fixed-size stores know their function at compile time; the others look at
// the pixel size of the image at hand.
template <typename Impl>
template <typename I, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int>>
void image_unified<Impl>::blur_transparent_adjacent(int radius)
{
    if (radius <= 0)
        return;
    const int bytes = this->bytes_per_pixel();
    if constexpr (std::is_same<Impl, image_simple<1, unsigned char>>::value) {
        blur_transparent_adjacent_bpp1(*this, radius);
    } else if constexpr (std::is_same<Impl, image_simple<4, unsigned char>>::value) {
        blur_transparent_adjacent_bpp4(*this, radius);
    } else {
        if (bytes != 1 && bytes != 4)
            throw exception("ERROR: blur_transparent_adjacent currently only available for a bpp of 4.");
        if (bytes == 4) {
            blur_transparent_adjacent_bpp4(*this, radius);
        } else if constexpr (std::is_same<Impl, image_freeimage>::value) {
            // Compiled for the FreeImage store alone, as blur_transparent_adjacent_bpp1 has no
            // instance for the crossbreed store.
            blur_transparent_adjacent_bpp1(*this, radius);
        }
    }
}

// The second argument, 0, fills the unnamed enable_if parameter. The three-byte store has no line
// here because that condition rules it out.
template void image_unified<image_simple<1, unsigned char>>::blur_transparent_adjacent<image_simple<1, unsigned char>, 0>(
    int);
template void image_unified<image_simple<4, unsigned char>>::blur_transparent_adjacent<image_simple<4, unsigned char>, 0>(
    int);
template void image_unified<image_crossbreed>::blur_transparent_adjacent<image_crossbreed, 0>(int);
template void image_unified<image_freeimage>::blur_transparent_adjacent<image_freeimage, 0>(int);

} // namespace zo
