#pragma once

// The frame finder: finds the frame (the exposed area) of a scanned film image, or how far that
// frame is tilted.
//
// It turns a copy of the image into an edge image, where pixels next to a brightness boundary
// light up: the tones stretched between the histogram's black and white points, a narrow and a
// wide box blur, the clipped difference of the two (zo/filters/edge_image.h), small specks
// blacked out (zo/filters/stain_remover.h). Then either the tilt of the lit area is measured
// (zo/filters/edge_angle.h), or the bounding rectangle of the lit pixels is taken and its sides
// on the image border are checked (zo/filters/edge_side_tests.h).

#include "zo/filters/edge_angle.h"
#include "zo/filters/edge_finder_info.h"
#include "zo/filters/edge_finder_options.h"
#include "zo/image/image_unified.h"

namespace zo {
namespace edge_finder {

// Stores: zo::image_simple<1, unsigned char>, zo::image_simple<4, unsigned char>,
// zo::image_crossbreed and zo::image_freeimage. image is only read; a FreeImage bitmap of another
// pixel size than 4 bytes is worked on as a 32-bit copy; a crossbreed must hold 32-bit pixels
// (the toolkit assertion otherwise).
//
// options is the call's own copy (the caller's record never changes). Radii: blur_mode 1 takes
// ra = ceil((float)(W + H) * 0.5f * 0.002f), capped at 9, and rb = 2 * ra; other modes 5 and 10.
// The stain size is 50 * ra in blur_mode 1, else stain_min_size.
//
// angle_out not null: the tilt in degrees is stored there (0 for an image without pixels) and
// the result is the null rectangle with all four flags false. reading_out, when not null as well,
// receives the same angle and whether it is a tilt at all (zo::read_edge_angle of the edge image).
// angle_out null: the result is the bounding rectangle of the edge pixels (the whole image, with
// a warning, when there are none) and the flags of the sides on the image border, after the
// optional polarity check (a frame brighter than its surroundings is detected again with the
// transform's roles swapped) and the side tests in the order left, top, right, bottom. An image
// without pixels gives the null rectangle and four false flags.
//
// log_timing prints the timing log "find_edges" (one section per step) when the call ends. A
// non-empty debug_folder saves the edge image as debug_folder + "edges.png" (on the frame path
// painted: edge pixels yellow, the rectangle's outline cyan); a failed save is ignored.
// Exceptions of the steps (std::bad_alloc, zo::exception of the blur) leave the call; nothing of
// it stays behind. Runs on the calling thread; the pixel passes wait for the band runner.
// The narrow and the wide blur radius in pixels for an image of width x height.
struct radii {
    int narrow = 5;
    int wide = 10;
};
// blur_mode 1: narrow = ceil((float)(width + height) * 0.5f * 0.002f) in single precision (one
// step per 1000 pixels of width plus height; 3000 gives 3.0000002, so 4), wide twice that, both
// capped at 9 and 18. Any other mode: 5 and 10.
radii blur_radii(int blur_mode, int width, int height);

template <typename Impl>
info find_edges(const image_unified<Impl>& image, edge_finder_options options, float* angle_out,
                edge_angle_reading* reading_out = nullptr);

} // namespace edge_finder
} // namespace zo
