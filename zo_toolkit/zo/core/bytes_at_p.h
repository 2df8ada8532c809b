#pragma once

// Random access to a device's bytes for the walks of file headers (the image checks, the TIFF
// directory walk before ExifTool).

#include "zo/core/windowed_reader.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>

namespace zo {

// Random access to the source's bytes; every read is checked against its size. Small reads come
// through a window of the file (windowed_reader.h), with no budget.
class bytes_at {
public:
    explicit bytes_at(QIODevice& source)
        : source_(source)
        , reader_(
              // The reader asks only for bytes within the size, which fits a qint64.
              [device = &source](std::uint64_t offset, void* buffer, std::size_t size) {
                  return device->seek(static_cast<qint64>(offset))
                      && device->read(static_cast<char*>(buffer), static_cast<qint64>(size)) == static_cast<qint64>(size);
              },
              static_cast<std::uint64_t>(std::max<qint64>(0, source.size())), field_window)
    {
    }
    qint64 size() const { return static_cast<qint64>(reader_.size()); }
    bool read(qint64 offset, void* out, qint64 count)
    {
        return offset >= 0 && count >= 0
            && reader_.read(static_cast<std::uint64_t>(offset), out, static_cast<std::size_t>(count));
    }
    // Big- and little-endian unsigned fields; false past the end.
    bool be(qint64 offset, int bytes, std::uint64_t& value) { return field(offset, bytes, true, value); }
    bool le(qint64 offset, int bytes, std::uint64_t& value) { return field(offset, bytes, false, value); }
    // One byte, read through a larger window: for walks of many single bytes.
    bool byte(qint64 offset, std::uint64_t& value)
    {
        unsigned char b;
        if (offset < 0 || !reader_.byte(static_cast<std::uint64_t>(offset), b, byte_window))
            return false;
        value = b;
        return true;
    }
    QByteArray head(qint64 count)
    {
        QByteArray out;
        if (source_.seek(0))
            out = source_.read(std::min(count, size()));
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
    static constexpr std::size_t field_window = 4096;
    static constexpr std::size_t byte_window = 65536;
    QIODevice& source_;
    windowed_reader reader_;
};

} // namespace zo
