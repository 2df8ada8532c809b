#pragma once

// The toolkit's own pixel buffers.
//
// zo::image_simple<N, T> owns one malloc block holding width * height pixels of N values of T
// (the program uses T = unsigned char and N = 1, 3 or 4). Rows lie top to bottom, back to back,
// without padding: pixel (x, y) starts at data + (y * width + x) * N. The block is
// count * N * sizeof(T) + 32 bytes; data is block rounded down to a multiple of 16, plus 16, so the
// first pixel is 16-byte aligned and at least 16 bytes of the block follow the last pixel. The
// vector kernels rely on both. A store with count 0 owns no block and has null data.
//
// A failed allocation throws std::bad_alloc and leaves the store as it was.

#include "zo/core/exif_tag_map.h"

#include <QString>

#include <cstdint>
#include <type_traits>

namespace zo {

class image_freeimage;

// The file label of the fixed assertion texts of the image stores and their operations. It never
// follows the source file's real path, so moving a file leaves the texts alone.
inline constexpr const char image_simple_file_label[] = "../zo_toolkit/zo/image_simple";

template <int N, typename T>
class image_simple {
public:
    static_assert(N > 0, "a pixel has at least one channel");

    image_simple() = default;

    // Sizes in pixels, both 0 or more (a programming error otherwise). The pixels are not set.
    image_simple(int width, int height);

    // As (width, height); with clear every pixel byte is 0. Only the three-byte store has it.
    template <int M = N, std::enable_if_t<M == 3, int> = 0>
    image_simple(int width, int height, bool clear)
        : image_simple(width, height)
    {
        if (clear)
            clear_pixels();
    }

    // Reads the file at path (white space trimmed from both ends) with Qt and converts it to
    // ARGB32; each pixel (bytes B, G, R, A) becomes, for N = 1, (B + G + R) / 3 truncated; for
    // N = 3, R, G, B; for N = 4, B, G, R, A. A file that can't be read gives an empty store.
    // reserved and tags are accepted and unused. std::bad_alloc when the block can't be had.
    image_simple(const QString& path, bool reserved, const exif_tag_map& tags);

    // The pixels of a FreeImage image, rows top to bottom (defined beside zo::image_freeimage):
    // N = 1: 1-byte sources copied; 4- and 8-byte ones through its convert_to_8_bits (other sizes
    //        of 2 bytes and more fail that toolkit assertion "bpp==4||bpp==8"); sources below
    //        8 bits per pixel through 32 bits first;
    // N = 3: 3-byte sources (B, G, R) as R, G, B; any other source throws zo::exception
    //        "ERROR: unsupported image conversion.";
    // N = 4: 4-byte sources copied; others converted to 32 bits first.
    // Nothing is allocated before those checks; the source is not changed.
    explicit image_simple(const image_freeimage& source);

    // Deep copies: a block of their own with the same pixel bytes.
    image_simple(const image_simple& other);
    image_simple& operator=(const image_simple& other);

    // Takes the other's block; the other is left empty (0 x 0, no block). Self-move does nothing.
    image_simple(image_simple&& other) noexcept;
    image_simple& operator=(image_simple&& other) noexcept;

    ~image_simple();

    int bytes_per_pixel() const { return N * static_cast<int>(sizeof(T)); }

    int width = 0;            // pixels per row
    int height = 0;           // rows
    void* block = nullptr;    // the malloc block; null when count is 0
    T* data = nullptr;        // the first pixel, 16-byte aligned; null when count is 0
    std::int64_t count = 0;   // width * height

private:
    void clear_pixels();
};

// True for the simple stores, false for the crossbreed and the FreeImage store.
template <typename T>
struct is_image_simple : std::false_type {};
template <int N, typename T>
struct is_image_simple<image_simple<N, T>> : std::true_type {};

extern template class image_simple<1, unsigned char>;
extern template class image_simple<3, unsigned char>;
extern template class image_simple<4, unsigned char>;

} // namespace zo
