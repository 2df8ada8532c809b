#pragma once

#include <QColor>
#include <QImage>

namespace zo {

// A copy of the image in QImage::Format_ARGB32 (bytes B, G, R, A) with every channel multiplied
// by the matching component of the colour divided by 255: blue by blue, green by green, red by
// red, alpha by alpha, in single precision, rounded half away from zero and capped at 255. White
// opaque leaves the pixels as converted; the caller's image is never changed. Safe on any thread.
QImage tint_qimage(QImage image, const QColor& color);

} // namespace zo
