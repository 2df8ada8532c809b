#pragma once

// The search behind zo::apply_stain_remover, apart so that its tests can call it with a seed
// area of their own.

#include "zo/image/image_unified.h"

#include <QRect>

namespace zo {
namespace filters_detail {

// Values of a search image.
constexpr unsigned char stain_unvisited = 129;   // initial content
constexpr unsigned char stain_filling = 128;     // member of the region being filled right now
constexpr unsigned char stain_neutral = 127;     // outside the searched area of pixels, or in a region
                                                 // of at least the minimum size
constexpr unsigned char stain_speck = 0;         // member of a small foreground region
constexpr unsigned char stain_hole = 255;        // member of a small background region

// Labels the small 4-connected regions of mask (one byte per pixel, only read). Two searches
// run over the seed area, columns 0..area.right() and rows 0..area.bottom() (the whole image
// when either edge is -1; left and top are not used; clipped to the image): the foreground,
// pixels whose mask byte is not 0, with regions of fewer than min_size pixels marked
// stain_speck; and the background, pixels whose mask byte is not 255, with minimum size 0, so
// that no hole is ever marked. A fill starts only inside the seed area but follows its region
// across the whole image.
// The result is the background search image merged with the foreground one,
// min(255, max(0, B + F - 127)) per pixel, which over the seed area is the foreground search:
// stain_speck for specks, stain_neutral elsewhere. Outside the seed area pixels no fill reached
// keep traces of stain_unvisited. A seed area of the whole image gives the foreground search
// image itself, so there the background search and the merge do not run.
// parallel (used as yes or no): the two searches on two threads at once and the merge and the
// initial fill in row bands on every worker; otherwise both on this thread, the merge as one
// band. An exception of a search thread (std::bad_alloc) is rethrown here after both threads
// have ended.
// timing: the timing log "remove_stains" prints when it ends.
image_unified<image_simple<1, unsigned char>> remove_stains(const image_unified<image_simple<1, unsigned char>>& mask,
                                                            const QRect& area, int min_size, int parallel,
                                                            bool timing);

} // namespace filters_detail
} // namespace zo
