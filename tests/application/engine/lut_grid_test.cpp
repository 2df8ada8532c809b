/*
 * Checks the colour grid that a lookup table is developed from, and the conversion of a grid back
 * into table entries. The pixel index is 1024 × red + 32 × green + blue, each a level number from
 * 0 to 31, and the table keeps that order.
 */
#include "engine/lut_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(lut_grid, levels)
{
    // The levels spread 0 to 255 evenly and round to the nearest integer: level 3 is 3 × 255 / 31
    // = 24.68, so 25.
    const int want[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
                          132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(engine::lut_grid_level(k), want[k]) << k;
}

TEST(lut_grid, grid_pixels_and_table_entries)
{
    std::vector<zo::pixel_argb> grid(engine::lut_grid_pixels);
    engine::fill_lut_grid(grid.data());
    EXPECT_EQ(grid[0], zo::pixel_argb(0xff000000u));
    EXPECT_EQ(grid[31], zo::pixel_argb(0xff0000ffu));      // blue fastest
    EXPECT_EQ(grid[32], zo::pixel_argb(0xff000800u));      // then green
    EXPECT_EQ(grid[1024], zo::pixel_argb(0xff080000u));    // red per row
    EXPECT_EQ(grid[32767], zo::pixel_argb(0xffffffffu));

    grid[5] = zo::pixel_argb(0x80ff4020u);   // as if developed: R 255, G 64, B 32, alpha 128
    const zo::lut_rgba lut = engine::lut_from_grid(grid.data());
    EXPECT_EQ(lut.edge_length, 32);
    ASSERT_EQ(lut.values.size(), 32768u);
    EXPECT_TRUE(lut.title.empty());
    EXPECT_EQ(lut.values_full.data, nullptr);
    // Colour bytes are scaled to 0..1 here, while alpha keeps its byte value.
    EXPECT_EQ(lut.values[5].b, 32 * 0.003921569f);
    EXPECT_EQ(lut.values[5].g, 64 * 0.003921569f);
    EXPECT_EQ(lut.values[5].r, 255 * 0.003921569f);
    EXPECT_EQ(lut.values[5].a, 128.0f);
    EXPECT_EQ(lut.values[32767].a, 255.0f);
}

} // namespace
