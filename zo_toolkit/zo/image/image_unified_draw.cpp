// Drawing on the records of the toolkit's own stores and the crossbreed; the FreeImage record's
// is instantiated in zo/io/image_freeimage_draw.cpp.

#include "zo/image/image_unified_draw_impl.h"

namespace zo {

using s1 = image_simple<1, unsigned char>;
using s3 = image_simple<3, unsigned char>;
using s4 = image_simple<4, unsigned char>;
using c = image_crossbreed;

// These lines compile the bodies from the impl header for one store each. A unit that sees only
// the declarations links against them, so a further store needs its own line here, or calls on it
// stay unresolved.
template void image_unified<s1>::draw_line(int, int, int, int, fill_pixel);
template void image_unified<s3>::draw_line(int, int, int, int, fill_pixel);
template void image_unified<s4>::draw_line(int, int, int, int, fill_pixel);
template void image_unified<c>::draw_line(int, int, int, int, fill_pixel);

// The one-byte and three-byte stores get the overload without alpha_only. The explicit arguments
// fill the member's own template parameters: the store type that enable_if tests, and its int.
template std::uint32_t image_unified<s1>::fill_polygon<s1, 0>(const std::vector<QPoint>&, fill_pixel);
template std::uint32_t image_unified<s3>::fill_polygon<s3, 0>(const std::vector<QPoint>&, fill_pixel);
// For the four-byte stores the other overload is the enabled one, so the signature must end in
// bool to match it.
template std::uint32_t image_unified<s4>::fill_polygon<s4, 0>(const std::vector<QPoint>&, fill_pixel, bool);
template std::uint32_t image_unified<c>::fill_polygon<c, 0>(const std::vector<QPoint>&, fill_pixel, bool);

template void image_unified<s1>::draw_line_smooth(int, int, int, int, fill_pixel, float, float);
template void image_unified<s3>::draw_line_smooth(int, int, int, int, fill_pixel, float, float);
template void image_unified<s4>::draw_line_smooth(int, int, int, int, fill_pixel, float, float);
template void image_unified<c>::draw_line_smooth(int, int, int, int, fill_pixel, float, float);

template void image_unified<s1>::draw_polyline(const std::vector<QPoint>&, fill_pixel, float, float, bool);
template void image_unified<s3>::draw_polyline(const std::vector<QPoint>&, fill_pixel, float, float, bool);
template void image_unified<s4>::draw_polyline(const std::vector<QPoint>&, fill_pixel, float, float, bool);
template void image_unified<c>::draw_polyline(const std::vector<QPoint>&, fill_pixel, float, float, bool);

// draw_rect is a free function, and its static_assert rejects the simple stores, so the crossbreed
// is the only store of this unit that can have it.
template void draw_rect<c>(image_unified<c>&, const QRect&, const pixel_argb&, const std::optional<pixel_argb>&);

} // namespace zo
