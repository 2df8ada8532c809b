#include "zo/image/image_file_reader.h"

#include "zo/admission/decode_limit.h"
#include "zo/admission/image_header_size.h"
#include "zo/admission/pixel_data_bound.h"
#include "zo/admission/refusal.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace zo {

bool image_file_rows_fit(const QString& path, const QByteArray& format, const char* function)
{
    // Qt's readers allocate the claimed rows before they find them missing, and it reads PNG
    // files with libpng too.
    QFile file(path);
    return !file.open(QIODevice::ReadOnly) || pixel_rows_within_data(file, format, path, function);
}

bool image_file_claim_fits(const QString& path, const QByteArray& format, QSize size, QImage::Format pixel_format,
                           std::uint64_t working_bytes_per_pixel, const char* function, std::uint64_t* pixels)
{
    decode_cost cost;
    cost.working_bytes_per_pixel = working_bytes_per_pixel;
    cost.file_bytes = static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(path).size()));
    if (size.isValid()) {
        // A format the header does not name counts as the widest Qt decodes to (64 bits).
        const int bits = pixel_format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(pixel_format).bitsPerPixel();
        cost.width = static_cast<std::uint64_t>(size.width());
        cost.height = static_cast<std::uint64_t>(size.height());
        cost.decoded_bits = static_cast<unsigned>(bits > 0 ? bits : 64);
    }
    // Some of Qt's readers give no size before they decode, and the Apple icon reader gives the
    // nominal size of an icon that holds a PNG or JPEG 2000 image of any size: the program reads
    // those headers itself. The other readers allocate within Qt's own limit.
    QFile file(path);
    const header_claim claim = file.open(QIODevice::ReadOnly) ? read_header_claim(file, format) : header_claim();
    if (claim.result == header_claim::state::unreadable) {
        refuse(function, path, QString("its %1 header is cut short or describes no image").arg(QString::fromLatin1(format.toUpper())));
        return false;
    }
    if (!claim.refusal.isEmpty()) {
        refuse(function, path, claim.refusal);
        return false;
    }
    if (claim.result == header_claim::state::read) {
        cost.width = std::max<std::uint64_t>(cost.width, claim.width);
        cost.height = std::max<std::uint64_t>(cost.height, claim.height);
        cost.decoded_bits = std::max({cost.decoded_bits, claim.decoded_bits, 32u});
        cost.overhead_pixels = claim.overhead_pixels;
    }
    if (!decode_cost_fits(function, path, cost))
        return false;
    if (pixels)
        *pixels = cost.pixels();
    return true;
}

QImage read_image_file(const QString& path, std::uint64_t working_bytes_per_pixel, const char* function)
{
    QImageReader reader(path);
    if (!image_file_rows_fit(path, reader.format(), function))
        return QImage();
    // From the header only; for an animation, the canvas its frames are drawn into.
    const QSize size = reader.size();
    if (!image_file_claim_fits(path, reader.format(), size, size.isValid() ? reader.imageFormat() : QImage::Format_Invalid,
                               working_bytes_per_pixel, function))
        return QImage();
    return reader.read();
}

} // namespace zo
