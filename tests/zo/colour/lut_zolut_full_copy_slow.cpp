// 256-point tables: with its full 8-bit copy a table goes through a 4096 × 4096 PNG, about a
// quarter of a gigabyte of text and pixels; without it, all 256³ entries go through "values" as
// text, several gigabytes of JSON values on the way. So these run apart from the quick tests
// (label "slow").

#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_zolut.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

TEST(lut_zolut_slow, edge_256_round_trips_byte_for_byte)
{
    constexpr std::uint64_t entries = 256u * 256u * 256u;
    zo::lut_rgba table;
    table.edge_length = 256;
    table.title = "full";
    table.values_full.raw = std::malloc(entries * 4 + 32);
    ASSERT_NE(table.values_full.raw, nullptr);
    table.values_full.data =
        reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(table.values_full.raw) & ~std::uintptr_t{15}) + 16);
    table.values_full.entries = entries;
    // A smooth grid with noise in the low bits and an alpha that varies, so every byte counts.
    std::mt19937 random(11);
    for (std::uint64_t i = 0; i < entries; ++i) {
        unsigned char* p = table.values_full.data + 4 * i;
        p[0] = static_cast<unsigned char>(i & 0xFF);
        p[1] = static_cast<unsigned char>((i >> 8) ^ (random() & 3));
        p[2] = static_cast<unsigned char>(i >> 16);
        p[3] = static_cast<unsigned char>(255 - (random() & 7));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("full.zolut");
    ASSERT_TRUE(zo::save_as_zolut(table, path, "n", "p", "a"));

    zo::lut_rgba back = [] {
        zo::lut_rgba t;
        t.edge_length = 2;
        t.values.resize(8);
        return t;
    }();
    zo::load_zolut(back, path);
    ASSERT_EQ(back.edge_length, 256);
    EXPECT_EQ(back.title, "full");
    EXPECT_TRUE(back.values.empty());
    ASSERT_EQ(back.values_full.entries, entries);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(back.values_full.data) % 16, 0u);
    EXPECT_EQ(std::memcmp(back.values_full.data, table.values_full.data, entries * 4), 0);
}

TEST(lut_zolut_slow, edge_256_without_its_full_copy_round_trips_through_values)
{
    constexpr std::size_t entries = 256u * 256u * 256u;
    zo::lut_rgba table;
    table.edge_length = 256;
    table.title = "entries";
    table.values.resize(entries);
    // Multiples of 1/64 have six decimals or fewer, so "%f" carries them exactly; every channel
    // differs from the others and from entry to entry.
    for (std::size_t i = 0; i < entries; ++i) {
        table.values[i] = {float(i % 16384) / 64.0f, float((i >> 3) % 16384) / 64.0f, float((i >> 9) % 16384) / 64.0f,
                           255.0f - float(i % 7) / 64.0f};
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("entries.zolut");
    ASSERT_TRUE(zo::save_as_zolut(table, path, "n", "p", "a"));

    zo::lut_rgba back;
    back.edge_length = 2;
    back.values.resize(8);
    zo::load_zolut(back, path);
    ASSERT_EQ(back.edge_length, 256);
    EXPECT_EQ(back.title, "entries");
    EXPECT_EQ(back.values_full.entries, 0u);
    ASSERT_EQ(back.values.size(), entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const zo::pixel_argb_float& a = back.values[i];
        const zo::pixel_argb_float& b = table.values[i];
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << "entry " << i;
    }
}

} // namespace
