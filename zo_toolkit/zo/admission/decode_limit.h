#pragma once

// How much memory one image load may take for its pixels. A file's header may claim any size,
// and the decoders allocate what it claims before they find out that the data is missing; every
// reader of image files therefore reads the size first and asks here before anything is decoded.

#include <QString>

#include <cstdint>

namespace zo {

// The largest number of bytes one load may allocate for its pixels (the decoded image and the
// working forms it is converted to, counted together): half the machine's physical memory
// unless a test set another limit. Any thread.
std::uint64_t max_decoded_bytes();
// Sets the limit; 0 restores half the physical memory. For tests.
void set_max_decoded_bytes(std::uint64_t bytes);

// What one load of a width x height image costs: the decoded image at decoded_bits per pixel,
// and the bytes per pixel of the working forms made from it.
struct decode_cost {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    unsigned decoded_bits = 0;              // bits per pixel of the decoder's image
    std::uint64_t working_bytes_per_pixel = 0; // all further copies together; 0 when none

    std::uint64_t decoded_bytes() const;
    std::uint64_t total_bytes() const;      // saturates instead of wrapping
};

// True when the load fits within max_decoded_bytes(). Otherwise logs one warning, beginning with
// `function`, that names the file, the claimed size, what the load would allocate and the limit,
// and returns false.
[[nodiscard]] bool decode_cost_fits(const char* function, const QString& name, const decode_cost& cost);

} // namespace zo
