#pragma once

// zo::image_unified<Impl>: the image record that every image operation works on. It is the pixel
// store Impl (first, with all of the store's members available on the record), the file's EXIF
// tags and three flags telling what kind of file the pixels came from.
//
// The set of stores is closed: zo::image_simple<N, unsigned char> for N = 1, 3, 4 (short names
// S1, S3, S4), zo::image_crossbreed (C) and zo::image_freeimage (F, declared in zo/io/). The
// record is instantiated once per store (image_unified.cpp; F in zo/io/). Operations that exist
// for every store are plain members; an operation that exists for some stores only is a member
// template constrained to them (see the store-specific constructors below), so that the explicit
// instantiation of the other stores never compiles it.
//
// Every constructor leaves tags empty and the flags false. Copies are deep and carry tags and
// flags; a move hands pixels and tags over and copies the flags.

#include "zo/core/array.h"
#include "zo/core/exif_tag_map.h"
#include "zo/image/image_crossbreed.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_threaded_process.h"
#include "zo/image/pixel.h"
#include "zo/image/pixel_argb.h"
#include "zo/image/pixel_runs.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zo {

class image_freeimage;

// The pixel value of fill: the store's own pixel for the simple stores, a zo::pixel_argb word
// for the crossbreed and the FreeImage store.
template <typename Impl>
struct fill_pixel_of {
    using type = pixel_argb;
};
template <int N, typename T>
struct fill_pixel_of<image_simple<N, T>> {
    using type = pixel<N, T>;
};

template <typename Impl>
class image_unified;

// The stores of four-byte pixels: S4, C and F (F may hold other sizes, which its four-byte
// operations refuse).
template <typename Impl>
constexpr bool is_four_byte_store = !std::is_same<Impl, image_simple<1, unsigned char>>::value
    && !std::is_same<Impl, image_simple<3, unsigned char>>::value;

// The body of image_unified<image_crossbreed>::average_color (image_unified.cpp).
pixel_argb crossbreed_average_color(const image_unified<image_crossbreed>& image);

template <typename Impl>
class image_unified : public Impl {
public:
    image_unified() = default;

    // A new image of that size (pixels in pixels, 0 or more): S undefined pixels (std::bad_alloc
    // when the block can't be had), C an ARGB32 image with undefined pixels (reported and null
    // when it can't be allocated), F a 32-bit bitmap of zeros (no bitmap for a size of 0).
    image_unified(int width, int height)
        : Impl(width, height)
    {
    }

    // S3: with clear every pixel byte is 0. C: with black every pixel is opaque black (0xFF000000).
    template <typename I = Impl,
              std::enable_if_t<std::is_same<I, image_simple<3, unsigned char>>::value
                                   || std::is_same<I, image_crossbreed>::value,
                               int> = 0>
    image_unified(int width, int height, bool flag)
        : Impl(width, height, flag)
    {
    }

    // F: a bitmap for the image operations to fill. A width or height below 1 becomes 10;
    // bytes_per_pixel 1 gives an 8-bit grey bitmap of zeros, any other value a 32-bit one.
    template <typename I = Impl, std::enable_if_t<std::is_same<I, image_freeimage>::value, int> = 0>
    image_unified(int width, int height, int bytes_per_pixel)
        : Impl(I::blank(width, height, bytes_per_pixel))
    {
    }

    // A record of a deep copy of the store.
    explicit image_unified(const Impl& store)
        : Impl(store)
    {
    }

    // C: the bridges from the other stores (zo::image_crossbreed's constructors of the same
    // arguments): pixels copied byte for byte, no colour transform.
    template <typename I = Impl, std::enable_if_t<std::is_same<I, image_crossbreed>::value, int> = 0>
    explicit image_unified(const image_freeimage& source)
        : Impl(source)
    {
    }
    template <typename I = Impl, std::enable_if_t<std::is_same<I, image_crossbreed>::value, int> = 0>
    explicit image_unified(const image_simple<4, unsigned char>& source)
        : Impl(source)
    {
    }
    template <typename I = Impl, std::enable_if_t<std::is_same<I, image_crossbreed>::value, int> = 0>
    explicit image_unified(const QImage& source)
        : Impl(source)
    {
    }

