// Rotation, scaling and translation of the records of the toolkit's own stores and the crossbreed; the
// FreeImage record's are instantiated in zo/io/image_freeimage_geometry.cpp.

#include "zo/image/image_unified_rotated_impl.h"
#include "zo/image/image_unified_scaled_impl.h"
#include "zo/image/image_unified_translated_impl.h"

namespace zo {

using s1 = image_simple<1, unsigned char>;
using s3 = image_simple<3, unsigned char>;
using s4 = image_simple<4, unsigned char>;

// rotated has no condition on the store, so all four can be listed. For the simple stores its
// pixel size check compiles to nothing; the crossbreed is checked at run time, unless the angle is
// 0 or the image is null.
template image_unified<s1> image_unified<s1>::rotated(float, bool) const;
template image_unified<s3> image_unified<s3>::rotated(float, bool) const;
template image_unified<s4> image_unified<s4>::rotated(float, bool) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::rotated(float, bool) const;

// The three-byte store is absent because enable_if removes scaled_fast for it; a line for it would
// not compile.
template image_unified<s1> image_unified<s1>::scaled_fast<s1, 0>(int, int) const;
template image_unified<s4> image_unified<s4>::scaled_fast<s4, 0>(int, int) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::scaled_fast<image_crossbreed, 0>(int, int) const;

// The same condition shuts out the three-byte store here, in line with the body's assertion that
// pixels have 1 or 4 bytes. The crossbreed is then narrowed further, to 4 bytes.
template image_unified<s1> image_unified<s1>::scaled_bilinear<s1, 0>(int, int) const;
template image_unified<s4> image_unified<s4>::scaled_bilinear<s4, 0>(int, int) const;
template image_unified<image_crossbreed>
image_unified<image_crossbreed>::scaled_bilinear<image_crossbreed, 0>(int, int) const;

// No store argument follows the name, unlike the scaling members, and the three-byte store is
// included.
template image_unified<s1> image_unified<s1>::translated(int, int, fill_pixel) const;
template image_unified<s3> image_unified<s3>::translated(int, int, fill_pixel) const;
template image_unified<s4> image_unified<s4>::translated(int, int, fill_pixel) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::translated(int, int, fill_pixel) const;

template image_unified<s1> image_unified<s1>::scaled_and_translated_fast<s1, 0>(int, int, int, int, float, bool) const;
template image_unified<s4> image_unified<s4>::scaled_and_translated_fast<s4, 0>(int, int, int, int, float, bool) const;
template image_unified<image_crossbreed>
image_unified<image_crossbreed>::scaled_and_translated_fast<image_crossbreed, 0>(int, int, int, int, float, bool) const;

} // namespace zo
