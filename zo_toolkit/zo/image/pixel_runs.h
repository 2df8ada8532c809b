#pragma once

// The pixel loops of fill and average_color, compiled once as plain functions. The pointers are
// byte pointers into a store's rows; no alignment is required.

#include <cstdint>

namespace zo {

// Writes value into count consecutive pixels starting at first.
void fill_run_bpp1(unsigned char* first, std::int64_t count, unsigned char value);
void fill_run_bpp3(unsigned char* first, std::int64_t count, const unsigned char (&value)[3]);
// value is the pixel's 32-bit word as it lies in memory (a zo::pixel_argb's argb()).
void fill_run_bpp4(unsigned char* first, std::int64_t count, std::uint32_t value);
// The same for a pixel of bytes_per_pixel (1, 3 or 4) bytes at value.
void fill_run(unsigned char* first, std::int64_t count, const unsigned char* value, int bytes_per_pixel);

// Sums of bytes 0, 1 and 2 (B, G, R of a zo::pixel_argb) of the 4-byte pixels in [first, end);
// byte 3 (alpha) is ignored. Exact: at most 2^56 pixels before a sum could wrap.
struct bgr_sums {
    std::uint64_t b = 0;
    std::uint64_t g = 0;
    std::uint64_t r = 0;
};
bgr_sums sum_bgr_bpp4(const unsigned char* first, const unsigned char* end);

} // namespace zo
