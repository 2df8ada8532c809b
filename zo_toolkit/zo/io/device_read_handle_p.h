#pragma once

// FreeImage's read handle over a Qt device (a file, or a buffer over bytes in memory), so that a
// file is decoded as it is read instead of first being copied whole into memory. Nothing is ever
// written.
//
// The handle behaves as a C file does, whatever the device: a seek past the end succeeds and
// later reads there give nothing (a QBuffer refuses such a seek, and a decoder that skips a block
// by seeking would then read the block's bytes as its next headers). A read that comes short
// fills the rest of the caller's buffer with zeros: decoders that loop on a byte read without
// checking the count (GIF's "read sub-blocks until a length of 0") then see the end of their
// chain instead of the last byte again and again.
//
// The size is taken once, when the handle is made: the decoder never reads past the bytes the
// checks before it measured, however the file grows meanwhile; a file that shrinks gives short
// reads. Small reads come from a buffer of the handle's own: several decoders read their text
// and headers a byte at a time, and the loader's files are unbuffered, so that each of them
// would be a system call. Reads at least as large as the buffer go straight to the caller.

#include <QtGlobal>

#include <FreeImage.h>

#include <vector>

class QIODevice;

namespace zo {

class device_read_handle {
public:
    static constexpr qint64 default_buffer_bytes = 64 * 1024;

    // The device stays owned by the caller and must outlive the handle; the handle starts at 0.
    explicit device_read_handle(QIODevice& device, qint64 buffer_bytes = default_buffer_bytes);

    // fread's count of whole items; the position moves by every byte read.
    unsigned read(void* buffer, unsigned size, unsigned count);
    // fseek's: 0, or -1 (the position unchanged) for a target before the start or an unknown
    // origin. SEEK_END counts from the size taken at the start.
    int seek(long offset, int origin);
    long tell() const { return static_cast<long>(position_); }
    qint64 size() const { return size_; }

    // The callbacks, whose handle is a device_read_handle.
    static FreeImageIO io();

private:
    // Up to `count` bytes at `offset` from the device; fewer when the file has shrunk.
    qint64 read_device(char* out, qint64 offset, qint64 count);

    QIODevice& device_;
    qint64 size_;
    qint64 position_ = 0;
    std::vector<char> buffer_;
    qint64 buffer_start_ = 0;  // the offset of buffer_[0]
    qint64 buffer_length_ = 0; // bytes of buffer_ that hold data
};

} // namespace zo
