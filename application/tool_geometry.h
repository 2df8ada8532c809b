#pragma once

// The geometry of the align and crop tools, apart from the window so it can be checked on its
// own: the repair of the crop, the bands in which a press picks the crop frame's edges, and the
// angle an align line asks for. Scene units are pixels of the rotated scan.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace tools {

// The crop as the tools use it: crop unchanged while the image rectangle (0, 0)-(w - 1, h - 1)
// contains it, else (null, or reaching beyond the image) that image rectangle.
QRect repaired_crop(const QRect& crop, QSize image);

// Bands (scene units) around the crop frame's edges, r = 10 view pixels wide on either side of
// the edge. With (x1, y1)-(x2, y2) the corners, the frame's right and bottom edges lie at
// x2 - 3 and y2 - 3, where the frame is drawn.
struct crop_bands {
    QRectF right;
    QRectF left;
    QRectF top;
    QRectF bottom;
};
// zoom: view pixels per scene pixel (> 0).
crop_bands edge_bands(const QRect& crop, double zoom);

struct crop_edges {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
};
// The edges a press at scene point s picks: left, else right (tested only when the left band is
// missed); top, else bottom. A corner picks one vertical and one horizontal edge.
crop_edges pick_edges(const crop_bands& bands, QPointF s);

// The angle in degrees, in (-45, 45], that the angle spin box takes so that the line from first
// to second (scene points of the image turned by current_deg) becomes the nearest horizontal or
// vertical. With current_deg 0 it is the line's own deviation, turned the other way.
double align_angle(QPointF first, QPointF second, double current_deg);

} // namespace tools
