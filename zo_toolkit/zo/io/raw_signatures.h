#pragma once

// The raw formats that carry a signature of their own in their first bytes: Canon CR2 and CRW,
// Minolta MRW, Olympus ORF, Fujifilm RAF, Panasonic and Leica RW2, RWL and RAW, Sigma X3F. The
// other camera raw files carry a TIFF signature or none; a TIFF-signed one is known by its tags.
// No LibRaw here: the loader decides with this which files go to the raw decoder.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zo {

// Bytes of a file's head that the signatures need.
constexpr std::size_t raw_signature_head_bytes = 32;

// True when `size` is at least raw_signature_head_bytes and the head begins with one of the
// signatures above.
bool has_raw_signature(const unsigned char* head, std::size_t size);

// Reads `size` bytes at `offset` into `buffer`; false when they are not all there.
using raw_byte_reader = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// True when a classic TIFF (little- or big-endian) of `file_size` bytes is a camera raw file: a
// directory of it, or of its sub-directories (SubIFDs), holds a DNGVersion tag or a colour filter
// array (PhotometricInterpretation 32803). Plain TIFFs (multi-page, tiled, with EXIF) are not.
// Whatever the file's offsets say, the walk asks `read` for at most 256 KiB in at most 64 reads
// (small fields come through a 4-KiB window of the file, and each read counts as one window at
// least), visits at most 64 directories, each once, reads at most 4096 entries of each, and takes
// at most 256 directory offsets in all (16 of one SubIFDs list); `read` need not buffer.
bool tiff_is_camera_raw(const raw_byte_reader& read, std::uint64_t file_size);

} // namespace zo
