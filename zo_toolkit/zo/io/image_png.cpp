// zo::image_unified<Impl>::encode_png and decode_png for every pixel store, on the PNG coder of
// zo/io/png_coding.h.

#include "zo/io/png_coding.h"

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <QDebug>

#include <FreeImage.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace zo {

namespace {

// How the store's pixels look to the coder; none for a layout PNG can't take as it is.
template <int N>
std::optional<png_layout> layout_of(const image_simple<N, unsigned char>&)
{
    // Any N other than 1 or 3 counts as BGRA. The save code copies the rows of a four-channel
    // store unchanged into Format_ARGB32, whose bytes run blue, green, red, alpha on a
    // little-endian machine.
    if constexpr (N == 1)
        return png_layout::grey;
    else if constexpr (N == 3)
        return png_layout::rgb;
    else
        return png_layout::bgra;
}

// The store is a QImage, so its format can be anything Qt offers. A format outside this list, such
// as a palette image, makes encode_png refuse it rather than convert it.
std::optional<png_layout> layout_of(const image_crossbreed& store)
{
    switch (store.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32: return png_layout::bgra; // RGB32 keeps 0xFF in the alpha byte
    case QImage::Format_RGB888: return png_layout::rgb;
    case QImage::Format_Grayscale8: return png_layout::grey;
    default: return std::nullopt;
    }
}

std::optional<png_layout> layout_of(const image_freeimage& store)
{
    // The type is tested before the pixel size because the size alone is ambiguous: a FIT_FLOAT
    // pixel also takes 4 bytes and would otherwise pass as BGRA.
    if (!store.bitmap || FreeImage_GetImageType(store.bitmap) != FIT_BITMAP)
        return std::nullopt;
    switch (store.bytes_per_pixel()) {
    case 4: return png_layout::bgra;
    // FreeImage keeps 24-bit pixels blue first, unlike the three-channel simple store, which
    // layout_of reports as RGB.
    case 3: return png_layout::bgr;
    case 1:
        // One byte per pixel can also be an index into a colour palette or a scale where 0 is
        // white. The coder is told only the layout, so such bytes would be written as if they were
        // grey levels.
        if (FreeImage_GetColorType(store.bitmap) == FIC_MINISBLACK)
            return png_layout::grey;
        return std::nullopt;
    default: return std::nullopt;
    }
}

// The store's layout after a decode.
template <typename Impl>
png_layout decoded_layout()
{
    // This has to agree with the pixels that Impl(width, height) allocates in decode_png, because
    // the reader writes rows of this layout straight into them. A store type not named here is
    // taken to have four bytes per pixel.
    if constexpr (std::is_same<Impl, image_simple<1, unsigned char>>::value)
        return png_layout::grey;
    else if constexpr (std::is_same<Impl, image_simple<3, unsigned char>>::value)
        return png_layout::rgb;
    else
        return png_layout::bgra;
}

} // namespace

// Returns an empty array, after a warning, when the store has no pixels or no layout the coder
// accepts.
template <typename Impl>
array<unsigned char> image_unified<Impl>::encode_png() const
{
    const image_rows rows = rows_of(*this);
    // The cast to the store's own type picks the layout_of overload. The test below must come
    // before *layout is read.
    const std::optional<png_layout> layout = layout_of(static_cast<const Impl&>(*this));
    if (rows.is_empty() || !layout) {
        qWarning().noquote() << QString("%1 has no pixels PNG can hold (%2 x %3, %4 bytes per pixel)")
                                    .arg(Q_FUNC_INFO)
                                    .arg(rows.width)
                                    .arg(rows.height)
                                    .arg(rows.bytes_per_pixel);
        return {};
    }
    // The coder gets the store's own origin and stride, so padding or row order needs no packed
    // copy here.
    png_rows png;
    png.origin = rows.origin;
    png.stride = rows.stride;
    png.width = rows.width;
    png.height = rows.height;
    png.layout = *layout;
    return encode_png_rows(png, png_effort::small);
}

// Replaces the pixels only after the whole PNG has been decoded; each earlier return leaves the
// image as it was. The record's tags and file type flags are not touched.
template <typename Impl>
bool image_unified<Impl>::decode_png(const array<unsigned char>& png)
{
    if (png.empty())
        return false;
    png_reader reader;
    if (!reader.read_header(png.data, static_cast<std::size_t>(png.size)))
        return false;
    const int width = reader.width();
    const int height = reader.height();
    const png_layout layout = decoded_layout<Impl>();
    // Sizes are checked before anything is allocated: the header alone can ask for any size.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // With 64-bit factors nothing overflows: two positive ints multiply to less than 2^62, and
    // four bytes per pixel still fit. For example, 50000 x 50000 gives 2,500,000,000 pixels, above
    // the int limit of 2,147,483,647, and is refused.
    const std::uint64_t bytes = pixels * static_cast<std::uint64_t>(png_layout_bytes(layout));
    if (width < 1 || height < 1 || pixels > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
        || bytes > image_freeimage::max_decoded_bytes()) {
        qWarning().noquote() << QString("%1 refuses a PNG of %2 x %3 pixels: more than this program takes in memory")
                                    .arg(Q_FUNC_INFO)
                                    .arg(width)
                                    .arg(height);
        return false;
    }
    // A new store for the decoder to fill. When it can't be had, a simple store throws
    // std::bad_alloc, the crossbreed reports it and the FreeImage store logs it.
    Impl decoded(width, height);
    const image_rows rows = store_rows(decoded);
    // Catches the stores that report a failed allocation instead of throwing; the reader must not
    // be given rows that don't exist.
    if (rows.is_empty())
        return false;
    if (!reader.read_pixels(rows.origin, rows.stride, layout))
        return false;
    Impl& store = *this;
    store = std::move(decoded);
    return true;
}

// The member templates are defined in this source file, so other files can link only to the stores
// listed here. A new store needs a line in both groups, a layout_of overload and a check of
// decoded_layout.
template array<unsigned char> image_unified<image_simple<1, unsigned char>>::encode_png() const;
template array<unsigned char> image_unified<image_simple<3, unsigned char>>::encode_png() const;
template array<unsigned char> image_unified<image_simple<4, unsigned char>>::encode_png() const;
template array<unsigned char> image_unified<image_freeimage>::encode_png() const;
template array<unsigned char> image_unified<image_crossbreed>::encode_png() const;
template bool image_unified<image_simple<1, unsigned char>>::decode_png(const array<unsigned char>&);
template bool image_unified<image_simple<3, unsigned char>>::decode_png(const array<unsigned char>&);
template bool image_unified<image_simple<4, unsigned char>>::decode_png(const array<unsigned char>&);
template bool image_unified<image_freeimage>::decode_png(const array<unsigned char>&);
template bool image_unified<image_crossbreed>::decode_png(const array<unsigned char>&);

} // namespace zo
