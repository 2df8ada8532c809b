/*
 * Measures how far a scan is tilted and, separately, paints a black and white mask of thin bright
 * vertical lines. The angle path hands a fixed set of options to the edge finder and passes the
 * angle on only if the finder's reading counts as measurable. The mask path works on raw 32-bit
 * pixel views, clips the rectangle to both and compares each pixel with its left and right
 * neighbours. The two paths share no state.
 */
#include "engine/auto_rotation.h"

#include "zo/core/assert.h"
#include "zo/core/timer.h"
#include "zo/filters/edge_finder.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>

namespace engine {

namespace {

int mean_of(const zo::pixel_argb& p)
{
    return (p.b + p.g + p.r) / 3;
}

zo::pixel_argb* row_of(zo::image_access_argb32 view, int y)
{
    // The step from row to row is width plus padding, both in pixels. Widening y first keeps the
    // product from overflowing int on large images.
    return view.data + static_cast<std::ptrdiff_t>(y) * (view.width + view.padding);
}

} // namespace

zo::edge_finder_options auto_align_options()
{
    zo::edge_finder_options o;
    o.log_timing = true;
    o.debug_folder.clear();
    o.debug_stains = false;
    o.multi_threaded = true;
    o.blur_mode = 1;
    o.compress_tones = true;
    o.clip_percent = 1.0f;
    o.histogram_valid = false;
    o.stain_min_size = 1;
    o.stain_removal = true;
    o.check_polarity = true;
    o.check_clusters = false;
    o.max_clusters = 2;
    o.min_cluster_share = 0.2f;
    o.check_interval = false;
    o.interval_width = 8;
    o.min_interval_share = 0.92f;
    return o;
}

std::optional<float> auto_align_angle(const zo::image_unified<zo::image_freeimage>& scan)
{
    zo::timer log("auto_align", true, 0);
    float angle = 0.0f;
    zo::edge_angle_reading reading;
    zo::edge_finder::find_edges(scan, auto_align_options(), &angle, &reading);
    std::cout << "calculated_angle" << ": " << angle << std::endl;
    // The reading, not the angle's value, decides whether there is a result. 0 is a real angle, so
    // callers must tell it from an empty optional.
    if (!reading.unmeasurable.isEmpty()) {
        qWarning().noquote()
            << QString("The automatic angle leaves the image unturned: the finder's %1 degrees are no tilt (%2).")
                   .arg(static_cast<double>(angle))
                   .arg(reading.unmeasurable);
        return std::nullopt;
    }
    return angle;
}

void edge_mask_pixels(const QRect& rect, zo::image_access_argb32 source, zo::image_access_argb32 output,
                      const zo::image_unified<zo::image_crossbreed>& scan)
{
    if (!(rect.right() - rect.left() > 3 && rect.top() <= rect.bottom()))
        return;
    if (static_cast<std::int64_t>(source.width) * source.height == 0) {
        if (scan.isNull())
            return;
        ZO_ASSERT(scan.depth() == 32);
        // Only read; the view type is the writable one. The window's scan has no row padding,
        // but a QImage made over outside rows may.
        source = {reinterpret_cast<zo::pixel_argb*>(const_cast<uchar*>(scan.constBits())), scan.width(), scan.height(),
                  static_cast<std::int32_t>(scan.bytesPerLine() / 4 - scan.width())};
    }
    if (source.data == nullptr || output.data == nullptr)
        return;
    // x - 1 and x + 1 must lie inside both views as well as x.
    const int width = std::min(source.width, output.width);
    const int height = std::min(source.height, output.height);
    const int x0 = std::max(rect.left() + 1, 1);
    const int x1 = std::min(rect.right() - 1, width - 2);
    const int y0 = std::max(rect.top(), 0);
    const int y1 = std::min(rect.bottom(), height - 1);
    const zo::pixel_argb white(0xFFFFFFFFu);
    const zo::pixel_argb black(0xFF000000u);
    // The output must not be the source's own memory: in[x - 1] is read after out[x - 1] has been
    // written.
    for (int y = y0; y <= y1; ++y) {
        const zo::pixel_argb* in = row_of(source, y);
        zo::pixel_argb* out = row_of(output, y);
        for (int x = x0; x <= x1; ++x) {
            // Compares the pixel with both neighbours at once, so an even ramp such as 100, 110,
            // 120 gives 0 and stays black. Between neighbours of 100, a mean of 104 gives 8 * 8 =
            // 64, still black; 105 gives 10 * 8 = 80 and turns white.
            const int v = (2 * mean_of(in[x]) - mean_of(in[x - 1]) - mean_of(in[x + 1])) * 8;
            out[x] = v > 64 ? white : black;
        }
    }
}

} // namespace engine
