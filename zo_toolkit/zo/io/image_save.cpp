// zo::image_unified<Impl>::save for every pixel store: the pixels through the store's writer,
// then the record's metadata with ExifTool. It lives with the file code because of both.

#include "zo/io/image_save.h"

#include "zo/exif/exiftool.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_unified.h"
#include "zo/image/make_qimage.h"
#include "zo/io/image_file_writer_p.h"
#include "zo/io/image_freeimage.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QVector>

#include <cstring>
#include <functional>
#include <memory>

namespace zo {

namespace {

// What runs on the finished file before it takes the target's name; save_failure::none goes on.
using commit_step = std::function<save_failure(const QString& written)>;

// Qt's writer of the format (the path's suffix when empty) writes image to path whole.

bool write_qimage(const QImage& image, const QString& path, const QString& format, int quality,
                  const commit_step& before_commit)
{
    const QByteArray name = (format.isEmpty() ? QFileInfo(path).suffix() : format).toLower().toUtf8();
    if (!QImageWriter::supportedImageFormats().contains(name)) {
        qWarning().noquote() << QString("%1 can't write %2: Qt has no writer for the format \"%3\"")
                                    .arg(Q_FUNC_INFO, path, QString::fromUtf8(name));
        return false;
    }
    if (image.isNull())
        return false; // an image that could not be allocated, already reported
    return write_file_whole(
        path, Q_FUNC_INFO,
        [&](QIODevice& file) {
            QImageWriter writer(&file, name);
            writer.setQuality(quality);
            if (writer.write(image))
                return true;
            qWarning().noquote() << QString("%1 Qt's %2 writer failed: %3")
                                        .arg(Q_FUNC_INFO, QString::fromUtf8(name), writer.errorString());
            return false;
        },
        before_commit);
}

// A QImage of the simple store's pixels, row by row: S1 as 8-bit indices into a grey palette
// (entry i = opaque grey i), S3 as RGB888 (the same byte order), S4 as ARGB32 with its alpha.
template <int N>
std::shared_ptr<QImage> qimage_of(const image_simple<N, unsigned char>& store)
{
    constexpr QImage::Format format = N == 1 ? QImage::Format_Indexed8
                                    : N == 3 ? QImage::Format_RGB888
                                             : QImage::Format_ARGB32;
    std::shared_ptr<QImage> image = make_qimage(QSize(store.width, store.height), format);
    if (image->isNull())
        return image;
    if (N == 1) {
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = qRgb(i, i, i);
        image->setColorTable(greys);
    }
    const std::size_t row_bytes = static_cast<std::size_t>(store.width) * N;
    for (int y = 0; y < store.height; ++y)
        std::memcpy(image->scanLine(y), store.data + static_cast<std::size_t>(y) * row_bytes, row_bytes);
    return image;
}

template <int N>
bool write_pixels(const image_simple<N, unsigned char>& store, const QString& path, const QString& format,
                  int quality, int, const commit_step& before_commit)
{
    return write_qimage(*qimage_of(store), path, format, quality, before_commit);
}

bool write_pixels(const image_crossbreed& store, const QString& path, const QString& format, int quality, int,
                  const commit_step& before_commit)
{
    return write_qimage(store, path, format, quality, before_commit);
}

bool write_pixels(const image_freeimage& store, const QString& path, const QString& format, int quality, int mode,
                  const commit_step& before_commit)
{
    return write_freeimage_file(store, path, quality, mode, format, before_commit,
                                "bool zo::image_freeimage::save(const QString&, int, int, const QString&) const");
}

// The file exists, or a link of that name does (even one that points nowhere).
bool file_name_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

template <typename Impl>
bool image_unified<Impl>::save(const QString& path, const QString& format, int quality, int mode, bool copy_tags,
                               bool reset_orientation, bool skip_tags) const
{
    const QRect area = rect();
    if (area.width() <= 0 || area.height() <= 0) {
        qWarning().noquote() << QString("%1 has no pixels to write to %2 (%3 x %4)")
                                    .arg(Q_FUNC_INFO, path)
                                    .arg(area.width())
                                    .arg(area.height());
        return false;
    }
    // The tags go into the finished file before it takes the target's name, so the target is
    // only ever the earlier file or the new one with its tags, even when the process is killed.
    const commit_step write_tags_into = [&](const QString& written) {
        if (skip_tags)
            return save_failure::none;
        exif_tag_map map;
        if (copy_tags)
            map = tags;
        if (reset_orientation) {
            map.erase(QStringLiteral("Orientation"));
            map[QStringLiteral("Orientation#")] = QStringLiteral("1"); // '#': the number, 1 = upright
        }
        // The saved size, not the source's. Both names are on the filter's list, so the file
        // carries neither and never a stale size from the source.
        map[QStringLiteral("ExifImageWidth")] = QString::number(area.width());
        map[QStringLiteral("ExifImageHeight")] = QString::number(area.height());
        map = exiftool::filter_tags(map, false);
        // Refused tags leave the file as it was: it still holds the pixels (the bridge logs why).
        // An ExifTool stopped or ended in the middle may have left it half rewritten: the file
        // is dropped and the earlier one kept.
        save_failure refused = save_failure::none;
        switch (exiftool::write_tags_checked(written, map)) {
        case exiftool::write_outcome::written:
        case exiftool::write_outcome::refused:
            break;
        case exiftool::write_outcome::timed_out:
            refused = save_failure::metadata_timeout;
            break;
        case exiftool::write_outcome::interrupted:
            refused = save_failure::other;
            break;
        }
        if (refused != save_failure::none) {
            qWarning().noquote() << QString("%1 could not write the metadata of %2: ExifTool %3")
                                        .arg(Q_FUNC_INFO, path,
                                             refused == save_failure::metadata_timeout
                                                 ? QStringLiteral("did not finish in time")
                                                 : QStringLiteral("ended in the middle"));
            return refused;
        }
        // ExifTool's backup of the file it rewrote, if it kept one: this save's own file.
        const QString backup = written + QStringLiteral("_original");
        if (file_name_taken(backup))
            QFile::remove(backup);
        return save_failure::none;
    };
    const Impl& store = *this;
    return write_pixels(store, path, format, quality, mode, write_tags_into);
}

template bool image_unified<image_simple<1, unsigned char>>::save(const QString&, const QString&, int, int, bool,
                                                                   bool, bool) const;
template bool image_unified<image_simple<3, unsigned char>>::save(const QString&, const QString&, int, int, bool,
                                                                   bool, bool) const;
template bool image_unified<image_simple<4, unsigned char>>::save(const QString&, const QString&, int, int, bool,
                                                                   bool, bool) const;
template bool image_unified<image_freeimage>::save(const QString&, const QString&, int, int, bool, bool, bool) const;
template bool image_unified<image_crossbreed>::save(const QString&, const QString&, int, int, bool, bool, bool) const;

} // namespace zo
