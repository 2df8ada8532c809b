#pragma once

// What the program and its raw decoder process (zo-raw-decoder) exchange. The decoder is started
// with
//   zo-raw-decoder <load flags> <identification bytes> <pixel buffer cap bytes> [test fault]
// and finds these descriptors open:
//   3  the file's bytes, read only; the decoder reads them with pread from offset 0
//   4  an empty memory file that receives the reply
//   5  a stream socket: the decoder sends one identified_record once LibRaw has identified the
//      file and waits for go_byte before it unpacks anything; the program kills it instead when
//      the size is refused
//   2  a pipe: LibRaw's and FreeImage's messages, which the program passes on to its own
//      standard error
// The two byte counts limit the address space the decoder may take beyond what it holds at its
// start (its threads started): for identification, and, on top of that and of an allowance per
// thread, at most for the pixels' buffers of a decode (it sets its own limit from the identified
// size below that). Everything the decoder sends is outside input to the program: it checks
// each field against what it asked for and what is really there.

#include <cstdint>

namespace zo::raw_decoder_protocol {

constexpr int input_fd = 3;
constexpr int reply_fd = 4;
constexpr int control_fd = 5;

constexpr std::uint32_t identified_magic = 0x4449525A; // "ZRID"
struct identified_record {
    std::uint32_t magic = identified_magic;
    std::uint32_t width = 0;      // the developed image
    std::uint32_t height = 0;
    std::uint32_t raw_width = 0;  // the sensor data
    std::uint32_t raw_height = 0;
    std::uint32_t reserved = 0;
};
constexpr char go_byte = 'g';

// The reply, written from offset 0 of the memory file: this header, icc_bytes of the colour
// profile, then `height` rows of line_bytes each, FreeImage's row 0 (the bottom row) first.
constexpr std::uint32_t reply_magic = 0x5052525A; // "ZRRP"
struct reply_header {
    std::uint32_t magic = reply_magic;
    std::uint32_t image_type = 0;     // FREE_IMAGE_TYPE
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits_per_pixel = 0;
    std::uint32_t reserved = 0;
    std::uint64_t line_bytes = 0;     // FreeImage_GetLine of the bitmap
    std::uint64_t icc_bytes = 0;
};

// The decoder's exit status.
enum exit_code : int {
    decoded = 0,     // the reply is complete
    usage = 2,       // wrong arguments or descriptors
    not_raw = 3,     // LibRaw could not identify the file
    failed = 4,      // identified, but decoding failed (the message went to standard error)
};

// Faults the decoder plays right after the go byte instead of decoding, for the tests of the
// program's containment: "abort", "segv", "loop", "allocate" (without end), "bad-reply",
// "no-rows" (a 6000 x 6000 reply header without its rows); and
// "vanish": it stops reading the socket, sends the identified record and ends.
} // namespace zo::raw_decoder_protocol