    image_unified(const image_unified& other);
    // Allocates before it commits: when the pixels can't be copied (S: std::bad_alloc, C and F:
    // reported), this record keeps its pixels, tags and flags.
    image_unified& operator=(const image_unified& other);
    // The other keeps no pixels and an empty tags map; its flags are unchanged. It may only be
    // assigned to or destroyed. Self-move does nothing.
    image_unified(image_unified&& other) noexcept;
    image_unified& operator=(image_unified&& other) noexcept;
    ~image_unified() = default;

    // (0, 0) to (width - 1, height - 1).
    QRect rect() const;

    // Reads an image file into this record (defined with the file code in zo/io/, because the
    // full path asks ExifTool; see zo/io/image_load.h). True when the record holds pixels
    // afterwards. The other arguments: skip_metadata takes the quick path (pixels only),
    // reserved is handed on and unused, apply_orientation turns the pixels upright.
    [[nodiscard]] bool load(const QString& path, bool skip_metadata, bool reserved, bool apply_orientation);

    // Writes the pixels to path, then (unless skip_tags) the metadata into the new file with
    // ExifTool; defined with the file code in zo/io/ (see zo/io/image_save.h). True when the pixels
    // were written; a metadata failure is logged and does not change the result.
    // - format: the writer's format name, empty for the one the path's suffix names; quality: the
    //   writer's quality, -1 for its default; mode: 2 selects the FreeImage store's fast PNG
    //   writer for 32-bit pixels, ignored by the other stores.
    // - The metadata: the record's tags when copy_tags (else none); with reset_orientation
    //   "Orientation" removed and "Orientation#" = "1"; then the bridge's filter.
    // - The file is written beside the target and renamed over it only when complete: a failed
    //   save leaves an existing file as it was. A file named path + "_original" is removed only
    //   when this save's ExifTool write made it.
    // One-byte stores are written as 8-bit grey with a grey palette, three-byte stores as RGB,
    // four-byte stores and the crossbreed with their alpha. Any thread but ExifTool's (the tag
    // write waits for its reply while the calling thread's events go on).
    [[nodiscard]] bool save(const QString& path, const QString& format, int quality, int mode, bool copy_tags,
                            bool reset_orientation, bool skip_tags) const;

    // S1: the same with the format chosen from the path's suffix.
    template <typename I = Impl, std::enable_if_t<std::is_same<I, image_simple<1, unsigned char>>::value, int> = 0>
    [[nodiscard]] bool save(const QString& path, int quality, int mode, bool copy_tags, bool reset_orientation,
                            bool skip_tags) const
    {
        return save(path, QString(), quality, mode, copy_tags, reset_orientation, skip_tags);
    }

    // The whole image as PNG bytes in memory (zo/io/png_coding.h), 8 bits per sample: one-byte
    // pixels as grey, three-byte S3 pixels (R, G, B) as RGB, four-byte pixels (B, G, R, A) as RGBA.
    // Empty, with a warning, for an image without pixels or a pixel layout PNG can't take
    // (a 64-bit FreeImage bitmap, a palette image, a premultiplied crossbreed).
    array<unsigned char> encode_png() const;
    // Replaces the pixels by the image decoded from png (grey for S1, RGB for S3, 32-bit B, G, R,
    // A for the others, alpha 255 where the file has none; a FreeImage store loses its profile).
    // The file is decoded into a new image first: on failure (no bytes, not a PNG, a size beyond
    // zo::image_freeimage::max_decoded_bytes() or 2^31 pixels, refused before anything is
    // allocated) the record keeps its pixels and the result is false. Tags and flags stay.
    [[nodiscard]] bool decode_png(const array<unsigned char>& png);

    // Turns or mirrors the pixels by an orientation code 2 to 8 (zo/image/image_orientation.h);
    // any other code changes nothing. The pixels of every whole-byte size are turned, alpha with
    // its pixel; tags, flags and a FreeImage image's profile stay. The new pixels are built before
    // the old ones go: when they can't be allocated (S: std::bad_alloc, C: reported, F: logged)
    // the image stays as it was. Pixels of fewer than 8 bits print a line and stay.
    void correct_orientation(int code);

