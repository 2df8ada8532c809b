#pragma once

// The automatic rotation ("Auto" of the align tool): the tilt of a scan's frame, measured by the
// frame finder, as the angle the image is turned by; and the edge mask of thin bright vertical
// lines.

#include "zo/filters/edge_finder_options.h"
#include "zo/image/image_access.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <QRect>

#include <optional>

namespace engine {

// The frame finder's options of the automatic rotation: timing printed, no debug images, all
// workers, radii from the image size, tones stretched at 1 %, stains removed; the side tests
// off (they do not act on the angle path anyway).
zo::edge_finder_options auto_align_options();

// The tilt of the image's content in degrees, absolute (a second call on the same image gives
// the same angle, it does not add to the first): the frame finder on scan with
// auto_align_options() and an angle output, timed by a printing timer "auto_align". Writes
// "calculated_angle: <angle>" and a line end to standard output and flushes it. 0 for an image
// without pixels or too few bright rows. No angle when the finder's reading is no tilt
// (zo::read_edge_angle): the image is then not turned, and a Qt warning says why.
// GUI thread; the pixel work runs on the band runner.
std::optional<float> auto_align_angle(const zo::image_unified<zo::image_freeimage>& scan);

// Marks thin bright vertical lines: for every row top .. bottom and every column
// left + 1 .. right - 1 of rect (inclusive corners), with mean(p) = (B + G + R) / 3 in integers
// of a source pixel, output pixel (x, y) becomes opaque white 0xFFFFFFFF where
// (2 * mean(x) - mean(x - 1) - mean(x + 1)) * 8 > 64, else opaque black 0xFF000000. Nothing
// unless right - left > 3 and top <= bottom. Only pixels whose row and both neighbours lie inside
// both views are read and written; the other output pixels are not touched.
// An empty source (width × height = 0) stands for scan, the window's rotated and cropped scan
// (32-bit pixels, rows without padding); nothing is written when that is empty too.
void edge_mask_pixels(const QRect& rect, zo::image_access_argb32 source, zo::image_access_argb32 output,
                      const zo::image_unified<zo::image_crossbreed>& scan);

} // namespace engine
