// Which TIFF-signed files are camera raw by their tags: a DNG or a colour filter array in any
// directory or sub-directory, in either byte order; plain TIFFs never; and directory chains that
// loop, point outside the file or claim more than they hold end the walk early.

#include "zo/io/raw_signatures.h"

#include "support/raw_dng_fixture.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct entry {
    std::uint16_t tag;
    std::uint16_t type; // 3 SHORT, 4 LONG, 13 IFD
    std::uint32_t count;
    std::uint32_t value; // inline (a SHORT in the field's first two bytes) or an offset
};

// A classic TIFF whose directories are placed where the test says; bytes between are zero.
class tiff_bytes {
public:
    explicit tiff_bytes(bool little, std::uint32_t first = 8) : little_(little)
    {
        bytes_ = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
        put32(4, first);
    }
    tiff_bytes& directory(std::uint32_t at, const std::vector<entry>& entries, std::uint32_t next = 0,
                          int declared = -1)
    {
        put16(at, static_cast<std::uint16_t>(declared < 0 ? entries.size() : std::size_t(declared)));
        std::uint32_t p = at + 2;
        for (const entry& e : entries) {
            put16(p, e.tag);
            put16(p + 2, e.type);
            put32(p + 4, e.count);
            if (e.type == 3 && e.count == 1)
                put16(p + 8, static_cast<std::uint16_t>(e.value));
            else
                put32(p + 8, e.value);
            p += 12;
        }
        put32(p, next);
        return *this;
    }
    tiff_bytes& longs(std::uint32_t at, const std::vector<std::uint32_t>& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            put32(at + static_cast<std::uint32_t>(4 * i), values[i]);
        return *this;
    }
    tiff_bytes& size(int bytes)
    {
        bytes_.resize(bytes);
        return *this;
    }
    QByteArray bytes() const { return bytes_; }

private:
    void room(std::uint32_t end)
    {
        if (static_cast<std::uint32_t>(bytes_.size()) < end)
            bytes_.append(QByteArray(static_cast<int>(end) - bytes_.size(), '\0'));
    }
    void put16(std::uint32_t at, std::uint16_t v)
    {
        room(at + 2);
        bytes_[at] = char(little_ ? v & 0xFF : v >> 8);
        bytes_[at + 1] = char(little_ ? v >> 8 : v & 0xFF);
    }
    void put32(std::uint32_t at, std::uint32_t v)
    {
        room(at + 4);
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = char(v >> (little_ ? 8 * i : 8 * (3 - i)));
    }
    bool little_;
    QByteArray bytes_;
};

struct walk {
    bool raw = false;
    std::uint64_t bytes_read = 0;
    std::uint64_t reads = 0;
};

walk walk_of(const QByteArray& file)
{
    walk result;
    const auto read = [&](std::uint64_t offset, void* buffer, std::size_t size) {
        result.bytes_read += size;
        ++result.reads;
        if (offset > std::uint64_t(file.size()) || size > std::uint64_t(file.size()) - offset)
            return false;
        std::memcpy(buffer, file.constData() + offset, size);
        return true;
    };
    result.raw = zo::tiff_is_camera_raw(read, static_cast<std::uint64_t>(file.size()));
    return result;
}

const entry width {256, 4, 1, 16};
const entry rgb {262, 3, 1, 2};
const entry cfa {262, 3, 1, 32803};
const entry cfa_long {262, 4, 1, 32803};
const entry dng_version {0xC612, 1, 4, 0x00000401};

