#pragma once

// PNG coding in memory through libpng's simplified API: 8 bits per sample, rows top-down. The
// coder reads and writes the channel orders of the toolkit's stores itself (B, G, R, A for the
// four-byte stores), so no pixel is copied to reorder it. Any thread; nothing is shared.

#include "zo/core/array.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zo {

// The channels of one pixel in memory, one byte each.
enum class png_layout {
    grey,  // 1 byte
    rgb,   // R, G, B: zo::image_simple<3, unsigned char>, QImage::Format_RGB888
    bgr,   // B, G, R: a 24-bit FreeImage bitmap
    bgra,  // B, G, R, A: zo::pixel_argb
};

int png_layout_bytes(png_layout layout);

// Rows of pixels: row y starts at origin + y * stride bytes (stride at least width * bytes).
struct png_rows {
    const unsigned char* origin = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    png_layout layout = png_layout::bgra;
};

// fast: libpng's quick setting (no row filters, zlib level 3), about twice as fast for a file a
// quarter larger or more; small: its default filtering and compression.
enum class png_effort { fast, small };

// A complete PNG file of the rows (8-bit grey, RGB or RGBA). Empty, with a warning, when the rows
// are empty or libpng refuses them (a side above 1,000,000 pixels).
array<unsigned char> encode_png_rows(const png_rows& rows, png_effort effort);

// Reads a PNG file held in memory: first its header, then its pixels into rows the caller has
// made for that size. libpng converts any PNG to the layout asked for: grey to colour, palette
// to colour, 16 to 8 bits (16-bit files count as linear light unless they say otherwise), an
// alpha channel added as 255 or removed by compositing on black.
class png_reader {
public:
    png_reader();
    ~png_reader();
    png_reader(const png_reader&) = delete;
    png_reader& operator=(const png_reader&) = delete;

    // Reads the header of the bytes, which must stay until read_pixels is done. False, with a
    // warning, when they are not a PNG file libpng can read, or when an ancillary chunk declares
    // more bytes than there are (zo/admission/png_chunks.h).
    [[nodiscard]] bool read_header(const unsigned char* bytes, std::size_t size);
    // From the header (0 before it was read).
    int width() const;
    int height() const;
    // Decodes the pixels into width() x height() pixels of the layout, row y at origin + y * stride
    // bytes. False, with a warning, when the data is damaged; the rows are then partly written.
    // Once per header.
    [[nodiscard]] bool read_pixels(unsigned char* origin, std::ptrdiff_t stride, png_layout layout);

private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace zo
