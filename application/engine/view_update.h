#pragma once

// The geometry of a view update: the crop of the turned scan, and
// the sampling frame with which the display image shows the visible part of it at the view's
// scale. The display image has two pixels per view pixel on each axis (device pixel ratio 2),
// so it is sharp on high-density screens and never coarser than the screen elsewhere.

#include "engine/sampling_frame.h"

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_unified.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace engine {

// The pixels of rect (inclusive corners, source pixels) of source, in a new image: pixel (i, j)
// is source pixel (left + i, top + j), opaque black 0xFF000000 where that lies outside the
// source. A width or height of rect below 1 takes the source's. A rect equal to the source's
// rectangle hands the source back unchanged. Rows are copied in bands on the pool.
zo::image_unified<zo::image_crossbreed> crop_scan(zo::image_unified<zo::image_crossbreed> source, const QRect& rect);

// What the update reads of the image view.
struct view_geometry {
    QSize view_size;        // the view widget, in view (device-independent) pixels
    QPointF top_left;       // scene point under view pixel (0, 0)
    QPointF bottom_right;   // scene point under view point (width, height)
    double zoom = 1.0;      // m11 of the view's transform: view pixels per scene (scan) pixel
};

// Where the display image reads the scan.
struct display_frame {
    QSize size;             // 2 × the view's width and height
    QRectF visible_area;    // the scene area the view shows, from top_left to bottom_right
    sampling_frame frame;   // z = 0.5 / zoom, offset top_left, readable = the visible area's
                            // aligned rectangle inside the scan (empty for an empty scan)
};

display_frame make_display_frame(const view_geometry& view, QSize scan_size);

// The frame of a measurement work image of work_size over the whole scan: offset 0, readable
// the scan, z = the longer scan side over the longer work side (1 when not reduced).
sampling_frame measurement_frame(QSize scan_size, QSize work_size);

} // namespace engine
