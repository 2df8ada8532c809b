#pragma once

// The raw formats that carry a signature of their own in their first bytes: Canon CR2 and CRW,
// Minolta MRW, Olympus ORF, Fujifilm RAF, Panasonic and Leica RW2, RWL and RAW, Sigma X3F. The
// other camera raw files carry a TIFF signature or none. No LibRaw here: the loader decides with
// this which files go to the raw decoder.

#include <cstddef>

namespace zo {

// Bytes of a file's head that the signatures need.
constexpr std::size_t raw_signature_head_bytes = 32;

// True when `size` is at least raw_signature_head_bytes and the head begins with one of the
// signatures above.
bool has_raw_signature(const unsigned char* head, std::size_t size);

} // namespace zo
