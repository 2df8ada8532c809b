#pragma once

#include <QImage>
#include <QSize>

#include <memory>

namespace zo {

// A new QImage of that size and format, contents undefined. When it comes out null for want of
// memory although both sides are above 0, the out-of-memory report names the size and the null
// image is returned (a write of it then fails). Never null as a pointer.
std::shared_ptr<QImage> make_qimage(QSize size, QImage::Format format);

} // namespace zo