    // Raises every colour value, as a fraction of full scale, to `exponent` through a table:
    // 1- and 4-byte pixels an 8-bit table, 8-byte pixels a 16-bit one (zo/image/image_tone.h).
    // Alpha stays. Other pixel sizes print a line on standard output and stay. Timed as "gamma".
    void gamma(float exponent);

    // Puts a black point above the darkest `percentage` percent of the pixels (by B + G + R) and
    // a white point below the brightest percentage, and stretches the three colour channels
    // linearly between them (zo/image/image_tone.h). 4- and 8-byte pixels; other sizes print a
    // line on standard output and stay. Timed as "adjust_black_white".
    void adjust_black_white(float percentage);

    // Sets every pixel to value, in row bands on the band runner. An image without pixels is left
    // alone. The crossbreed and the FreeImage store take 4-byte pixels only: another pixel size
    // writes "fill does not support images with <n> bytes per pixel. ..." to standard output and
    // leaves the image unchanged. A crossbreed is written through QImage::bits() const, so it must
    // own its QImage data alone (not shared with another QImage).
    using fill_pixel = typename fill_pixel_of<Impl>::type;
    void fill(fill_pixel value);

    // C only: the mean of blue, green and red over all pixels, each truncated, with alpha 255
    // (the pixels' alpha plays no part); opaque black, 0xFF000000, for an image without pixels.
    template <typename I = Impl, std::enable_if_t<std::is_same<I, image_crossbreed>::value, int> = 0>
    pixel_argb average_color() const
    {
        return crossbreed_average_color(*this);
    }

    // The image turned clockwise (on screen) by degrees about its centre (width * 0.5,
    // height * 0.5), in a new image of the same size and store; the corners the turned content
    // leaves repeat the edge pixels. bilinear: four neighbours, else the nearest pixel (rules in
    // zo/image/image_rotate.h). An angle equal to 0 returns a full copy (tags, flags, F's profile);
    // any other, NaN included, a new image without tags and flags (F: 32 bits, no profile). F must
    // hold 4 bytes per pixel and C 32-bit pixels: the toolkit assertion "bpp_==4" otherwise.
    // Runs in row bands on the pool (AVX2 where the processor and zo::simd_support allow) and
    // prints one timer line.
    image_unified rotated(float degrees, bool bilinear) const;

    // Nearest-pixel resize to width x height in pixels (zo/image/image_scale.h); every store but S3.
    // S and C: a side of 0 or less becomes 1, an empty source is returned as a full copy.
    // F: a side of 0 or less becomes 10, a source of 2 pixels or less on a side is returned as a
    // full copy, the result has the source's bytes per pixel; 1 and 4 bytes per pixel only (the
    // toolkit assertion "bpp_==4" otherwise). C needs 32-bit pixels (the same assertion).
    // A computed result has no tags and flags (F: no profile). Any thread may call.
    template <typename I = Impl, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int> = 0>
    image_unified scaled_fast(int width, int height) const;

    // Resize to width x height in pixels; every store but S3. When the source is smaller than the
    // request on either side: bilinear interpolation with 8-bit weights on both axes (timer line
    // "upscaling"); otherwise exact area averaging, rows first, then columns. 1 or 4 bytes per
    // pixel (the toolkit assertion "bpp==1||bpp==4", before anything is made). A requested side
    // below 1 makes that side 10; with it, or an empty source, nothing is computed and the result
    // keeps its first contents: zeros (S, F) or opaque white (C). No tags, flags or profile.
    template <typename I = Impl, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int> = 0>
    image_unified scaled_bilinear(int width, int height) const;

    // The image with its content shifted by whole pixels, in a new image of the same size and
    // store: result pixel (x, y) shows source pixel (x + dx, y - dy), so a positive dx moves the
    // content left and a positive dy moves it down; the uncovered pixels are fill. Shift (0, 0)
    // returns a full copy (tags, flags, F's profile); any other a new image without them (F: 32
    // bits, no profile). F and C must hold 4 bytes per pixel (the toolkit assertion "bpp_==4",
    // before any work). Row bands on the pool, one block copy per row.
    image_unified translated(int dx, int dy, fill_pixel fill) const;

