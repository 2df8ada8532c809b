// The simple stores read from an image file through Qt.

#include "zo/image/image_simple.h"

#include "zo/image/image_file_reader.h"

#include <QImage>

#include <cstring>
#include <utility>

namespace zo {

// Members start at their defaults, so either early return leaves a 0 x 0 store without a block.
// Otherwise the pixels are gathered in a local store, whose block is moved in at the end.
template <int N, typename T>
image_simple<N, T>::image_simple(const QString& path, bool, const exif_tag_map&)
{
    static_assert(sizeof(T) == 1, "files are read into byte stores only");
    // The ARGB32 conversion and this store's own buffer follow the decoded image.
    const QImage read = read_image_file(path, 4 + N, Q_FUNC_INFO);
    if (read.isNull())
        return;
    const QImage argb = read.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return;
    image_simple pixels(argb.width(), argb.height());
    const int width = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const uchar* in = argb.constScanLine(y);
        // Target rows are packed without filler, so a row starts at y * width * N; the product is
        // taken in ptrdiff_t because it can exceed int for large images.
        auto* out = reinterpret_cast<unsigned char*>(pixels.data) + static_cast<std::ptrdiff_t>(y) * width * N;
        if constexpr (N == 4) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
        } else {
            for (int x = 0; x < width; ++x, in += 4, out += N) {
                if constexpr (N == 1) {
                    // The sum is at most 765, so the quotient fits a byte; bytes 10, 20 and 31 sum
                    // to 61 and give 20.
                    out[0] = static_cast<unsigned char>((unsigned(in[0]) + in[1] + in[2]) / 3u);
                } else {
                    // Reverses B, G, R into R, G, B; the alpha byte is dropped.
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
            }
        }
    }
    *this = std::move(pixels);
}

template image_simple<1, unsigned char>::image_simple(const QString&, bool, const exif_tag_map&);
template image_simple<3, unsigned char>::image_simple(const QString&, bool, const exif_tag_map&);
template image_simple<4, unsigned char>::image_simple(const QString&, bool, const exif_tag_map&);

} // namespace zo
