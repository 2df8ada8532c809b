/*
 * Recognises camera raw files in two independent ways. One compares the head of a file with a
 * table of fixed byte prefixes. The other walks the directories of a TIFF through a bounded window
 * reader, decoding numbers in the byte order its header names, until an entry marks the file as
 * raw. The walk keeps a stack of directory offsets still to visit and a set of those already seen,
 * so damaged or circular links end in a plain false.
 */
#include "zo/io/raw_signatures.h"

#include "zo/core/windowed_reader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace zo {

namespace {

// Only the first `length` bytes take part in a comparison. The rest of `bytes` is zero-filled and
// says nothing about the file.
struct raw_signature {
    const char* name;
    unsigned char bytes[24];
    std::size_t length;
};

// Lengths are written out because several signatures end in zero bytes that must match too. A new
// row may not be longer than raw_signature_head_bytes, the only size has_raw_signature checks
// before comparing.
const raw_signature signatures[] = {
    {"Canon CR2", {0x49, 0x49, 0x2A, 0x00, 0x10, 0x00, 0x00, 0x00, 0x43, 0x52, 0x02, 0x00}, 12},
    {"Canon CRW", {0x49, 0x49, 0x1A, 0x00, 0x00, 0x00, 0x48, 0x45, 0x41, 0x50, 0x43, 0x43, 0x44, 0x52, 0x02, 0x00}, 16},
    {"Minolta MRW", {0x00, 0x4D, 0x52, 0x4D, 0x00}, 5},
    {"Olympus ORF IIRS", {0x49, 0x49, 0x52, 0x53, 0x08, 0x00, 0x00, 0x00}, 8},
    {"Olympus ORF IIRO", {0x49, 0x49, 0x52, 0x4F, 0x08, 0x00, 0x00, 0x00}, 8},
    {"Olympus ORF MMOR", {0x4D, 0x4D, 0x4F, 0x52, 0x00, 0x00, 0x00, 0x08}, 8},
    {"Fujifilm RAF", {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '}, 16},
    {"Panasonic RW2, Leica RWL", {0x49, 0x49, 0x55, 0x00, 0x18, 0x00, 0x00, 0x00, 0x88, 0xE7, 0x74, 0xD8,
                                  0xF8, 0x25, 0x1D, 0x4D, 0x94, 0x7A, 0x6E, 0x77, 0x82, 0x2B, 0x5D, 0x6A}, 24},
    {"Panasonic, Leica RAW", {0x49, 0x49, 0x55, 0x00, 0x08, 0x00, 0x00, 0x00, 0x22, 0x00, 0x01, 0x00, 0x07, 0x00,
                              0x04, 0x00, 0x00, 0x00}, 18},
    {"Sigma X3F", {'F', 'O', 'V', 'b'}, 4},
};

} // namespace

bool has_raw_signature(const unsigned char* head, std::size_t size)
{
    // This one check covers every row, the longest being 24 bytes. It also means that a head under
    // 32 bytes is refused even if it starts with a signature as short as four bytes.
    if (!head || size < raw_signature_head_bytes)
        return false;
    for (const raw_signature& signature : signatures) {
        if (std::memcmp(head, signature.bytes, signature.length) == 0)
            return true;
    }
    return false;
}

namespace {

// Bounds of the walk: real raw files have a handful of directories of some hundred entries, and
// the tags sought come in the first of them.
constexpr int longest_walk = 64;             // directories visited
constexpr std::uint32_t most_entries = 4096; // entries read of one directory
constexpr std::uint32_t most_sub_directories = 16; // offsets taken from one SubIFDs list
constexpr std::size_t most_offsets = 256;    // directory offsets taken in all
constexpr std::size_t window_bytes = 4096;   // one read of the file for small fields
constexpr std::uint64_t most_bytes = 256 * 1024; // read in all, each read counting at least a window

constexpr std::uint16_t tag_photometric = 0x0106;
constexpr std::uint16_t tag_sub_ifds = 0x014A;
constexpr std::uint16_t tag_dng_version = 0xC612;
constexpr std::uint32_t photometric_cfa = 32803;
constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_long = 4;
constexpr std::uint16_t type_ifd = 13;

struct tiff_order {
    bool little = true;
    // The bytes 2A 00 give 42 in little-endian order and 10752 in big-endian order. Reading byte
    // by byte also spares the caller any alignment of `p`.
    std::uint16_t u16(const unsigned char* p) const
    {
        return little ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
    }
    // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a high byte of
    // 0x80 or more would be shifted into the sign bit.
    std::uint32_t u32(const unsigned char* p) const
    {
        return little ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                      : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    }
};

} // namespace

bool tiff_is_camera_raw(const raw_byte_reader& read, std::uint64_t file_size)
{
    // Small fields come through a window, so a directory's scattered lists cost one read where
    // they lie together; every read of the file counts against the budget.
    windowed_reader file(read, file_size, window_bytes, most_bytes);
    unsigned char header[8];
    if (file_size < sizeof header || !file.read(0, header, sizeof header))
        return false;
    tiff_order order;
    // The comparison takes in the zero byte, so the number 42 must be stored in the same order
    // that the letters announce. BigTIFF, which has 43 there, is turned away.
    if (std::memcmp(header, "II*\0", 4) == 0)
        order.little = true;
    else if (std::memcmp(header, "MM\0*", 4) == 0)
        order.little = false;
    else
        return false;

    // Used as a stack: the offset taken last is visited first. Bytes 4 to 7 of the header locate
    // the first directory.
    std::vector<std::uint32_t> pending {order.u32(header + 4)};
    std::size_t offsets_taken = 1;
    // Counts every offset ever queued, repeats and useless ones included, and never gives a place
    // back. That bounds the memory of `pending` as well as the work.
    const auto take = [&](std::uint32_t offset) {
        if (offsets_taken == most_offsets)
            return false;
        ++offsets_taken;
        pending.push_back(offset);
        return true;
    };
    std::set<std::uint32_t> visited;
    std::vector<unsigned char> entries;
    while (!pending.empty() && static_cast<int>(visited.size()) < longest_walk && !file.spent()) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        // Offsets below 8 would point into the header; among them is 0, which ends a chain of
        // directories. The sum is made in 64 bits so that an offset near 4 GiB cannot wrap. The
        // insertion comes last, so only offsets inside the file use up visits, and its failure for
        // a known offset breaks cycles.
        if (at < sizeof header || std::uint64_t(at) + 2 > file_size || !visited.insert(at).second)
            continue;
        unsigned char count_bytes[2];
        if (!file.read(at, count_bytes, 2))
            continue;
        // A directory cut short by the file's end keeps the entries that are there.
        const std::uint64_t room = (file_size - at - 2) / 12;
        // With a file of 1000 bytes, a directory at 900 and a stored count of 20, room is 98 / 12
        // = 8, so 8 entries are read and the 2 bytes left over are ignored.
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>({order.u16(count_bytes), room, most_entries}));
        entries.resize(std::size_t(count) * 12 + 4);
        // The link to the next directory follows the last stored entry. When the count was
        // reduced, the four bytes after the kept entries are not that link, so it is not read.
        const bool has_next = std::uint64_t(at) + 2 + std::uint64_t(count) * 12 + 4 <= file_size
            && count == order.u16(count_bytes);
        // Entries and link come in one read; without a link the four spare bytes of the buffer are
        // left out of the request.
        if (!file.read(std::uint64_t(at) + 2, entries.data(), entries.size() - (has_next ? 0 : 4)))
            continue;
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* entry = entries.data() + std::size_t(i) * 12;
            const std::uint16_t tag = order.u16(entry);
            const std::uint16_t type = order.u16(entry + 2);
            const std::uint32_t values = order.u32(entry + 4);
            if (tag == tag_dng_version)
                return true;
            if (tag == tag_photometric && values >= 1) {
                // A short sits in the first two bytes of the four-byte value field. In a
                // big-endian file 32803 is stored as 80 23 00 00, which read as a long would be
                // 0x80230000 and miss the match. Other types give 0, which never matches.
                const std::uint32_t value = type == type_short ? order.u16(entry + 8) : type == type_long ? order.u32(entry + 8) : 0;
                if (value == photometric_cfa)
                    return true;
            }
            // Lists are read only while their offsets can still be taken.
            if (tag == tag_sub_ifds && (type == type_long || type == type_ifd) && values >= 1 && offsets_taken < most_offsets) {
                const std::uint32_t taken = std::min(values, most_sub_directories);
                // A single offset fits in the entry itself; with two or more, the field holds the
                // position of a list elsewhere in the file.
                if (values == 1) {
                    take(order.u32(entry + 8));
                } else {
                    const std::uint32_t list = order.u32(entry + 8);
                    unsigned char offsets[most_sub_directories * 4];
                    // At most 16 offsets, 64 bytes, are read however many the entry claims. A list
                    // that is out of range or unreadable is skipped, and the remaining entries are
                    // still examined.
                    if (std::uint64_t(list) + taken * 4 <= file_size && file.read(list, offsets, taken * 4)) {
                        for (std::uint32_t k = 0; k < taken && take(order.u32(offsets + k * 4)); ++k) {
                        }
                    }
                }
            }
        }
        // Pushed after the sub-directories, so the next directory of the chain is visited before
        // them. A closing 0 is queued too and discarded when popped.
        if (has_next)
            take(order.u32(entries.data() + std::size_t(count) * 12));
    }
    // Also reached when a bound stopped the walk, so false means that no mark was found within the
    // bounds.
    return false;
}

} // namespace zo
