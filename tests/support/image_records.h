#pragma once

// Short names of the image records of the five pixel stores.

#include "zo/io/image_freeimage.h"

namespace zo_test {

using s1_record = zo::image_unified<zo::image_simple<1, unsigned char>>;
using s3_record = zo::image_unified<zo::image_simple<3, unsigned char>>;
using s4_record = zo::image_unified<zo::image_simple<4, unsigned char>>;
using c_record = zo::image_unified<zo::image_crossbreed>;
using f_record = zo::image_unified<zo::image_freeimage>;

} // namespace zo_test
