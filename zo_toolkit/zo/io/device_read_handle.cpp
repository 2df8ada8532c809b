/*
 * Serves FreeImage's read callbacks from a Qt device through one read-ahead buffer. The four free
 * functions cast the handle back to a device_read_handle; reads, seeks and tells are forwarded to
 * it, while a write reports zero items. A seek changes only position_, and the device itself is
 * moved in read_device, just before bytes are fetched.
 */
#include "zo/io/device_read_handle_p.h"

#include "zo/io/descriptor_io_p.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zo {

namespace {

unsigned DLL_CALLCONV handle_read(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<device_read_handle*>(handle)->read(buffer, size, count);
}

unsigned DLL_CALLCONV handle_write(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV handle_seek(fi_handle handle, long offset, int origin)
{
    return static_cast<device_read_handle*>(handle)->seek(offset, origin);
}

long DLL_CALLCONV handle_tell(fi_handle handle)
{
    return static_cast<device_read_handle*>(handle)->tell();
}

} // namespace

device_read_handle::device_read_handle(QIODevice& device, qint64 buffer_bytes)
    : device_(device)
    , size_(std::max<qint64>(0, device.size()))
    , buffer_(static_cast<std::size_t>(std::max<qint64>(1, buffer_bytes)))
{
}

unsigned device_read_handle::read(void* buffer, unsigned size, unsigned count)
{
    // Multiplied in 64 bits, as the product of two unsigned values can exceed 32. Returning on
    // zero also keeps the final division by size from dividing by zero.
    const std::uint64_t wanted = std::uint64_t(size) * count;
    if (wanted == 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    const auto capacity = static_cast<qint64>(buffer_.size());
    std::uint64_t got = 0;
    while (got < wanted && position_ < size_) {
        const qint64 rest = static_cast<qint64>(std::min<std::uint64_t>(wanted - got, static_cast<std::uint64_t>(size_ - position_)));
        qint64 n = 0;
        if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_length_) {
            n = std::min(rest, buffer_start_ + buffer_length_ - position_);
            std::memcpy(out + got, buffer_.data() + (position_ - buffer_start_), static_cast<std::size_t>(n));
        } else if (rest >= capacity) {
            n = read_device(out + got, position_, rest);
        } else {
            // The refill starts at position_ itself: a one-byte read at 100 loads up to 65536
            // bytes with the default buffer, and the reads after it are plain copies.
            buffer_length_ = 0;
            buffer_start_ = position_;
            buffer_length_ = read_device(buffer_.data(), position_, std::min(capacity, size_ - position_));
            n = std::min(rest, buffer_length_);
            std::memcpy(out + got, buffer_.data(), static_cast<std::size_t>(n));
        }
        if (n <= 0)
            break; // the file has shrunk
        got += static_cast<std::uint64_t>(n);
        position_ += n;
    }
    if (got < wanted)
        std::memset(out + got, 0, static_cast<std::size_t>(wanted - got));
    // Only whole items count: with size 4, count 3 and 10 bytes left, this returns 2, although
    // position_ moved by 10 and the last 2 bytes were zeroed.
    return static_cast<unsigned>(got / size);
}

int device_read_handle::seek(long offset, int origin)
{
    std::int64_t target = 0;
    if (!descriptor_io::seek_target(position_, size_, offset, origin, target))
        return -1;
    position_ = target;
    return 0;
}

qint64 device_read_handle::read_device(char* out, qint64 offset, qint64 count)
{
    // Sequential reads find the device already in place and skip the seek.
    if (device_.pos() != offset && !device_.seek(offset))
        return 0;
    qint64 done = 0;
    while (done < count) {
        const qint64 n = device_.read(out + done, count - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

FreeImageIO device_read_handle::io()
{
    FreeImageIO io;
    io.read_proc = &handle_read;
    io.write_proc = &handle_write;
    io.seek_proc = &handle_seek;
    io.tell_proc = &handle_tell;
    return io;
}

} // namespace zo
