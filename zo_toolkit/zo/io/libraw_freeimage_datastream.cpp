/*
 * Lets LibRaw read through FreeImage's I/O callbacks, with a read buffer in between. The stream
 * begins where the handle stood at construction, and positions given to the caller count from
 * there, while those kept inside are the handle's own. Seeking only moves the logical position;
 * the handle is moved when bytes are fetched. The character, line and number readers all go
 * through read, which serves small requests from the buffer and large ones directly.
 */
#include "zo/io/libraw_freeimage_datastream_p.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace zo {

namespace {

// Also the threshold in read: a remainder of at least this size bypasses the buffer.
constexpr size_t buffer_capacity = 64 * 1024; // bytes
// The largest piece read in one call of FreeImage's read callback, which counts in unsigned.
constexpr size_t largest_call = size_t(1) << 30;

} // namespace

LibRaw_freeimage_datastream::LibRaw_freeimage_datastream(FreeImageIO* io, fi_handle handle)
    : io_(io)
    , handle_(handle)
{
    if (!valid())
        return;
    start_ = io_->tell_proc(handle_);
    io_->seek_proc(handle_, 0, SEEK_END);
    // A failed tell gives -1; the maximum turns that into an empty stream. With a start of 100,
    // the end becomes 100 and the size 0.
    end_ = std::max<INT64>(start_, io_->tell_proc(handle_));
    io_->seek_proc(handle_, static_cast<long>(start_), SEEK_SET);
    position_ = start_;
    buffer_.resize(buffer_capacity);
}

int LibRaw_freeimage_datastream::valid()
{
    return io_ && handle_ ? 1 : 0;
}

// Empties the buffer first, so a failure can't leave old bytes looking current. The seek is needed
// each time because direct reads move the handle and seek does not.
bool LibRaw_freeimage_datastream::fill()
{
    buffer_length_ = 0;
    if (position_ >= end_ || io_->seek_proc(handle_, static_cast<long>(position_), SEEK_SET) != 0)
        return false;
    buffer_start_ = position_;
    buffer_length_ = io_->read_proc(buffer_.data(), 1, static_cast<unsigned>(buffer_.size()), handle_);
    return buffer_length_ > 0;
}

// Counts whole items as fread does, but the position advances past a partial one too. With 10
// bytes left, a request for 3 items of 4 bytes returns 2 and ends at the end of the stream.
int LibRaw_freeimage_datastream::read(void* target, size_t size, size_t count)
{
    if (!valid() || size == 0 || count == 0)
        return 0;
    // Limits the count so that the product can't wrap around size_t.
    const size_t total = size * std::min(count, SIZE_MAX / size);
    auto* out = static_cast<unsigned char*>(target);
    size_t done = 0;
    while (done < total) {
        // The buffer may serve only the front of a request. If it holds bytes 0 to 65535 and the
        // position is 65530, 6 bytes are copied and the next round refills from 65536.
        if (position_ >= buffer_start_ && position_ < buffer_start_ + static_cast<INT64>(buffer_length_)) {
            const size_t offset = static_cast<size_t>(position_ - buffer_start_);
            const size_t piece = std::min(total - done, buffer_length_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, piece);
            done += piece;
            position_ += static_cast<INT64>(piece);
            continue;
        }
        const size_t remaining = total - done;
        if (remaining < buffer_capacity) {
            if (!fill())
                break;
            continue;
        }
        // Large requests (rows of sensor data) go straight into the target.
        if (position_ >= end_ || io_->seek_proc(handle_, static_cast<long>(position_), SEEK_SET) != 0)
            break;
        const size_t wanted = std::min(remaining, largest_call);
        const unsigned got = io_->read_proc(out + done, 1, static_cast<unsigned>(wanted), handle_);
        done += got;
        position_ += got;
        // A short read means the end or an error, so the loop stops instead of asking again.
        if (got < wanted)
            break;
    }
    return static_cast<int>(std::min<size_t>(done / size, INT_MAX));
}

// A target before the start is refused and leaves the position alone; one past the end is
// accepted, and reads there return 0. With a start of 100, SEEK_SET 20 goes to 120 and tell gives
// 20.
int LibRaw_freeimage_datastream::seek(INT64 offset, int origin)
{
    if (!valid())
        return -1;
    INT64 base = 0;
    switch (origin) {
    case SEEK_SET: base = start_; break;
    case SEEK_CUR: base = position_; break;
    case SEEK_END: base = end_; break;
    default: return -1;
    }
    // Checked before adding: offsets near the ends of INT64 would overflow.
    if ((offset > 0 && base > std::numeric_limits<INT64>::max() - offset)
        || (offset < 0 && base < std::numeric_limits<INT64>::min() - offset))
        return -1;
    const INT64 target = base + offset;
    if (target < start_)
        return -1;
    position_ = target;
    return 0;
}

INT64 LibRaw_freeimage_datastream::tell()
{
    return position_ - start_;
}

INT64 LibRaw_freeimage_datastream::size()
{
    return end_ - start_;
}

int LibRaw_freeimage_datastream::get_char()
{
    // Unsigned, so that a 0xFF byte comes back as 255 and stays distinct from the -1 for the end.
    unsigned char byte = 0;
    return read(&byte, 1, 1) == 1 ? byte : -1;
}

char* LibRaw_freeimage_datastream::gets(char* buffer, int length)
{
    if (!buffer || length <= 0)
        return nullptr;
    // Zeroing everything keeps the text terminated wherever the loop stops, since the last byte is
    // never written.
    std::memset(buffer, 0, static_cast<size_t>(length));
    for (int i = 0; i < length - 1; ++i) {
        if (read(&buffer[i], 1, 1) != 1)
            return nullptr;
        if (buffer[i] == '\n')
            break;
    }
    return buffer;
}

// Reads up to and including one separator, then parses that text. From "640 480" the first call
// takes "640 " and leaves "480". If the stream ends before a separator, it returns 0 and stores
// nothing.
int LibRaw_freeimage_datastream::scanf_one(const char* format, void* value)
{
    std::string text;
    for (;;) {
        char byte = 0;
        if (read(&byte, 1, 1) != 1)
            return 0;
        text.push_back(byte);
        if (byte == '\0' || byte == '\n' || byte == ' ' || byte == '\t')
            break;
    }
    return std::sscanf(text.c_str(), format, value);
}

int LibRaw_freeimage_datastream::eof()
{
    return position_ >= end_ ? 1 : 0;
}

void* LibRaw_freeimage_datastream::make_jas_stream()
{
    return nullptr;
}

int LibRaw_freeimage_datastream::jpeg_src(void*)
{
    return -1;
}

// The other methods here don't take this mutex themselves; a caller sharing the stream must hold
// it across a seek and the read that depends on it.
int LibRaw_freeimage_datastream::lock()
{
    mutex_.lock();
    return 1;
}

void LibRaw_freeimage_datastream::unlock()
{
    mutex_.unlock();
}

} // namespace zo
