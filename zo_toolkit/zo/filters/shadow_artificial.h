#pragma once

// The artificial shadow: gives the opaque parts of a 32-bit image with alpha a soft black drop
// shadow. On a view of W x H pixels, D = max(W, H), each fraction f a pixel count trunc(D * f)
// in single precision (NaN counts as 0; radii above max_filter_radius and offsets beyond +-H are
// limited, which changes no result):
// 1. shadow = the alpha bytes; mask = shadow moved up by off = trunc(D * offset) rows (down when
//    negative), 0 where it has no source row;
// 2. two tasks at once on the build's own two-worker pool: the mask is box-blurred along the rows
//    (mask_row_blur), set to 255 wherever it is not 0 and blurred three times (mask_blur); the
//    shadow is blurred twice (shadow_blur), scaled by strength (min(255, trunc(v * strength));
//    0 * infinity is 0) and blurred once more. A task that throws is rethrown here after both
//    finished, before anything of the view changed;
// 3. shadow = max(0, shadow - mask); every view pixel with alpha a and shadow s: B, G and R become
//    floor(c * a / 255), alpha min(255, a + s).
// Three timing logs print ("shadow_artificial" and the two tasks'). Box blurs choose their own
// build. The AVX2 build differs only inside whole 32-byte aligned blocks of each band (after the
// 1 to 32 bytes, or 1 to 8 pixels, up to the first 32-byte boundary after the band's start):
// the strength product is rounded to nearest (ties to even), and each colour byte becomes
// (a * k) * c rounded to nearest, k = 1/255 in single precision (0x3B808081).
// The view must have no padding (the toolkit assertion "view.padding==0"). Any thread but a pool
// worker of the same build.

#include "zo/image/image_access.h"

namespace zo {

void shadow_artificial_sse2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                            float offset, float mask_row_blur);
void shadow_artificial_avx2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                            float offset, float mask_row_blur);

namespace shadow_detail {

// For tests: when set, called at the start of the mask task (0) and of the shadow task (1), on
// the pool worker; it may throw. Null by default.
using task_probe = void (*)(int task);
void set_task_probe(task_probe probe);

} // namespace shadow_detail

} // namespace zo
