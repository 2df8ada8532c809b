#pragma once

// Random access to a source's bytes for the walks of file headers: the image checks, the TIFF
// directory walk before ExifTool, the camera-raw tag walk. Std only, since the raw walk is also
// built into the Qt-free raw decoder process.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace zo {

// Every read is checked against the source's size. A read no larger than its window comes
// through a window of the source filled from the read's offset: walks read thousands of scattered
// fields and single bytes, each of which would otherwise be a read of the source (a system call
// on the loader's unbuffered files). A larger read goes straight to the source.
//
// With a budget, every read of the source counts against it, one through a window as a whole
// window at least; a read that would pass the budget is not made, and then it and every later
// read fails and spent() is true.
class windowed_reader {
public:
    // Reads `size` bytes at `offset` into `buffer`; false when they are not all there. It need not
    // buffer.
    using read_function = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;
    static constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

    // `size` is the source's size in bytes; `window_bytes` > 0.
    windowed_reader(read_function read, std::uint64_t size, std::size_t window_bytes, std::uint64_t budget_bytes = unbounded)
        : read_(std::move(read))
        , size_(size)
        , window_bytes_(window_bytes)
        , budget_(budget_bytes)
    {
    }

    std::uint64_t size() const { return size_; }
    // True once a read was refused for the budget.
    bool spent() const { return spent_; }

    // `size` bytes at `offset`; false past the source's end, when the source fails or once the
    // budget is spent. A read that the current window holds comes from it.
    bool read(std::uint64_t offset, void* out, std::size_t size)
    {
        // The window's bytes lie within the source: a read it holds needs no other check. Field
        // walks make this their every step, so it stays small enough to inline.
        if (size != 0 && size <= window_bytes_ && size <= held_ && offset >= window_start_
            && offset - window_start_ <= held_ - size) {
            std::memcpy(out, window_.get() + (offset - window_start_), size);
            return true;
        }
        return read_past_window(offset, out, size, window_bytes_);
    }

    // One byte, as read() gives it, except that a window filled for it is `window_bytes` long:
    // walks of many single bytes take a larger one, and field reads it holds come from it too.
    // Apart from read(), so that such walks keep their byte in a register.
    bool byte(std::uint64_t offset, unsigned char& value, std::size_t window_bytes)
    {
        if (offset >= window_start_ && offset - window_start_ < held_) {
            value = window_[offset - window_start_];
            return true;
        }
        unsigned char b;
        if (!read_past_window(offset, &b, 1, window_bytes))
            return false;
        value = b;
        return true;
    }

private:
    // Apart, so that the compiler keeps the step above small wherever it is inlined.
    [[gnu::noinline]] bool read_past_window(std::uint64_t offset, void* out, std::size_t size, std::size_t window_bytes)
    {
        if (offset > size_ || size > size_ - offset)
            return false;
        if (size == 0)
            return true;
        if (size > window_bytes)
            return fetch(offset, out, size);
        const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(window_bytes, size_ - offset));
        if (room_ < bytes) {
            window_.reset(new unsigned char[bytes]); // not zeroed: the source fills it
            room_ = bytes;
        }
        held_ = 0;
        if (!fetch(offset, window_.get(), bytes))
            return false;
        window_start_ = offset;
        held_ = bytes;
        std::memcpy(out, window_.get(), size);
        return true;
    }
    bool fetch(std::uint64_t offset, void* out, std::size_t size)
    {
        const std::uint64_t cost = std::max<std::uint64_t>(size, window_bytes_);
        if (spent_ || cost > budget_ - used_) {
            spent_ = true;
            return false;
        }
        used_ += cost;
        return read_(offset, out, size);
    }

    read_function read_;
    std::uint64_t size_;
    std::size_t window_bytes_;
    std::uint64_t budget_;
    std::uint64_t used_ = 0;
    bool spent_ = false;
    std::unique_ptr<unsigned char[]> window_; // room_ bytes, of which held_ hold the source's from window_start_
    std::size_t room_ = 0;
    std::uint64_t window_start_ = 0;
    std::size_t held_ = 0;
};

} // namespace zo