    // A width x height image whose pixel (x, y) takes source pixel
    // ((int)((float)x * s + (float)ox), (int)((float)y * s + (float)oy)) (single precision, the
    // product and the sum each rounded, truncated toward zero); a position outside the source, not
    // fitting an int, or NaN, leaves the pixel 0. s is source pixels per result pixel, ox and oy
    // the source offset in source pixels. No tags, flags or profile. Every store but S3.
    // - S1, S4, C: a side of 0 or less becomes 2; centre is not read. C needs 32-bit pixels
    //   (the toolkit assertion "bpp_==4").
    // - F: a side below 1 becomes 10; a source of 2 pixels or less on a side gives an opaque black
    //   32-bit image; otherwise the result has the source's bytes per pixel, 1 or 4 (any other
    //   size throws zo::exception "ERROR: only 1 and 4 BPP supported"). With centre set the
    //   offsets are replaced by ox = (int)((float)(-(SW / 2)) * s + (float)(W / 2)) and oy alike.
    //   That is W / 2 - (SW / 2) * s, which puts the source's centre at the result's centre only
    //   for s = 1 and equal halves: a 100 x 100 source into 200 x 200 at s = 1 gets ox = oy = 50,
    //   so result (x, y) shows source (x + 50, y + 50), the source's lower right quarter in the
    //   upper left corner. Prints one timer line named after the member and " <w>x<h>".
    template <typename I = Impl, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int> = 0>
    image_unified scaled_and_translated_fast(int ox, int oy, int width, int height, float s, bool centre) const;

    // Drawing, in place on the calling thread (rules in zo/image/image_draw.h). The FreeImage store
    // and the crossbreed draw 4-byte pixels: another pixel size fails the toolkit assertion
    // "bpp_==4" before anything is written (F: the assertion of get).

    // A one-pixel line from (x0, y0) to (x1, y1), both ends set, clipped to the image; a segment
    // wholly outside draws and asserts nothing.
    void draw_line(int x0, int y0, int x1, int y1, fill_pixel value);

    // Fills the polygon by the even-odd rule; returns the number of pixels set. S1 and S3.
    template <typename I = Impl, std::enable_if_t<!is_four_byte_store<I>, int> = 0>
    std::uint32_t fill_polygon(const std::vector<QPoint>& points, fill_pixel value);
    // The same for four-byte pixels; alpha_only writes byte 3 (alpha) of value alone.
    template <typename I = Impl, std::enable_if_t<is_four_byte_store<I>, int> = 0>
    std::uint32_t fill_polygon(const std::vector<QPoint>& points, fill_pixel value, bool alpha_only);

    // A thick anti-aliased line: coverage reaches 0 at radius_px from the segment, and the inner
    // hardness fraction of it (0 .. 0.9999) is fully covered.
    void draw_line_smooth(int x0, int y0, int x1, int y1, fill_pixel value, float radius_px, float hardness);

    // draw_line_smooth from each point to the next (and from the last to the first when closed);
    // no joins: where segments meet their soft parts are blended twice. Fewer than two points:
    // nothing.
    void draw_polyline(const std::vector<QPoint>& points, fill_pixel value, float radius_px, float hardness,
                       bool closed);

    // Channel packing, S4, C and F. pack replaces the image by a new one of red's size with every
    // pixel 0xFF000000 | red << 16 | green << 8; green is used only when it has red's size (its
    // channel is 0 otherwise). The new pixels are made before the old go: when they can't be had
    // (S4: std::bad_alloc; C: reported; F: a warning) the image stays whole. Tags and flags are
    // dropped, F has no profile. Timed as "pack".
    template <typename I = Impl, std::enable_if_t<is_four_byte_store<I>, int> = 0>
    void pack(const image_unified<image_simple<1, unsigned char>>& red,
              const image_unified<image_simple<1, unsigned char>>& green);
    // Red into red and green into green, each replaced by a new image of this image's size only
    // when its size differs (a target of the right size keeps its tags and flags). F and C of one
    // byte per pixel: the grey values into red and 0 into green. F and C of fewer than 8 bits per
    // pixel: nothing; of other sizes than 1 and 4 bytes: nothing, and a line on standard output.
    // Timed as "unpack_rg".
    template <typename I = Impl, std::enable_if_t<is_four_byte_store<I>, int> = 0>
    void unpack_rg(image_unified<image_simple<1, unsigned char>>& red,
                   image_unified<image_simple<1, unsigned char>>& green) const;

