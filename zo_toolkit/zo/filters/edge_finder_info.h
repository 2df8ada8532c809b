#pragma once

#include <QRect>

namespace zo {

// The scope of the frame finder: its operation and its result.
namespace edge_finder {

// What the frame finder returns. W and H are the input's width and height; rows are counted
// from the top.
struct info {
    // Bounding rectangle of the edge pixels, corners inclusive; the null QRect (0, 0)..(-1, -1)
    // when a tilt angle was asked for instead.
    QRect rect;
    bool touches_left = false;    // rect's left column is 0 (the side tests may change it)
    bool touches_right = false;   // its right column is W - 1
    bool touches_top = false;     // its top row is 0
    bool touches_bottom = false;  // its bottom row is H - 1
};

} // namespace edge_finder

} // namespace zo
