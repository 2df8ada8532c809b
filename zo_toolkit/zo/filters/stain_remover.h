#pragma once

// The stain remover of the frame finder: in an edge image (edge pixels non-black, the rest
// black) it blacks out every 4-connected group of edge pixels smaller than a minimum size, so
// that dust, scratches and grain leave the bounding box and the tilt estimate alone.

#include "zo/image/image_unified.h"

#include <QString>

namespace zo {

// Cleans image in place. Stores: zo::image_simple<1, unsigned char> (edge pixel: byte not 0;
// blackened: byte 0) and zo::image_simple<4, unsigned char>, zo::image_crossbreed,
// zo::image_freeimage (edge pixel: B, G or R not 0; blackened: B, G, R 0, alpha kept); a
// crossbreed or FreeImage image with pixels of another size than 4 bytes fails the toolkit
// assertion before anything is changed.
// - min_size: groups of fewer pixels are removed; 0 or 1 (or less) removes nothing. Pixels
//   touching only diagonally are separate groups.
// - parallel: the two searches of the remover run on two threads at once and the pixel passes in
//   row bands on every worker; false keeps everything on this thread and one worker.
// - timing: the timing logs "apply_stain_remover" and "remove_stains" print when they end.
// - debug_folder: empty for none; otherwise the folder text followed directly by
//   "stain_input_mask.png" (the edge mask), "stain_result_mask.png" (0 marks removed pixels) and
//   "stain_diff.png" (255 edge pixel kept, 127 background, 0 edge pixel removed) are saved, with
//   ExifTool resetting their orientation; no separator is inserted and a failed save is ignored.
// std::bad_alloc when a buffer can't be had, also from the search threads: nothing is
// blackened then.
template <typename Impl>
void apply_stain_remover(image_unified<Impl>& image, int min_size, bool parallel, bool timing,
                         const QString& debug_folder);

} // namespace zo
