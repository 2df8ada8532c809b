// Channel packing of the FreeImage record (the other stores' is in
// zo/image/image_unified_pack.cpp).

#include "zo/io/image_freeimage.h"

#include "zo/image/image_unified_pack_impl.h"

namespace zo {

using s1 = image_simple<1, unsigned char>;
using f = image_freeimage;

template void image_unified<f>::pack<f, 0>(const image_unified<s1>&, const image_unified<s1>&);
template void image_unified<f>::unpack_rg<f, 0>(image_unified<s1>&, image_unified<s1>&) const;

} // namespace zo
