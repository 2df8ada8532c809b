#pragma once

// zo::array<T>: the toolkit's owned run of elements from the C heap (malloc), as the in-memory
// PNG coding hands its bytes over. Move-only: whoever holds the array owns the block and frees it.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace zo {

template <typename T>
class array {
    static_assert(std::is_trivially_copyable<T>::value, "the block is raw heap memory");

public:
    array() = default;

    // count elements, contents undefined; std::bad_alloc when the block can't be had. 0: empty.
    explicit array(std::uint64_t count)
    {
        if (count == 0)
            return;
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        data = static_cast<T*>(std::malloc(static_cast<std::size_t>(count) * sizeof(T)));
        if (!data)
            throw std::bad_alloc();
        size = count;
    }

    // Takes a block from malloc of count elements (null with count 0).
    static array adopt(T* block, std::uint64_t count)
    {
        array a;
        a.data = block;
        a.size = block ? count : 0;
        return a;
    }

    array(const array&) = delete;
    array& operator=(const array&) = delete;

    array(array&& other) noexcept
        : data(std::exchange(other.data, nullptr))
        , size(std::exchange(other.size, 0))
    {
    }

    array& operator=(array&& other) noexcept
    {
        if (this != &other) {
            std::free(data);
            data = std::exchange(other.data, nullptr);
            size = std::exchange(other.size, 0);
        }
        return *this;
    }

    ~array() { std::free(data); }

    bool empty() const { return size == 0; }

    T* data = nullptr;       // the first element; null when empty
    std::uint64_t size = 0;  // elements
};

} // namespace zo
