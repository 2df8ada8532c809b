// The windowed reader under the header walks: which reads reach the source, with what offset and
// size, and where a budget stops them. The walks' own tests check the answers; these check the
// reads that make a walk of thousands of fields cheap and a hostile one bounded.

#include "zo/core/windowed_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using source_read = std::pair<std::uint64_t, std::size_t>; // offset, size

// `size` bytes of a pattern that differs at every offset within a window, and a log of the reads
// that reach them.
struct source {
    explicit source(std::size_t size) : bytes(size)
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(i % 251);
    }
    zo::windowed_reader reader(std::size_t window_bytes, std::uint64_t budget_bytes = zo::windowed_reader::unbounded)
    {
        return zo::windowed_reader(
            [this](std::uint64_t offset, void* buffer, std::size_t size) {
                reads.emplace_back(offset, size);
                if (offset > bytes.size() || size > bytes.size() - offset)
                    return false;
                std::memcpy(buffer, bytes.data() + offset, size);
                return true;
            },
            bytes.size(), window_bytes, budget_bytes);
    }
    std::vector<unsigned char> bytes;
    std::vector<source_read> reads;
};

struct step {
    const char* name;
    std::uint64_t offset;
    std::size_t size;
    std::size_t byte_window; // 0: read(); else byte() (size 1) with a window of this length
    bool ok;
    std::vector<source_read> reaches; // the source reads it makes
};

void run(source& file, zo::windowed_reader& reader, const std::vector<step>& steps)
{
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        file.reads.clear();
        std::vector<unsigned char> out(s.size + 1, 0xEE);
        const bool ok = s.byte_window ? reader.byte(s.offset, out[0], s.byte_window) : reader.read(s.offset, out.data(), s.size);
        EXPECT_EQ(ok, s.ok);
        EXPECT_EQ(file.reads, s.reaches);
        if (ok && s.size > 0) {
            EXPECT_EQ(std::memcmp(out.data(), file.bytes.data() + s.offset, s.size), 0);
        }
        EXPECT_EQ(out[s.size], 0xEE); // nothing written past the read
    }
}

TEST(windowed_reader, small_reads_come_through_the_window_larger_ones_straight_from_the_source)
{
    source file(20000);
    zo::windowed_reader reader = file.reader(4096);
    EXPECT_EQ(reader.size(), 20000u);
    run(file, reader,
        {
            {"a field fills a window from its offset", 100, 4, 0, true, {{100, 4096}}},
            {"a field up to the window's last byte", 4000, 196, 0, true, {}},
            {"a field across the window's end", 4195, 2, 0, true, {{4195, 4096}}},
            {"larger than the window, the window kept", 5000, 5000, 0, true, {{5000, 5000}}},
            {"from the kept window", 4300, 8, 0, true, {}},
            {"the window cut at the end", 19990, 10, 0, true, {{19990, 10}}},
            {"past the end", 19995, 6, 0, false, {}},
            {"an offset past the end", 20001, 0, 0, false, {}},
            {"nothing at the end", 20000, 0, 0, true, {}},
            {"a byte past the end", 20000, 1, 65536, false, {}},
            {"a byte fills a larger window of its own", 0, 1, 65536, true, {{0, 20000}}},
            {"a byte from that window", 19999, 1, 65536, true, {}},
            {"that window serves a field of any size up to the reader's window", 15000, 4096, 0, true, {}},
            {"one byte more goes straight to the source", 15000, 4097, 0, true, {{15000, 4097}}},
        });
    EXPECT_FALSE(reader.spent());
}

// Every source read counts, one through the window as a whole window; the read that would pass
// the budget is not made, and no later one is, but what the window holds is still read.
TEST(windowed_reader, a_spent_budget_stops_every_later_read_of_the_source)
{
    source file(1 << 20);
    zo::windowed_reader reader = file.reader(4096, 5 * 4096);
    run(file, reader,
        {
            {"a field: a window of 4096", 0, 4, 0, true, {{0, 4096}}},
            {"a window cut at the end still costs 4096", (1 << 20) - 8, 8, 0, true, {{(1 << 20) - 8, 8}}},
            {"a large read costs its size: 13192 used", 8192, 5000, 0, true, {{8192, 5000}}},
        });
    EXPECT_FALSE(reader.spent());
    run(file, reader,
        {
            {"8000 bytes would pass the budget", 20000, 8000, 0, false, {}},
            {"what the window holds is still read", (1 << 20) - 4, 4, 0, true, {}},
            {"a window, which would fit the 7288 left, is not read either", 0, 4, 0, false, {}},
        });
    EXPECT_TRUE(reader.spent());
}

} // namespace
