#pragma once

// zo::image_crossbreed: a pixel store whose pixels live in a QImage, so that Qt can paint what the
// toolkit processes. The pixels are in QImage::Format_ARGB32 (zo::pixel_argb words, rows of
// bytesPerLine() bytes) except after the construction from a QImage, which keeps that image's
// format. The zo::image_simple<4, unsigned char> part is never filled (0 x 0, no block); every
// operation reaches the pixels through QImage::bits(), bytesPerLine(), width(), height() and depth().
//
// Qt never throws for want of memory: an image that can't be allocated stays null, and
// report_out_of_memory tells the user. Operations write pixels through QImage::bits() const,
// which never detaches, so an image that an operation writes must own its QImage data alone;
// copies are therefore deep.

#include "zo/image/image_simple.h"
#include "zo/image/pixel_argb.h"

#include <QImage>
#include <QSize>

namespace zo {

class image_freeimage;

class image_crossbreed : public image_simple<4, unsigned char>, public QImage {
public:
    image_crossbreed() = default;

    // A Format_ARGB32 image with undefined pixels. When it can't be allocated although both sizes
    // are above 0, the out-of-memory report names them and the image stays null.
    image_crossbreed(int width, int height);

    // As (width, height); with black every pixel is opaque black, 0xFF000000.
    image_crossbreed(int width, int height, bool black);

    // As (width, height), every pixel set to fill.
    image_crossbreed(int width, int height, const pixel_argb& fill);

    // The bridges from the other stores. Pixels are copied byte for byte, without colour
    // transform: both sides lay out 32-bit rows top-down and back to back in the same byte order.
    // From a FreeImage image: its pixels converted to 32 bits first when they have another depth
    // (the source stays as it is); its size and pixels. Defined beside zo::image_freeimage.
    explicit image_crossbreed(const image_freeimage& source);
    // From the four-byte simple store: its size and its width * height * 4 bytes.
    explicit image_crossbreed(const image_simple<4, unsigned char>& source);
    // A deep copy of the whole source, in the source's own format.
    explicit image_crossbreed(const QImage& source);

    // Deep copy (QImage::copy()).
    image_crossbreed(const image_crossbreed& other);
    // Deep copy. The copy is made before this image changes: when it can't be allocated, the
    // out-of-memory report names the source's size and this image stays as it was.
    image_crossbreed& operator=(const image_crossbreed& other);
    // The same, telling whether the copy was taken.
    [[nodiscard]] bool copy_assign(const image_crossbreed& other);

    // Takes other's pixels without copying them: both hold one buffer until either writes through
    // QImage's non-const bits(), which copies it for the writer (Qt's copy on write). The image
    // operations write through the const bits() (see rows_of) and never copy: only for images
    // that are read from here on, where a second full-size buffer would double a large scan.
    void share_pixels_of(const image_crossbreed& other);

    // A width × height Format_ARGB32 image whose every pixel is 0 (fully transparent), held in
    // memory the system maps only where it is written: a canvas that is drawn over but never
    // painted costs no resident memory however large. Null for an empty size; where such memory
    // can't be had, an ordinary image filled with 0 (null and reported when that fails too).
    static image_crossbreed transparent(int width, int height);

    // Takes the other's QImage; the other is left null. Self-move does nothing.
    image_crossbreed(image_crossbreed&& other) noexcept;
    image_crossbreed& operator=(image_crossbreed&& other) noexcept;

    ~image_crossbreed() override;

    // The QImage's sizes, not the (always empty) simple part's fields.
    using QImage::height;
    using QImage::width;

    int bytes_per_pixel() const { return depth() / 8; }

    // Tells the user that an image of the given size could not be allocated: a warning in the log,
    // then the installed presenter, queued to the application's thread from any thread (also from
    // that one: the report may come from inside a paint event), so the caller never waits. While
    // one report waits or is shown, further reports go to the log only. Without an application
    // object, or without a presenter, only the warning is written.
    static void report_out_of_memory(QSize size);

    // Shows the out-of-memory message; runs on the application's thread only. The frame installs
    // the message box at start-up (the image layer cannot show widgets); tests install their own.
    using out_of_memory_presenter = void (*)(QSize size);
    // Installs presenter (null for none) and returns the one installed before. Any thread.
    static out_of_memory_presenter set_out_of_memory_presenter(out_of_memory_presenter presenter);
};

} // namespace zo
