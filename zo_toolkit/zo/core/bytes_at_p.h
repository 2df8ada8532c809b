#pragma once

// Random access to a device's bytes for the walks of file headers (the image checks, the TIFF
// directory walk before ExifTool).

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zo {

// Random access to the source's bytes; every read is checked against its size. Small reads come
// through a window of the file: some walks read thousands of fields and single bytes, each of
// which would otherwise be a system call on the loader's unbuffered files.
class bytes_at {
public:
    explicit bytes_at(QIODevice& source)
        : source_(source)
        , size_(std::max<qint64>(0, source.size()))
    {
    }
    qint64 size() const { return size_; }
    bool read(qint64 offset, void* out, qint64 count)
    {
        if (offset < 0 || count < 0 || offset > size_ - count)
            return false;
        if (count == 0)
            return true;
        if (count > field_window)
            return source_.seek(offset) && source_.read(static_cast<char*>(out), count) == count;
        if ((offset < window_start_ || offset + count > window_start_ + window_.size()) && !fill(offset, field_window))
            return false;
        if (offset + count > window_start_ + window_.size())
            return false; // the file has shrunk
        std::memcpy(out, window_.constData() + (offset - window_start_), static_cast<std::size_t>(count));
        return true;
    }
    // Big- and little-endian unsigned fields; false past the end.
    bool be(qint64 offset, int bytes, std::uint64_t& value) { return field(offset, bytes, true, value); }
    bool le(qint64 offset, int bytes, std::uint64_t& value) { return field(offset, bytes, false, value); }
    // One byte, read through a larger window: for walks of many single bytes.
    bool byte(qint64 offset, std::uint64_t& value)
    {
        if ((offset < window_start_ || offset >= window_start_ + window_.size()) && !fill(offset, 65536))
            return false;
        value = static_cast<unsigned char>(window_[static_cast<int>(offset - window_start_)]);
        return true;
    }
    QByteArray head(qint64 count)
    {
        QByteArray out;
        if (source_.seek(0))
            out = source_.read(std::min(count, size_));
        return out;
    }

private:
    bool field(qint64 offset, int bytes, bool big, std::uint64_t& value)
    {
        unsigned char b[8];
        if (bytes > 8 || !read(offset, b, bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = big ? value << 8 | b[i] : value | std::uint64_t(b[i]) << (8 * i);
        return true;
    }
    // Fields are read where they are scattered too (chunk headers): a small window.
    static constexpr qint64 field_window = 4096;
    // Reads up to `bytes` from `offset` into the window; false when nothing is there.
    bool fill(qint64 offset, qint64 bytes)
    {
        window_.clear();
        if (offset < 0 || offset >= size_ || !source_.seek(offset))
            return false;
        window_ = source_.read(std::min<qint64>(bytes, size_ - offset));
        window_start_ = offset;
        return !window_.isEmpty();
    }
    QIODevice& source_;
    qint64 size_;
    QByteArray window_;
    qint64 window_start_ = 0;
};

} // namespace zo
