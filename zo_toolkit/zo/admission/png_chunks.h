#pragma once

// A check of a PNG file's chunk lengths and image data, made before any decoder (libpng through
// FreeImage, Qt or the toolkit's own PNG reader) sees the file.

#include <QString>

#include <cstdint>
#include <functional>

class QIODevice;

namespace zo {

// Walks the chunks of a PNG file before any decoder sees it; false, with a warning naming
// `name`, when an ancillary chunk (text, profile, metadata) declares more bytes than the file
// holds after it, or when the image data chunks together can't unpack to the pixels the header
// claims even at deflate's largest ratio. libpng allocates a chunk's declared length before it
// reads the chunk, and all rows before it finds their data missing, so a file of a few bytes
// could otherwise cost gigabytes. True for every other file, including files that are no PNG at
// all and files cut short by less, which the decoder reports itself. The walk stops at the IEND
// chunk. read(offset, 8 bytes) gives the bytes at offset, false when there are fewer; size is
// the file's size in bytes.
bool png_chunks_within_data(const std::function<bool(std::uint64_t, unsigned char*)>& read, std::uint64_t size,
                            const QString& name);
// The same for a file or buffer open for reading; its position afterwards is unspecified.
bool png_chunks_within_data(QIODevice& source, const QString& name);

} // namespace zo
