#pragma once

// Small pieces the image loader and the raw decoder process share, without Qt: whole reads and
// writes on a descriptor, and the position arithmetic of a C file's seek, which both of their
// FreeImage read callbacks follow.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>

#include <unistd.h>

namespace zo::descriptor_io {

// Writes all `size` bytes; false on an error or when nothing more can be written.
inline bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads all `size` bytes from `offset` on; false when fewer are there.
inline bool pread_all(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The position a C file's seek by (offset, origin) reaches from `position` in data of `size`
// bytes: past the end is allowed, before the start is refused, as is a sum beyond int64 and an
// unknown origin. False when refused; `target` is then unchanged.
inline bool seek_target(std::int64_t position, std::int64_t size, long offset, int origin, std::int64_t& target)
{
    std::int64_t base = 0;
    if (origin == SEEK_CUR)
        base = position;
    else if (origin == SEEK_END)
        base = size;
    else if (origin != SEEK_SET)
        return false;
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
        return false;
    target = base + offset;
    return true;
}

} // namespace zo::descriptor_io