    // The pixel filters, defined in zo/filters/ (rules, rounding and builds in their headers);
    // every store but S3, in place, on the calling thread (the pixel work in bands on the pool).

    // Box blur of radius (zo/filters/box_blur.h): horizontal runs the row pass, vertical the
    // column pass. radius <= 0 returns first. 1-byte S1 and 4-byte images are blurred; C and F with
    // 1 byte per pixel stay as they are; other sizes throw zo::exception
    // "ERROR: box blur currently only available for a bpp of 1 or 4.".
    template <typename I = Impl, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int> = 0>
    void blur_box(int radius, bool horizontal, bool vertical);

    // Softens the opaque area's edge towards transparent pixels (value or alpha 0), which never
    // change (zo/filters/blur_transparent_adjacent.h). radius <= 0 returns first. S1 and 1-byte F
    // take the one-byte path, S4, C and 4-byte F the four-byte one; C with 1 byte stays as it
    // is; other sizes throw zo::exception
    // "ERROR: blur_transparent_adjacent currently only available for a bpp of 4.".
    template <typename I = Impl, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int> = 0>
    void blur_transparent_adjacent(int radius);

    // Erodes the opaque area of a one-byte image by radius (zo/filters/shrink_from_transparent.h).
    // radius <= 0 returns first. S1 and 1-byte F are shrunk; C with 1 byte stays as it is; S4 and
    // every other size throw zo::exception
    // "ERROR: shrink_from_transparent currently only available for a bpp of 1.".
    template <typename I = Impl, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int> = 0>
    void shrink_from_transparent(int radius);

    // A soft drop shadow under the opaque parts of a 4-byte image with alpha
    // (zo/filters/shadow_artificial.h). The store must have 4 bytes per pixel (the toolkit
    // assertion "bytes_per_pixel()==4" otherwise; S1 always fails); strength <= 0 or NaN returns.
    template <typename I = Impl, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int> = 0>
    void shadow_artificial(float strength, float shadow_blur, float mask_blur, float offset, float mask_row_blur);

    // The tilt of the bright area of an edge image in degrees, on every store
    // (zo/filters/edge_angle.h): positive when the middle of the bright area moves to larger
    // columns as the rows go down. area: a null QRect for the whole image. Read only.
    float estimate_edge_angle(const QRect& area) const;

    // Stack blur of radius over 32-bit pixels, all four bytes alike, on the calling thread
    // (zo/filters/stack_blur.h); every store. Prints its timer "blur", also for radius <= 0.
    void blur(int radius);

    exif_tag_map tags;     // the file's metadata; empty unless a load filled it
    bool is_jpeg = false;  // loaded from a file with the suffix "jpg" or "jpeg"
    bool is_tiff = false;  // the suffix was "tif" or "tiff"
    bool is_raw = false;   // the suffix is one of the camera raw suffixes
};

template <typename Impl>
image_unified<Impl>::image_unified(const image_unified& other)
    : Impl(other)
    , tags(other.tags)
    , is_jpeg(other.is_jpeg)
    , is_tiff(other.is_tiff)
    , is_raw(other.is_raw)
{
}

template <typename Impl>
image_unified<Impl>& image_unified<Impl>::operator=(const image_unified& other)
{
    if (this == &other)
        return *this;
    exif_tag_map copied_tags = other.tags; // may throw while nothing has changed yet
    if constexpr (is_image_simple<Impl>::value) {
        Impl::operator=(other); // throws std::bad_alloc, leaving the store whole
    } else {
        if (!Impl::copy_assign(other))
            return *this;
    }
    tags.swap(copied_tags);
    is_jpeg = other.is_jpeg;
    is_tiff = other.is_tiff;
    is_raw = other.is_raw;
    return *this;
}

