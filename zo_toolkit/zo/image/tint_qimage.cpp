#include "zo/image/tint_qimage.h"

#include <algorithm>
#include <cmath>

namespace zo {

namespace {

// The 256 products of one factor: every byte value maps the same way, so the multiplications are
// done once per channel instead of once per pixel.
struct channel_table {
    unsigned char out[256];

    explicit channel_table(int component)
    {
        const float factor = static_cast<float>(component) / 255.0f;
        for (int v = 0; v < 256; ++v)
            out[v] = static_cast<unsigned char>(std::min(255L, std::lroundf(static_cast<float>(v) * factor)));
    }
};

} // namespace

QImage tint_qimage(QImage image, const QColor& color)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return image;

    // Format_ARGB32 lies in memory as B, G, R, A on this little-endian machine.
    const channel_table tables[4] = {channel_table(color.blue()), channel_table(color.green()),
                                     channel_table(color.red()), channel_table(color.alpha())};
    const int row_bytes = image.width() * 4;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);   // detaches from any image that shares the data
        for (int i = 0; i < row_bytes; i += 4) {
            row[i] = tables[0].out[row[i]];
            row[i + 1] = tables[1].out[row[i + 1]];
            row[i + 2] = tables[2].out[row[i + 2]];
            row[i + 3] = tables[3].out[row[i + 3]];
        }
    }
    return image;
}

} // namespace zo
