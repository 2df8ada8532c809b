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

// The image readers of every other file run in the same process, started with
//   zo-raw-decoder freeimage <format id> <load flags> <header budget bytes> [test fault]
//   zo-raw-decoder qt <Qt format name> [test fault]
// on the same descriptors. It reads the file's header first (FreeImage's header-only load where
// the format has one; Qt's size and pixel format) within header_bytes of address space (and the
// header budget the program grants from the claim it read itself), sends one
// image_identified_record and waits for a go_record: its budget is what the pixels' buffers of
// the decode may take, on top of what the process held and decode_allowance_bytes. Its stack is
// limited to stack_bytes. The reply is an image_reply_header, the colour profile, the palette and
// transparency table, and from its pixel_offset (a multiple of 4096) on `height` rows of line_bytes each: FreeImage's
// bottom row first, Qt's ARGB32 top row first.
constexpr std::uint64_t header_bytes = std::uint64_t(256) << 20;
constexpr std::uint64_t decode_allowance_bytes = std::uint64_t(256) << 20;
constexpr std::uint64_t stack_bytes = std::uint64_t(8) << 20;

constexpr std::uint32_t image_identified_magic = 0x4449495A; // "ZIID"
struct image_identified_record {
    std::uint32_t magic = image_identified_magic;
    std::uint32_t has_size = 0;  // 0: the reader reads no size without decoding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits_per_pixel = 0;
    std::uint32_t type = 0;      // FREE_IMAGE_TYPE, or QImage::Format
};

struct go_record {
    std::uint8_t go = go_byte;
    std::uint8_t unused[7] = {};
    std::uint64_t budget = 0;    // bytes
};

constexpr std::uint32_t image_reply_magic = 0x5049495A; // "ZIIP"
struct image_reply_header {
    std::uint32_t magic = image_reply_magic;
    std::uint32_t image_type = 0;     // FREE_IMAGE_TYPE; for Qt always QImage::Format_ARGB32
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits_per_pixel = 0;
    std::uint32_t read_errors = 0;    // the decoder reported pixels it could not read
    std::uint64_t line_bytes = 0;     // FreeImage_GetPitch, or QImage::bytesPerLine
    std::uint64_t icc_bytes = 0;
    std::uint32_t palette_colours = 0;   // RGBQUADs after the profile
    std::uint32_t transparency_count = 0; // bytes after the palette
    std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
    std::uint32_t dots_per_meter_x = 0, dots_per_meter_y = 0;
    std::uint32_t reserved = 0;
    std::uint64_t pixel_offset = 0;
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
// "vanish": it stops reading the socket, sends the identified record and ends. The image readers
// play "abort", "segv", "loop", "allocate", "recursion" (without end) and "bad-reply".
} // namespace zo::raw_decoder_protocol