template <typename Impl>
image_unified<Impl>::image_unified(image_unified&& other) noexcept
    : Impl(std::move(static_cast<Impl&>(other)))
    , tags(std::move(other.tags))
    , is_jpeg(other.is_jpeg)
    , is_tiff(other.is_tiff)
    , is_raw(other.is_raw)
{
    other.tags.clear();
}

template <typename Impl>
image_unified<Impl>& image_unified<Impl>::operator=(image_unified&& other) noexcept
{
    if (this == &other)
        return *this;
    Impl::operator=(std::move(static_cast<Impl&>(other)));
    tags = std::move(other.tags);
    other.tags.clear();
    is_jpeg = other.is_jpeg;
    is_tiff = other.is_tiff;
    is_raw = other.is_raw;
    return *this;
}

template <typename Impl>
QRect image_unified<Impl>::rect() const
{
    if constexpr (is_image_simple<Impl>::value)
        return QRect(0, 0, this->width, this->height);
    else
        return QRect(0, 0, this->width(), this->height());
}

template <typename Impl>
void image_unified<Impl>::fill(fill_pixel value)
{
    const image_rows rows = rows_of(*this);   // on this thread: a crossbreed is never detached
    if (rows.is_empty())
        return;
    const int bytes = rows.bytes_per_pixel;
    if constexpr (!is_image_simple<Impl>::value) {
        if (bytes != 4) {
            std::cout << "fill does not support images with " << bytes
                      << " bytes per pixel. Only 4 bytes per pixel are supported." << std::endl;
            return;
        }
    }
    // Bands of whole rows of rows without padding are one run of memory each.
    const bool rows_are_contiguous = rows.stride == static_cast<std::ptrdiff_t>(rows.width) * bytes;
    image_threaded_process<Impl, 0>(
        *this, rect(),
        [rows, value, rows_are_contiguous](image_unified&, QRect band) {
            auto write = [&value](unsigned char* first, std::int64_t count) {
                if constexpr (std::is_same<fill_pixel, pixel_argb>::value) {
                    fill_run_bpp4(first, count, value.argb());
                } else if constexpr (sizeof(fill_pixel) == 1) {
                    fill_run_bpp1(first, count, value[0]);
                } else if constexpr (sizeof(fill_pixel) == 3) {
                    fill_run_bpp3(first, count, value.channel);
                } else {
                    std::uint32_t word;
                    std::memcpy(&word, value.channel, 4);
                    fill_run_bpp4(first, count, word);
                }
            };
            const int bytes_per_pixel = rows.bytes_per_pixel;
            if (rows_are_contiguous && band.left() == 0 && band.width() == rows.width) {
                write(rows.row(band.top()), static_cast<std::int64_t>(band.height()) * rows.width);
                return;
            }
            for (int y = band.top(); y <= band.bottom(); ++y)
                write(rows.row(y) + static_cast<std::ptrdiff_t>(band.left()) * bytes_per_pixel, band.width());
        },
        false);
}

// The outline of rect on F or C (the part inside the image; the image edge becomes a side) in
// colour. A pixel equal to keep in all four bytes stays. 4-byte pixels (the toolkit assertion
// "bpp_==4" otherwise, F: the assertion of get).
template <typename Impl>
void draw_rect(image_unified<Impl>& image, const QRect& rect, const pixel_argb& colour,
               const std::optional<pixel_argb>& keep = std::nullopt);

extern template void draw_rect<image_crossbreed>(image_unified<image_crossbreed>&, const QRect&, const pixel_argb&,
                                                 const std::optional<pixel_argb>&);

extern template class image_unified<image_simple<1, unsigned char>>;
extern template class image_unified<image_simple<3, unsigned char>>;
extern template class image_unified<image_simple<4, unsigned char>>;
extern template class image_unified<image_crossbreed>;

} // namespace zo
