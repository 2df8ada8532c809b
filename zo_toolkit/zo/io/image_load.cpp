// zo::image_unified<Impl>::load for every pixel store. It lives with the file code because its
// full path asks ExifTool for the file's tags.

#include "zo/io/image_load.h"

#include "zo/exif/exiftool.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_file_reader.h"
#include "zo/image/image_orientation.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_file_types.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/raw_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <functional>
#include <type_traits>
#include <utility>

namespace zo {

namespace {

// The single-precision quotient 1 / 2.2 (bit pattern 0x3EE8BA2E) and the percentage of pixels
// clipped at each end: the fixed tone step of camera raw files, which decode linear.
constexpr float raw_gamma = 0.45454544f;
constexpr float raw_clip_percentage = 0.1f;

// The file's tags, asked for only when first needed. ExifTool reads the file meanwhile.
using tag_source = std::function<const exif_tag_map&()>;

template <int N, typename T>
image_simple<N, T> read_pixels(const image_simple<N, T>*, const QString& path, bool reserved, const tag_source& tags)
{
    return image_simple<N, T>(path, reserved, tags());
}

// The FreeImage store needs the tags only to choose a profile, after it has decoded the pixels.
// A camera raw file keeps its 16 bits for the tone step that follows the load (the store itself
// keeps them for whatever the raw decoder decoded).
image_freeimage read_pixels(const image_freeimage* self, const QString& path, bool, const tag_source& tags)
{
    image_freeimage store;
    store.load_straight_to_32_bits = self->load_straight_to_32_bits
        && !is_raw_suffix(QFileInfo(path).suffix().toLower());
    store.make_room = self->make_room;
    store.load(path, tags);
    return store;
}

// Only the FreeImage store decodes camera raw files under any name.
template <typename Impl>
bool decoded_camera_raw(const Impl&)
{
    return false;
}

bool decoded_camera_raw(const image_freeimage& store)
{
    return store.decoded_camera_raw;
}

image_crossbreed read_pixels(const image_crossbreed*, const QString& path, bool, const tag_source&)
{
    image_crossbreed store;
    // The ARGB32 conversion is the store's image. Converted from an expiring image, Qt turns the
    // pixels where they lie when it can (a 16-bit RGB scan: no second buffer of the whole scan);
    // the bytes are those of a converted copy either way.
    QImage read = read_image_file_contained(path, 4, Q_FUNC_INFO);
    if (read.isNull())
        return store;
    const QSize size = read.size();
    QImage& pixels = store;
    pixels = std::move(read).convertToFormat(QImage::Format_ARGB32, Qt::ColorOnly);
    if (pixels.isNull())
        image_crossbreed::report_out_of_memory(size);
    return store;
}

template <int N, typename T>
bool holds_pixels(const image_simple<N, T>& store)
{
    return store.count != 0;
}

bool holds_pixels(const image_freeimage& store)
{
    return store.bytes_per_pixel() != 0;
}

bool holds_pixels(const image_crossbreed& store)
{
    return !store.isNull();
}

} // namespace

template <typename Impl>
bool image_unified<Impl>::load(const QString& path, bool skip_metadata, bool reserved, bool apply_orientation)
{
    Impl& store = *this;
    const Impl* const kind = this;   // picks the store's reader; the FreeImage one reads its load option
    if (path.startsWith(QLatin1Char(':')) || skip_metadata) {
        // Resources and thumbnails: pixels only; tags and flags stay as the caller left them.
        store = read_pixels(kind, path, reserved, [this]() -> const exif_tag_map& { return tags; });
    } else {
        const QString suffix = QFileInfo(path).suffix().toLower();
        const exif_response_ptr pending = exiftool::begin_read_tags(path, false);
        exif_tag_map file_tags;
        bool tags_read = false;
        const tag_source file_tags_now = [&]() -> const exif_tag_map& {
            if (!tags_read) {
                file_tags = exiftool::finish_read_tags(pending, path, false);
                tags_read = true;
            }
            return file_tags;
        };
        // Events handled during the ExifTool wait may use this image: it changes only from here,
        // tags, flags and pixels together.
        Impl pixels = read_pixels(kind, path, reserved, file_tags_now);
        const bool raw_by_decoder = decoded_camera_raw(pixels);
        (void)file_tags_now();
        const QString orientation = file_tags[QStringLiteral("Orientation")];
        store = std::move(pixels);
        tags = std::move(file_tags);
        is_jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
        is_tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
        is_raw = is_raw_suffix(suffix) || raw_by_decoder;
        // Qt turns TIFF files itself; camera raw files come out of their decoder upright.
        const bool turned_by_reader = is_tiff && !std::is_same<Impl, image_freeimage>::value;
        if (apply_orientation && !turned_by_reader && !is_raw)
            correct_orientation(orientation_code(orientation));
    }
    if (is_raw) {
        gamma(raw_gamma);
        adjust_black_white(raw_clip_percentage);
    }
    return holds_pixels(store);
}

template bool image_unified<image_simple<1, unsigned char>>::load(const QString&, bool, bool, bool);
template bool image_unified<image_simple<3, unsigned char>>::load(const QString&, bool, bool, bool);
template bool image_unified<image_simple<4, unsigned char>>::load(const QString&, bool, bool, bool);
template bool image_unified<image_freeimage>::load(const QString&, bool, bool, bool);
template bool image_unified<image_crossbreed>::load(const QString&, bool, bool, bool);

} // namespace zo
