#pragma once

// The frame finder's side tests. When the bounding rectangle of the edge pixels lies on an image
// border, that side is flagged as touching; these tests look at the outermost line of pixels of
// each touching side and may change its flag. They never move the rectangle.
//
// A line holds the pixels of one side in order (top to bottom for a column, left to right for a
// row): bytes for the one-byte store, zo::pixel_argb (B, G, R, A) for the others.
// - Non-black: the byte is not 0, or one of R, G, B is not 0 (alpha ignored).
// - Grey: the byte, or (float)(R + G + B) / 3.0f truncated toward zero (0..255).
// Every line they log is a Qt debug message that begins with the side's name.

#include "zo/filters/edge_finder_options.h"
#include "zo/image/pixel_argb.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zo {

// The lengths of the runs of non-black pixels along line, in the order they occur; their sum is
// the number of non-black pixels.
std::vector<std::uint64_t> find_clusters(const std::vector<pixel_argb>& line);

namespace edge_finder {

// The cluster test on a line of the edge image, for a side of length pixels (the image's height
// for left and right, its width for top and bottom); side names it in the log.
// - Logs "<side>: Found <runs> clusters in <line size> pixels.". More runs than
//   options.max_clusters leave touching as it is.
// - Otherwise, with T = (float)length * min_cluster_share truncated, touching becomes whether
//   the runs, added in order, reach T ("Clusters are large enough (S/T pixels)." when they do;
//   no runs give false), and the change is logged ("touching old -> new (...)").
// Pixel: unsigned char or pixel_argb.
template <typename Pixel>
void test_side_clusters(const std::vector<Pixel>& line, bool& touching, int length, const char* side,
                        const edge_finder_options& options);

// The interval test on a line of the input image: counts the grey levels of the first length
// pixels into histogram (zeroed first; std::out_of_range when the line is shorter) and finds
// the window of interval_width levels (windows 0 .. 256 / width - 1, the lowest of equal sums
// winning, an empty one never) that holds most of them. When it holds at least
// (float)length * min_interval_share (truncated) pixels, the side's border is nearly uniform
// and touching is cleared. A width of 0 or less, or above 256, gives no window (count 0, index -1).
template <typename Pixel>
void test_side_interval(const std::vector<Pixel>& line, bool& touching, int length, const char* side,
                        const edge_finder_options& options, std::array<std::uint64_t, 256>& histogram);

} // namespace edge_finder
} // namespace zo
