// Channel packing of the four-byte simple store and the crossbreed; the FreeImage record's is
// instantiated in zo/io/image_freeimage_pack.cpp.

#include "zo/image/image_unified_pack_impl.h"

namespace zo {

using s1 = image_simple<1, unsigned char>;
using s4 = image_simple<4, unsigned char>;
using c = image_crossbreed;

template void image_unified<s4>::pack<s4, 0>(const image_unified<s1>&, const image_unified<s1>&);
template void image_unified<c>::pack<c, 0>(const image_unified<s1>&, const image_unified<s1>&);
template void image_unified<s4>::unpack_rg<s4, 0>(image_unified<s1>&, image_unified<s1>&) const;
template void image_unified<c>::unpack_rg<c, 0>(image_unified<s1>&, image_unified<s1>&) const;

} // namespace zo
