// Drawing on the FreeImage record (the other stores' is in zo/image/image_unified_draw.cpp).

#include "zo/io/image_freeimage.h"

#include "zo/image/image_unified_draw_impl.h"

namespace zo {

using f = image_freeimage;

template void image_unified<f>::draw_line(int, int, int, int, fill_pixel);
template std::uint32_t image_unified<f>::fill_polygon<f, 0>(const std::vector<QPoint>&, fill_pixel, bool);
template void image_unified<f>::draw_line_smooth(int, int, int, int, fill_pixel, float, float);
template void image_unified<f>::draw_polyline(const std::vector<QPoint>&, fill_pixel, float, float, bool);
template void draw_rect<f>(image_unified<f>&, const QRect&, const pixel_argb&, const std::optional<pixel_argb>&);

} // namespace zo
