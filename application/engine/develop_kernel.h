#pragma once

// The develop kernel: turns pixels of the scanned negative into pixels of the positive. Per
// output pixel, in this order: the sampling frame picks the source pixel (transparent black when
// it lies outside the readable rectangle), then inversion, tone curves, level stretch, gamma on
// the HSL lightness, tint, saturation, and in the view the clip hatching. Every image the program
// produces passes through it: the measurement's work image, the view, the output histogram, the
// lookup table and the saved or sent image.
//
// The colour steps run sixteen pixels at a time with AVX-512 where the processor has it
// (develop_kernel_avx512.cpp), eight at a time with AVX2 (develop_kernel_avx2.cpp), else one at
// a time; zo::simd_support::set_level_limit forces the AVX2 or the plain path. All give the same
// bits as the steps written out one by one (the tests' reference).

#include "engine/develop_tables.h"
#include "engine/sampling_frame.h"

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/image/pixel_argb.h"

#include <cstddef>
#include <cstdint>

namespace engine {

// Develops the output pixels with indices first..end − 1 (counted from the output's first pixel
// in memory order; pixel (x, y) has index y × output_width + x) and writes nothing else. Reads
// only `source`, inside both frame.readable and the source's own bounds. output may be
// source.pixels when frame maps every pixel onto itself (z 1, offset 0): each pixel is read before
// it is written. Any thread.
void develop_range(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                   zo::pixel_argb* output, int output_width, std::int64_t first, std::int64_t end);

// How a run spreads over the processor: ranges of rows on every core, or the whole image on one
// worker thread (the lookup table's grid, which is tiny and develops in place).
enum class develop_threads { all, one_worker };

// Develops every pixel of output (32-bit ARGB; any other depth fails the toolkit assertion) with
// the range runner and returns when all is written. The calling thread waits; output must own its
// pixels alone (the runner writes through QImage::bits() const, which never detaches).
void develop_image(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                   zo::image_unified<zo::image_crossbreed>& output, develop_threads threads);

// develop_image into pixels that no crossbreed holds: width × height 32-bit pixels, rows back to
// back from output (a 32-bit bitmap's rows). The same pixels as develop_image gives, on every core.
void develop_rows(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                  zo::pixel_argb* output, int width, int height);

// develop_rows into 24-bit rows, as a JPEG encoder takes them: each pixel's bytes B, G, R of the
// developed pixel (its alpha dropped), row y at output + y × stride. No 32-bit image of the whole
// size is made; the pixels are those develop_rows gives.
void develop_rows_bgr24(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                        unsigned char* output, std::ptrdiff_t stride, int width, int height);

} // namespace engine
