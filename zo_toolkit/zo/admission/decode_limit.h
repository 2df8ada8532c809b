#pragma once

// How much memory one image load may take for its pixels. A file's header may claim any size,
// and the decoders allocate what it claims before they find out that the data is missing; every
// reader of image files therefore reads the size first and asks here before anything is decoded.
// Two rules hold together: the size rule (what any load may allocate, whatever the file) and the
// file rule (what a file of so many bytes may become, whatever its format).

#include <QString>

#include <cstdint>
#include <optional>

namespace zo {

// The largest number of bytes one load may allocate for its pixels (the decoded image and the
// working forms it is converted to, counted together): half the machine's physical memory
// unless a test set another limit. Any thread.
std::uint64_t max_decoded_bytes();
// Sets the limit; 0 restores half the physical memory. For tests.
void set_max_decoded_bytes(std::uint64_t bytes);

// The file rule: a file of n bytes may become an image of at most max(any_file_pixels,
// pixels_per_file_byte * n) pixels. Any file may claim 64 Mi pixels (8192 x 8192: the flat
// synthetic images of tests and one-colour documents up to that size load whatever they are
// coded in). Beyond, 1024 pixels a byte: above deflate's best on 8-bit grey (1032 bytes from
// one), and two orders above what photographs and scans reach (under 10 pixels a byte even at
// JPEG's lowest quality on a noisy scene). What it refuses are flat images beyond 64 Mi pixels
// coded at more than 1024 pixels a byte (a blank page of bilevel fax at 600 dpi fits), and every
// claim of gigapixels in a few hundred bytes, in any format and at any header trick: the rule
// counts what the decoder itself read from the header.
constexpr std::uint64_t any_file_pixels = std::uint64_t(64) << 20;
constexpr std::uint64_t pixels_per_file_byte = 1024;
std::uint64_t max_pixels_for_file(std::uint64_t file_bytes);

// What one load of a width x height image costs: the decoded image at decoded_bits per pixel,
// and the bytes per pixel of the working forms made from it.
struct decode_cost {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    unsigned decoded_bits = 0;              // bits per pixel of the decoder's image
    std::uint64_t working_bytes_per_pixel = 0; // all further copies together; 0 when none
    // The size of the file the image comes from, where the claim is read from a file's header:
    // the file rule then holds too. Empty for a check of the program's own data.
    std::optional<std::uint64_t> file_bytes;
    // What the decoder allocates besides the image, in pixels of 4 bytes (JPEG 2000's structures
    // per tile and component); counted by the file rule.
    std::uint64_t overhead_pixels = 0;

    std::uint64_t decoded_bytes() const;
    std::uint64_t total_bytes() const;      // saturates instead of wrapping
    std::uint64_t pixels() const;           // width x height + overhead_pixels, saturating
};

// True when the load fits within max_decoded_bytes() and, where the file's size is given, within
// the file rule. Otherwise logs one warning, beginning with `function`, that names the file, the
// claimed size and the rule it breaks with its figures, and returns false.
[[nodiscard]] bool decode_cost_fits(const char* function, const QString& name, const decode_cost& cost);

} // namespace zo
