/*
 * Prepares what a develop run reads: a cropped copy of the scan, and the frames that map output
 * pixels to source pixels. crop_scan fills whatever lies outside the scan with opaque black, while
 * the two frame builders limit their readable area for the on-screen view and for the measurement.
 */
#include "engine/view_update.h"

#include "engine/histograms.h"

#include <algorithm>
#include <cstring>

namespace engine {

zo::image_unified<zo::image_crossbreed> crop_scan(zo::image_unified<zo::image_crossbreed> source, const QRect& rect)
{
    const int sw = source.isNull() ? 0 : source.width();
    const int sh = source.isNull() ? 0 : source.height();
    // A width or height below 1 stands for the scan's full extent; rect's left and top still
    // apply.
    const int w = rect.width() < 1 ? sw : rect.width();
    const int h = rect.height() < 1 ? sh : rect.height();
    // The whole scan is asked for, so no pixels are copied.
    if (rect.left() == 0 && rect.top() == 0 && w == sw && h == sh)
        return source;
    zo::image_unified<zo::image_crossbreed> out(w, h);
    if (out.isNull())
        return out;   // reported as out of memory

    const zo::pixel_argb black(0xff000000u);
    // The source columns that exist, in output columns: [x0, x1).
    const int x0 = std::clamp(-rect.left(), 0, w);
    // The lower bound x0 keeps the span from going negative. With left = −10, w = 100 and a scan
    // 50 wide, x0 is 10 and x1 is 60: 10 black, 50 copied, 40 black.
    const int x1 = std::clamp(sw - rect.left(), x0, w);
    const int left = rect.left();
    const int top = rect.top();
    // Written through the const pointer, which never detaches (out owns its pixels alone).
    auto* const first = reinterpret_cast<zo::pixel_argb*>(const_cast<uchar*>(out.constBits()));
    zo::image_threaded_process<zo::image_crossbreed, 0>(
        out, out.rect(), [&](zo::image_unified<zo::image_crossbreed>&, QRect band) {
            for (int j = band.top(); j <= band.bottom(); ++j) {
                // Rows of 32-bit pixels have no padding, so row j starts j × w pixels in. Each
                // band writes only its own rows.
                zo::pixel_argb* const row = first + static_cast<std::ptrdiff_t>(j) * w;
                const int sy = top + j;
                // Must come before constScanLine, which needs an existing row; a null source has
                // sh = 0 and always ends here.
                if (sy < 0 || sy >= sh || x0 == x1) {
                    std::fill(row, row + w, black);
                    continue;
                }
                const auto* src = reinterpret_cast<const zo::pixel_argb*>(source.constScanLine(sy));
                std::fill(row, row + x0, black);
                std::memcpy(row + x0, src + left + x0, static_cast<std::size_t>(x1 - x0) * sizeof(zo::pixel_argb));
                std::fill(row + x1, row + w, black);
            }
        });
    return out;
}

display_frame make_display_frame(const view_geometry& view, QSize scan_size)
{
    display_frame d;
    d.size = QSize(2 * view.view_size.width(), 2 * view.view_size.height());
    d.visible_area = QRectF(view.top_left, QSizeF(view.bottom_right.x() - view.top_left.x(),
                                                  view.bottom_right.y() - view.top_left.y()));
    // toAlignedRect grows outwards to whole pixels, so partly visible edge pixels stay readable;
    // the intersection then drops what lies off the scan.
    d.frame.readable = d.visible_area.toAlignedRect() & QRect(QPoint(0, 0), scan_size);
    // The output has twice the view's pixels per side, hence 0.5: zoom 0.25 gives z = 2.
    d.frame.z = static_cast<float>(0.5 / view.zoom);
    d.frame.offset = {static_cast<float>(view.top_left.x()), static_cast<float>(view.top_left.y())};
    return d;
}

sampling_frame measurement_frame(QSize scan_size, QSize work_size)
{
    sampling_frame f;
    f.offset = point_f();
    // This QRect constructor takes inclusive corners, hence the −1: a width of 6000 ends at column
    // 5999.
    f.readable = QRect(QPoint(0, 0), QPoint(scan_size.width() - 1, scan_size.height() - 1));
    f.z = measurement_z(scan_size, work_size);
    return f;
}

} // namespace engine
