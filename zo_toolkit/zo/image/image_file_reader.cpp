#include "zo/image/image_file_reader.h"

#include "zo/image/decode_limit.h"
#include "zo/image/png_chunks.h"

#include <QFile>
#include <QImageReader>

namespace zo {

QImage read_image_file(const QString& path, std::uint64_t working_bytes_per_pixel, const char* function)
{
    {
        // Qt reads PNG files with libpng too.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && !png_chunks_within_data(file, path))
            return QImage();
    }
    QImageReader reader(path);
    const QSize size = reader.size(); // from the header only
    if (size.isValid()) {
        // A format the header does not name counts as the widest Qt decodes to (64 bits).
        const QImage::Format format = reader.imageFormat();
        const int bits = format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
        decode_cost cost;
        cost.width = static_cast<std::uint64_t>(size.width());
        cost.height = static_cast<std::uint64_t>(size.height());
        cost.decoded_bits = static_cast<unsigned>(bits > 0 ? bits : 64);
        cost.working_bytes_per_pixel = working_bytes_per_pixel;
        if (!decode_cost_fits(function, path, cost))
            return QImage();
    }
    return reader.read();
}

} // namespace zo
