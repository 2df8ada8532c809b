/*
 * Makes an unfilled image in the same pixel format as an existing one, and moves a finished
 * replacement into its place.
 */
#include "zo/image/image_blank_like.h"

namespace zo {

image_crossbreed blank_like(const image_crossbreed& store, int width, int height)
{
    if (store.format() == QImage::Format_ARGB32)
        return image_crossbreed(width, height);
    image_crossbreed blank;
    // Assigning through the QImage base keeps a format other than ARGB32, which the sized
    // constructor can't give.
    QImage& pixels = blank;
    pixels = QImage(width, height, store.format());
    if (pixels.isNull() && width > 0 && height > 0)
        image_crossbreed::report_out_of_memory(QSize(width, height));
    else
        pixels.setColorTable(store.colorTable());
    return blank;
}

void adopt_pixels(image_crossbreed& store, image_crossbreed&& replacement)
{
    store = std::move(replacement);
}

} // namespace zo
