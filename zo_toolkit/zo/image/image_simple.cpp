/*
 * Manages the one malloc block behind each pixel buffer: sizing, aligning, copying, handing over
 * and freeing it. Memory is taken through allocate_block, which returns two pointers that must
 * stay paired: block, the address free needs, and data, where the pixels start. Moves carry both
 * along unchanged and empty the source, so the destructor can free block without a test, null
 * included.
 */
#include "zo/image/image_simple.h"

#include "zo/core/assert.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace zo {

namespace {

// Spare bytes of every block: up to 16 to align the first pixel, at least 16 after the last.
constexpr std::size_t spare_bytes = 32;

// A block for count pixels of pixel_bytes each and the aligned start of its pixels.
// Throws std::bad_alloc when it can't be had.
std::pair<void*, unsigned char*> allocate_block(std::int64_t count, std::size_t pixel_bytes)
{
    void* block = std::malloc(static_cast<std::size_t>(count) * pixel_bytes + spare_bytes);
    if (!block)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // Rounding down and adding 16 moves the start by 1 to 16 bytes: a block at 1000 gives 1008,
    // one at 1008 gives 1024. At least 16 of the 32 spare bytes are therefore left after the
    // pixels.
    auto* data = reinterpret_cast<unsigned char*>((start & ~std::uintptr_t(15)) + 16);
    return {block, data};
}

} // namespace

// Widening width_px before the multiplication keeps the count exact where int would overflow:
// 50000 x 50000 is 2500000000.
template <int N, typename T>
image_simple<N, T>::image_simple(int width_px, int height_px)
    : width(width_px)
    , height(height_px)
    , count(static_cast<std::int64_t>(width_px) * height_px)
{
    // Two negative sizes would multiply to a positive count, so the sizes are checked and not the
    // product.
    ZO_ASSERT(width_px >= 0 && height_px >= 0);
    if (count != 0) {
        const auto got = allocate_block(count, N * sizeof(T));
        block = got.first;
        data = reinterpret_cast<T*>(got.second);
    }
}

template <int N, typename T>
image_simple<N, T>::image_simple(const image_simple& other)
    : width(other.width)
    , height(other.height)
    , count(other.count)
{
    if (count != 0) {
        const auto got = allocate_block(count, N * sizeof(T));
        block = got.first;
        data = reinterpret_cast<T*>(got.second);
        if (width > 0 && height > 0)
            std::memcpy(data, other.data, static_cast<std::size_t>(count) * N * sizeof(T));
    }
}

template <int N, typename T>
image_simple<N, T>& image_simple<N, T>::operator=(const image_simple& other)
{
    if (this == &other)
        return *this;
    // The new block comes first: when it can't be had, this image stays whole.
    void* new_block = nullptr;
    T* new_data = nullptr;
    if (other.count != 0) {
        const auto got = allocate_block(other.count, N * sizeof(T));
        new_block = got.first;
        new_data = reinterpret_cast<T*>(got.second);
        std::memcpy(new_data, other.data, static_cast<std::size_t>(other.count) * N * sizeof(T));
    }
    std::free(block);
    block = new_block;
    data = new_data;
    width = other.width;
    height = other.height;
    count = other.count;
    return *this;
}

template <int N, typename T>
image_simple<N, T>::image_simple(image_simple&& other) noexcept
    : width(std::exchange(other.width, 0))
    , height(std::exchange(other.height, 0))
    , block(std::exchange(other.block, nullptr))
    , data(std::exchange(other.data, nullptr))
    , count(std::exchange(other.count, 0))
{
}

template <int N, typename T>
image_simple<N, T>& image_simple<N, T>::operator=(image_simple&& other) noexcept
{
    // Without this test a self-move would free the block and then keep pointers into it.
    if (this == &other)
        return *this;
    std::free(block);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    block = std::exchange(other.block, nullptr);
    data = std::exchange(other.data, nullptr);
    count = std::exchange(other.count, 0);
    return *this;
}

template <int N, typename T>
image_simple<N, T>::~image_simple()
{
    std::free(block);
}

template <int N, typename T>
void image_simple<N, T>::clear_pixels()
{
    if (data)
        std::memset(data, 0, static_cast<std::size_t>(count) * N * sizeof(T));
}

// The header declares these three extern, so other files link to the code made here; a further N
// or T needs its line in both places. The constructor from a path is not defined at this point and
// is instantiated beside its own definition.
template class image_simple<1, unsigned char>;
template class image_simple<3, unsigned char>;
template class image_simple<4, unsigned char>;

} // namespace zo