TEST(raw_content, dngs_and_colour_filter_arrays_anywhere_are_camera_raw_plain_tiffs_are_not)
{
    zo_test::raw_dng_options with_preview;
    with_preview.bitmap_preview = QSize(8, 6);
    struct row {
        const char* name;
        QByteArray file;
        bool raw;
    };
    const row rows[] = {
        {"the test DNG", zo_test::raw_dng_bytes(), true},
        {"a DNG whose sensor data lie in a sub-directory", zo_test::raw_dng_bytes(with_preview), true},
        {"a big-endian DNG version tag", tiff_bytes(false).directory(8, {width, rgb, dng_version}).bytes(), true},
        {"a colour filter array in a sub-directory, no DNG tag",
         tiff_bytes(true).directory(8, {width, rgb, {330, 4, 1, 100}}).directory(100, {width, cfa}).bytes(), true},
        {"big-endian, the second of two sub-directories, listed as IFD type",
         tiff_bytes(false).directory(8, {width, rgb, {330, 13, 2, 200}}).longs(200, {100, 300})
             .directory(100, {width, rgb}).directory(300, {width, cfa}).bytes(), true},
        {"a colour filter array as a LONG in the third page",
         tiff_bytes(true).directory(8, {width, rgb}, 100).directory(100, {width, rgb}, 200).directory(200, {cfa_long}).bytes(), true},
        {"a plain RGB TIFF", tiff_bytes(true).directory(8, {width, rgb}).bytes(), false},
        {"three plain pages, big-endian",
         tiff_bytes(false).directory(8, {width, rgb}, 100).directory(100, {width, rgb}, 200).directory(200, {width, rgb}).bytes(), false},
        {"a plain TIFF with an EXIF directory (not followed; it holds no image)",
         tiff_bytes(true).directory(8, {width, rgb, {0x8769, 4, 1, 100}}).directory(100, {{0xA302, 7, 8, 0}}).bytes(), false},
        {"LinearRaw without a DNG tag", tiff_bytes(true).directory(8, {width, {262, 3, 1, 34892}}).bytes(), false},
        {"a JPEG-compressed, CIELab or other photometric", tiff_bytes(true).directory(8, {width, {262, 3, 1, 6}}).bytes(), false},
        {"BigTIFF", QByteArray("II+\0\x08\0\0\0", 8) + QByteArray(64, '\0'), false},
        {"a cut TIFF header", QByteArray("II*\0", 4), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(walk_of(r.file).raw, r.raw);
    }
}

TEST(raw_content, hostile_directory_chains_end_the_walk_after_little_reading)
{
    // Each hostile file also carries a colour filter array where a walk without bounds or loop
    // checks would only reach it after the damage, or not at all.
    tiff_bytes long_chain(true);
    for (std::uint32_t i = 0; i < 2000; ++i)
        long_chain.directory(8 + 6 * i, {}, 8 + 6 * (i + 1));
    long_chain.directory(8 + 6 * 2000, {cfa});
    // Eight full directories of 65535 entries (6 MiB), the colour filter array last.
    tiff_bytes huge_directories(true);
    const std::vector<entry> filler(65535, entry {1, 3, 1, 0});
    std::vector<entry> last = filler;
    last.back() = cfa;
    const std::uint32_t directory_bytes = 2 + 65535 * 12 + 4;
    for (std::uint32_t i = 0; i < 8; ++i)
        huge_directories.directory(8 + i * directory_bytes, i < 7 ? filler : last, i < 7 ? 8 + (i + 1) * directory_bytes : 0);
    struct row {
        const char* name;
        QByteArray file;
        bool raw;
    };
    const row rows[] = {
        {"a directory that is its own next", tiff_bytes(true).directory(8, {width, rgb}, 8).bytes(), false},
        {"two directories that name each other",
         tiff_bytes(true).directory(8, {width, rgb}, 100).directory(100, {width, rgb}, 8).bytes(), false},
        {"a sub-directory that is its parent",
         tiff_bytes(true).directory(8, {width, rgb, {330, 4, 1, 8}}).bytes(), false},
        {"sub-directories past the file's end, 2^32 - 1 of them",
         tiff_bytes(true).directory(8, {width, rgb, {330, 4, 0xFFFFFFFF, 0xFFFFFFF0}}).bytes(), false},
        {"the first directory past the end", tiff_bytes(true, 0xFFFFFFFF).size(64).bytes(), false},
        {"the first directory inside the header", tiff_bytes(true, 2).size(64).bytes(), false},
        {"2000 chained empty directories, the colour filter array at the end", long_chain.bytes(), false},
        {"eight directories of 65535 entries each", huge_directories.bytes(), false},
        // The valid neighbours: a loop after the answer, and a directory cut short by the file's
        // end that still holds the tag.
        {"a colour filter array, then a loop", tiff_bytes(true).directory(8, {width, cfa}, 8).bytes(), true},
        {"a directory that claims more entries than the file holds",
         tiff_bytes(true).directory(8, {width, cfa}, 0, 4000).bytes(), true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const walk result = walk_of(r.file);
        EXPECT_EQ(result.raw, r.raw);
        EXPECT_LT(result.bytes_read, std::uint64_t(4) << 20);
    }
}

// 64 chained directories of 4096 SubIFDs entries, each a list of 16 offsets into the entries:
// 3 MiB, and 262144 lists of offsets. The walk reads a few windows of it and takes few offsets,
// and, as any walk within its directory bound, finds no camera raw in it.
TEST(raw_content, directories_full_of_sub_directory_lists_cost_a_few_reads)
{
    constexpr std::uint32_t directories = 64, entries = 4096;
    constexpr std::uint32_t directory_bytes = 2 + entries * 12 + 4;
    tiff_bytes file(true);
    for (std::uint32_t d = 0; d < directories; ++d) {
        const std::uint32_t at = 8 + d * directory_bytes;
        std::vector<entry> lists;
        for (std::uint32_t i = 0; i < entries; ++i)
            lists.push_back({330, 4, 16, at + 2 + 12 * ((i * 97) % entries)});
        file.directory(at, lists, d + 1 < directories ? at + directory_bytes : 0);
    }
    const walk result = walk_of(file.bytes());
    EXPECT_FALSE(result.raw);
    EXPECT_LE(result.reads, 64u);
    EXPECT_LE(result.bytes_read, std::uint64_t(256) << 10);
    // The same walk still finds a colour filter array in the first directory's first list.
    tiff_bytes found(true);
    found.directory(8, {width, rgb, {330, 4, 16, 200}}).longs(200, std::vector<std::uint32_t>(16, 400));
    found.directory(400, {width, cfa});
    EXPECT_TRUE(walk_of(found.bytes()).raw);
}

} // namespace
