#pragma once

#include "zo/filters/filter_frame_p.h"

namespace zo {
namespace filter_frame {

// The four-byte transparent-adjacent blur of one build (see blur_transparent_adjacent.h), with
// the total log named total_name; caller names the driver in a warning. The shrink filter's
// four-byte drivers compute the same under their own log name.
template <typename Impl>
void transparent_bpp4_driver(image_unified<Impl>& image, int radius, build b, const char* total_name,
                             const char* caller);

} // namespace filter_frame
} // namespace zo
