#pragma once

// LibRaw's input stream over FreeImage's I/O callbacks, so that LibRaw reads a camera raw file
// through the same handle FreeImage detected it on. Private to the raw loader: it brings LibRaw's
// headers, which must come before FreeImage's (both define INT64).
//
// Positions are relative to where the handle stood when the stream was made (LibRaw's offset 0
// is that position). Reads go through a buffer of its own: LibRaw's bit readers fetch compressed
// data one byte at a time, and the handle may be an unbuffered file. The stream is the handle's
// only reader while LibRaw works; where the handle stands afterwards is undefined. LibRaw may
// call it from its decoding threads, under lock()/unlock() or its own critical sections.

#include <libraw/libraw.h>

#include <FreeImage.h>

#include <mutex>
#include <vector>

namespace zo {

class LibRaw_freeimage_datastream : public LibRaw_abstract_datastream {
public:
    // Takes the handle's current position as the start and measures the bytes from there to
    // the end; the handle is left at the start. io and handle stay owned by the caller.
    LibRaw_freeimage_datastream(FreeImageIO* io, fi_handle handle);

    int valid() override;                                       // 1 with an I/O record and a handle
    int read(void* buffer, size_t size, size_t count) override; // whole items read, like fread
    int seek(INT64 offset, int origin) override;                // 0 on success, -1 before the start
    INT64 tell() override;                                      // bytes from the start
    INT64 size() override;                                      // bytes from the start to the end
    int get_char() override;                                    // 0..255, or -1 at the end
    // Reads at most length - 1 bytes, stopping after a line feed, and always terminates the text
    // (the buffer is zeroed first). Null when a read gives nothing, as at the end of the data.
    char* gets(char* buffer, int length) override;
    // Reads bytes up to and including a NUL, line feed, blank or tab, then sscanf(text, format,
    // value). 0 when the data ends before such a byte.
    int scanf_one(const char* format, void* value) override;
    int eof() override;                                         // 1 at or past the end
    void* make_jas_stream() override;                           // none: no JPEG 2000 raw data
    int jpeg_src(void* decompressor) override;                  // -1: no JPEG source of our own
    int lock() override;                                        // 1: locked
    void unlock() override;

private:
    // Refills the buffer from the current position; false at the end of the data.
    bool fill();

    FreeImageIO* io_;
    fi_handle handle_;
    INT64 start_ = 0; // the handle's position of offset 0
    INT64 end_ = 0;   // the handle's position of the end
    INT64 position_ = 0; // the handle's position that the next read returns
    std::vector<unsigned char> buffer_;
    INT64 buffer_start_ = 0; // the handle's position of buffer_[0]
    size_t buffer_length_ = 0; // bytes of buffer_ that hold data
    std::mutex mutex_;
};

} // namespace zo
