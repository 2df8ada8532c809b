// Rotation, scaling and translation of the FreeImage record (the other stores' are in
// zo/image/image_unified_geometry.cpp).

#include "zo/io/image_freeimage.h"

#include "zo/image/image_unified_rotated_impl.h"
#include "zo/image/image_unified_scaled_impl.h"
#include "zo/image/image_unified_translated_impl.h"

namespace zo {

// The bodies come from the _impl.h headers above and are emitted here for this store, so callers
// that see only declarations can link; a signature changed there must change here too.
template image_unified<image_freeimage> image_unified<image_freeimage>::rotated(float, bool) const;
// A member template in its own right: this line emits only the <image_freeimage, 0> combination.
template image_unified<image_freeimage>
image_unified<image_freeimage>::scaled_fast<image_freeimage, 0>(int, int) const;
template image_unified<image_freeimage>
image_unified<image_freeimage>::scaled_bilinear<image_freeimage, 0>(int, int) const;

template image_unified<image_freeimage> image_unified<image_freeimage>::translated(int, int, fill_pixel) const;
template image_unified<image_freeimage>
image_unified<image_freeimage>::scaled_and_translated_fast<image_freeimage, 0>(int, int, int, int, float, bool) const;

} // namespace zo
