// zo::image_freeimage::save: FreeImage's encoders for every format it writes, and libpng for the
// fast PNG mode of 32-bit images.

#include "zo/io/image_freeimage.h"

#include "zo/io/image_file_writer_p.h"
#include "zo/io/image_freeimage_p.h"
#include "zo/io/image_save.h"
#include "zo/io/png_coding.h"

#include <QDebug>
#include <QFile>
#include <QIODevice>

#include <FreeImage.h>

#include <algorithm>

namespace zo {

namespace {

// Mode value that sends a 32-bit image through libpng in write_freeimage_file. With another mode,
// or with pixels that are not four-byte BGRA, the same call goes on to FreeImage's encoders
// instead of failing.
constexpr int fast_png_mode = 2;

bool write_all(QIODevice& file, const array<unsigned char>& bytes)
{
    // QIODevice::write returns -1 on an error and may accept fewer bytes than asked, so only the
    // full count is a success. An empty array succeeds when the device reports 0.
    return file.write(reinterpret_cast<const char*>(bytes.data), static_cast<qint64>(bytes.size))
        == static_cast<qint64>(bytes.size);
}

} // namespace

bool is_cmyk_bitmap(FIBITMAP* bitmap)
{
    if (!bitmap)
        return false;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    // Tests the sample type as well as the depth, because a 32-bit integer or float greyscale
    // image also has 32 bits per pixel.
    if (!(type == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 32) && type != FIT_RGBA16 && type != FIT_RGBAF)
        return false;
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    return record && (record->flags & FIICC_COLOR_IS_CMYK) != 0;
}

// Turns one quality number into the flags of the chosen encoder; -1 stands for "not given" and has
// its own result for PNG and JPEG.
int freeimage_save_flags(int format, int quality)
{
    switch (format) {
    case FIF_PNG:
        if (quality == -1)
            return PNG_Z_BEST_SPEED;
        // Handled apart because 0 to 9 divided by 10 gives 0, which FreeImage takes as its default
        // compression and not as none. Negative values other than -1 end here too.
        if (quality < 10)
            return PNG_Z_NO_COMPRESSION;
        // Gives a zlib level from 1 to 9: 75 becomes 7, and 100 is first capped to 99 and becomes
        // 9. Without the cap it would give 10, which is no zlib level.
        return std::min(quality, 99) / 10;
    case FIF_JPEG:
        // The JPEG quality sits in the low bits of the flags, below the subsampling bit, so adding
        // the two keeps them apart. Values above 100 are held at 100 to stay within those bits.
        if (quality == -1 || quality > 100)
            return JPEG_SUBSAMPLING_422 + 100;
        if (quality < 0)
            return JPEG_SUBSAMPLING_422;
        return JPEG_SUBSAMPLING_422 + quality;
    case FIF_TIFF:
        return TIFF_LZW;
    default:
        return 0;
    }
}

int freeimage_save_format(const QString& path, const QString& format)
{
    int id = FIF_UNKNOWN;
    if (!format.isEmpty()) {
        // FreeImage knows the format by the name JPEG; JPG is only a file extension to it.
        const bool is_jpg = format.toUpper() == QLatin1String("JPG");
        id = FreeImage_GetFIFFromFormat(is_jpg ? "JPEG" : format.toUtf8().constData());
    }
    // Reached with an empty format and also with one FreeImage doesn't know: format "abc" with the
    // path "a.png" gives PNG. The result stays negative when the extension is unknown too, and the
    // caller must test for that.
    if (id < 0)
        id = FreeImage_GetFIFFromFilename(QFile::encodeName(path).constData());
    return id;
}

bool image_freeimage::save(const QString& path, const QString& format, int quality, int mode) const
{
    return save(path, quality, mode, format);
}

bool image_freeimage::save(const QString& path, int quality, int mode, const QString& format) const
{
    return write_freeimage_file(*this, path, quality, mode, format, {}, Q_FUNC_INFO);
}

// Although image is const, the FreeImage path may turn its own pixels upside down while encoding
// and turn them back afterwards, so nothing else may read or write the bitmap during the call.
bool write_freeimage_file(const image_freeimage& image, const QString& path, int quality, int mode,
                          const QString& format, const std::function<save_failure(const QString& written)>& before_commit,
                          const char* caller)
{
    FIBITMAP* const bitmap = image.bitmap;
    if (!bitmap) {
        qWarning().noquote() << QString("%1 has no pixels to write to %2").arg(QString::fromUtf8(caller), path);
        return false;
    }

    // 32-bit BGRA only: a 32-bit integer or float sample type is no pixel of four bytes.
    if (mode == fast_png_mode && image.bytes_per_pixel() == 4 && FreeImage_GetImageType(bitmap) == FIT_BITMAP) {
        // This path ignores format and the file name's extension: the bytes are PNG whatever the
        // path ends in. The rows are described in place, with neither a copy nor a flip.
        png_rows rows;
        rows.origin = image.bits();
        rows.stride = image.pitch();
        rows.width = image.width();
        rows.height = image.height();
        rows.layout = png_layout::bgra;
        // A quality of 50 or more picks the fast effort; 49 or less, -1 included, picks the small
        // one. Encoding finishes in memory first, so a failure returns before write_file_whole is
        // called.
        const array<unsigned char> png = encode_png_rows(rows, quality > 49 ? png_effort::fast : png_effort::small);
        if (png.empty())
            return false; // reported by the encoder
        return write_file_whole(
            path, caller, [&png](QIODevice& file) { return write_all(file, png); }, before_commit);
    }

    const int id = freeimage_save_format(path, format);
    if (id < 0) {
        qWarning().noquote() << QString("%1 can't tell which image format to write to %2: the format \"%3\" and "
                                        "the file name's extension name none that FreeImage knows")
                                    .arg(QString::fromUtf8(caller), path, format);
        return false;
    }
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(id);
    const char* const format_name = FreeImage_GetFormatFromFIF(fif);
    if (!FreeImage_FIFSupportsWriting(fif)) {
        qWarning().noquote() << QString("%1 can't write %2: FreeImage reads %3 files but doesn't write them")
                                    .arg(QString::fromUtf8(caller), path, QString::fromLatin1(format_name));
        return false;
    }

    // The encoder's bitmap: a 24-bit copy where the format can't take the depth, and for JPEG
    // where a 32-bit image isn't CMYK (JPEG has no alpha); else the image's own.
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    const bool needs_copy = !FreeImage_FIFSupportsExportBPP(fif, static_cast<int>(bpp))
        || (fif == FIF_JPEG && bpp == 32 && !is_cmyk_bitmap(bitmap));
    // The 24-bit copy drops alpha but keeps the profile bytes, so the encoder still has them to
    // write. This function owns the copy and must unload it on each way out.
    FIBITMAP* copy = needs_copy ? converted_with_profile(bitmap, &FreeImage_ConvertTo24Bits) : nullptr;
    if (needs_copy && !copy) {
        qWarning().noquote() << QString("%1 could not make the 24-bit copy of %2 x %3 pixels that %4 takes")
                                    .arg(QString::fromUtf8(caller))
                                    .arg(image.width())
                                    .arg(image.height())
                                    .arg(QString::fromLatin1(format_name));
        return false;
    }
    FIBITMAP* const encoded = copy ? copy : bitmap;

    // FreeImage's encoders take the rows bottom-up.
    if (!FreeImage_FlipVertical(encoded)) {
        qWarning().noquote() << QString("%1 could not turn the rows for the encoder; nothing written to %2")
                                    .arg(QString::fromUtf8(caller), path);
        if (copy)
            FreeImage_Unload(copy);
        return false;
    }
    const int flags = freeimage_save_flags(id, quality);
    const bool written = write_file_whole(
        path, caller, [&](QIODevice& file) { return freeimage_save_to_device(id, encoded, file, flags); },
        before_commit);
    // A copy is discarded as it is, still flipped. The image's own bitmap must be turned back even
    // when the write failed, since the caller goes on using it.
    if (copy) {
        FreeImage_Unload(copy);
    } else if (!FreeImage_FlipVertical(bitmap)) {
        qWarning().noquote() << QString("%1 could not turn the rows back after writing %2; the image is upside down")
                                    .arg(QString::fromUtf8(caller), path);
    }
    // Reports the file only: a failed turn back gives a warning but leaves this result unchanged.
    return written;
}

} // namespace zo
