/*
 * Makes a shared QImage; a null one is reported only when both sides are positive, since empty
 * sizes are null anyway.
 */
#include "zo/image/make_qimage.h"

#include "zo/image/image_crossbreed.h"

namespace zo {

std::shared_ptr<QImage> make_qimage(QSize size, QImage::Format format)
{
    auto image = std::make_shared<QImage>(size, format);
    if (image->isNull() && size.width() > 0 && size.height() > 0)
        image_crossbreed::report_out_of_memory(size);
    return image;
}

} // namespace zo
