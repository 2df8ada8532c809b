#include "zo/image/image_unified.h"

#include "zo/image/image_unified_orientation_impl.h"
#include "zo/image/image_unified_tone_impl.h"

namespace zo {

template class image_unified<image_simple<1, unsigned char>>;
template class image_unified<image_simple<3, unsigned char>>;
template class image_unified<image_simple<4, unsigned char>>;
template class image_unified<image_crossbreed>;

} // namespace zo
