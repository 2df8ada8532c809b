#pragma once

// The tables and range functions behind the tone operations gamma and adjust_black_white of
// every pixel store. Colour values are read as fractions of full scale: 0..255 for 8-bit
// channels, 0..65535 for 16-bit ones. Pixels of 1 byte hold one grey value; pixels of 4 bytes are
// B, G, R, A (zo::pixel_argb); pixels of 8 bytes are four 16-bit words, three colour words and
// then alpha. Alpha is never changed.
//
// The range functions walk [begin, end) as consecutive pixels of their size: whole rows back to
// back, as the pixel-range runner hands them over (a FreeImage row's filler bytes, which only
// 1-byte bitmaps have, are harmlessly looked up too). Distinct ranges may run at the same time.

#include <array>
#include <cstdint>
#include <vector>

namespace zo {

// Entry i: t = i / 255 in single precision, raised to `exponent` in double precision and rounded
// to single, times 255 in single precision, rounded to nearest with halves away from zero.
// Entries outside 0..255 (only for exponents below 0) are clamped; a NaN entry becomes 0.
std::array<std::uint8_t, 256> gamma_table_8(float exponent);

// Entry i: (i / 65535) ^ exponent * 65535, all in double precision, rounded to nearest with
// halves away from zero; clamped to 0..65535, NaN to 0.
std::vector<std::uint16_t> gamma_table_16(float exponent);

// Every byte of 1-byte pixels, or bytes 2, 1 and 0 of 4-byte pixels, becomes table[byte].
void apply_table_8(unsigned char* begin, unsigned char* end, int bytes_per_pixel, const std::uint8_t* table);
// Words 2, 1 and 0 of 8-byte pixels become table[word].
void apply_table_16(unsigned char* begin, unsigned char* end, const std::uint16_t* table);

// Brightness histograms: a pixel adds 1 to bin min(sum of its three colour values, bins - 1).
constexpr int brightness_bins_8 = 765;      // 4-byte pixels: B + G + R, 0..765
constexpr int brightness_bins_16 = 196605;  // 8-byte pixels: w0 + w1 + w2, 0..196605
void count_brightness_8(const unsigned char* begin, const unsigned char* end, std::uint32_t* bins);
void count_brightness_16(const unsigned char* begin, const unsigned char* end, std::uint32_t* bins);

// The number of pixels that may lie beyond each point: width * height (as 32-bit integers, then
// single precision) times percentage / 100 (single precision), truncated toward zero; a product
// beyond the 32-bit range saturates, a NaN percentage gives 0.
std::int32_t clip_count(int width, int height, float percentage);

// Black and white points on the channel's own scale (0..255 or 0..65535), from a histogram of
// `bins` bins (top = bins - 1) and the clip count k:
// - black: the first bin i from the bottom at which the running total exceeds k gives 0 for
//   i = 0, else (i - 1) / 3; top / 3 when the total never exceeds k;
// - white: the first bin j from the top at which its running total exceeds k gives top / 3 for
//   j = top, else (j + 1) / 3; 0 when the total never exceeds k.
// The two searches are independent: white may lie at or below black.
struct black_white_points {
    float black = 0.0f;
    float white = 0.0f;
};
black_white_points find_black_white(const std::uint32_t* bins, int bins_count, std::int32_t clip_count);

// The stretch of one channel value: (value - black) * factor in single precision, truncated toward
// zero and clamped to 0..full_scale (16-bit products beyond the 32-bit range clamp like any
// other). Where black and white meet the factor is infinite: the infinite or NaN product gives
// 0, so that every colour value becomes 0 there. The table holds the stretch of every value:
// 256 entries for 8-bit channels, 65536 for 16-bit ones.
std::vector<std::uint16_t> stretch_table(float black, float factor, int full_scale);

} // namespace zo
