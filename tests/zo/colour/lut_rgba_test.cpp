#include "zo/colour/lut_rgba.h"

#include "lut_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

using lut_test::make_table;

bool same_bits(const zo::pixel_argb_float& a, const zo::pixel_argb_float& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Entries with full 24-bit mantissas, so any arithmetic on an exact read would show.
zo::lut_rgba noisy_table(int n)
{
    std::mt19937 gen(1234u + static_cast<unsigned>(n));
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    return make_table(n, [&](int, int, int) { return zo::pixel_argb_float{d(gen), d(gen), d(gen), 255.0f * d(gen)}; });
}

const zo::pixel_argb_float& entry(const zo::lut_rgba& t, int r, int g, int b)
{
    const int n = t.edge_length;
    return t.values[(static_cast<std::size_t>(r) * n + g) * n + b];
}

TEST(lut_rgba, pixel_argb_float_holds_b_g_r_a_in_memory)
{
    const zo::pixel_argb_float p{1.0f, 2.0f, 3.0f, 4.0f};
    float raw[4];
    std::memcpy(raw, &p, sizeof raw);
    EXPECT_EQ(sizeof p, 16u);
    EXPECT_EQ(raw[0], p.b);
    EXPECT_EQ(raw[2], p.r);
    EXPECT_EQ(raw[3], p.a);
}

TEST(lut_rgba, the_native_edge_is_read_bit_for_bit)
{
    const zo::lut_rgba t17 = noisy_table(17);
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                ASSERT_TRUE(same_bits(t17.sample_at_17(r, g, b), entry(t17, r, g, b))) << r << " " << g << " " << b;

    // 256³ entries: only a few are set, the exact read touches nothing else.
    zo::lut_rgba t256;
    t256.edge_length = 256;
    t256.values.resize(256u * 256u * 256u);
    const int points[][3] = {{0, 0, 0}, {255, 255, 255}, {1, 2, 3}, {200, 17, 254}, {128, 128, 0}};
    for (const auto& p : points)
        t256.values[(p[0] * 256u + p[1]) * 256u + p[2]] = {0.123456789f * p[0], 0.3f + p[1] / 1e6f, 1.0f / 3.0f, 77.7f};
    for (const auto& p : points)
        EXPECT_TRUE(same_bits(t256.sample_at_8bit(p[0], p[1], p[2]), entry(t256, p[0], p[1], p[2])));
}

TEST(lut_rgba, the_corners_of_the_range_read_the_corner_entries)
{
    for (int n : {2, 5, 32}) {
        SCOPED_TRACE(n);
        const zo::lut_rgba t = noisy_table(n);
        EXPECT_TRUE(same_bits(t.sample_at_17(0, 0, 0), t.values.front()));
        EXPECT_TRUE(same_bits(t.sample_at_8bit(0, 0, 0), t.values.front()));
    }
    // At the top of an edge-32 table the cell is 30 with fraction 1: exactly the last entry.
    const zo::lut_rgba t = noisy_table(32);
    EXPECT_TRUE(same_bits(t.sample_at_17(16, 16, 16), entry(t, 31, 31, 31)));
    EXPECT_TRUE(same_bits(t.sample_at_8bit(255, 255, 255), entry(t, 31, 31, 31)));
    EXPECT_TRUE(same_bits(t.sample_at_17(16, 0, 16), entry(t, 31, 0, 31)));
}

// One linear step as the table defines it: (double)lo × (1 − (double)t) + (double)(hi × t), the
// product hi × t in single precision, the sum rounded to single precision.
float step_ref(float lo, float hi, float t)
{
    return static_cast<float>(static_cast<double>(lo) * (1.0 - static_cast<double>(t)) + static_cast<double>(hi * t));
}

// The eight corners c[dr][dg][db] blended along red, then green, then blue.
float blend_ref(const float c[2][2][2], float tr, float tg, float tb, float (*step)(float, float, float))
{
    const float c00 = step(c[0][0][0], c[1][0][0], tr), c01 = step(c[0][0][1], c[1][0][1], tr);
    const float c10 = step(c[0][1][0], c[1][1][0], tr), c11 = step(c[0][1][1], c[1][1][1], tr);
    return step(step(c00, c10, tg), step(c01, c11, tg), tb);
}

TEST(lut_rgba, interpolation_keeps_its_order_and_precision)
{
    // Red values (found by search) for which the blend order and the single-precision product
    // both change the last bit; the checks at the end make sure they do.
    const float corners[2][2][2] = {{{0x1.c64abcp-1f, 0x1.93d0bcp-3f}, {0x1.598ef4p-1f, 0x1.c08ceap-1f}},
                                    {{0x1.99d864p-1f, 0x1.129c54p-2f}, {0x1.e0d334p-1f, 0x1.e53fep-3f}}};
    const float t8 = 8.0f / (255.0f / 31.0f);   // the fraction of the 8-bit input 8 on edge 32
    struct row {
        const char* name;
        zo::pixel_argb_float (zo::lut_rgba::*sample)(int, int, int) const;
        int input;
        int cell;           // on edge 32
        float t;
    };
    for (const row& c : {row{"sample_at_17 (8, 8, 8): the mean of indices 15 and 16", &zo::lut_rgba::sample_at_17, 8, 15, 0.5f},
                         row{"sample_at_17 index 1", &zo::lut_rgba::sample_at_17, 1, 1, 0.9375f},
                         row{"sample_at_8bit 8", &zo::lut_rgba::sample_at_8bit, 8, 0, t8}}) {
        SCOPED_TRACE(c.name);
        zo::lut_rgba t = noisy_table(32);
        for (int dr = 0; dr < 2; ++dr)
            for (int dg = 0; dg < 2; ++dg)
                for (int db = 0; db < 2; ++db)
                    t.values[((c.cell + dr) * 32u + c.cell + dg) * 32u + c.cell + db].r = corners[dr][dg][db];
        EXPECT_EQ((t.*c.sample)(c.input, c.input, c.input).r, blend_ref(corners, c.t, c.t, c.t, step_ref));
    }

    // The reference is sensitive to what it pins: another precision or blend order differs.
    const auto all_float = [](float lo, float hi, float t) { return lo * (1.0f - t) + hi * t; };
    const auto all_double = [](float lo, float hi, float t) {
        return static_cast<float>(lo * (1.0 - t) + static_cast<double>(hi) * t);
    };
    const float want = blend_ref(corners, t8, t8, t8, step_ref);
    EXPECT_NE(want, blend_ref(corners, t8, t8, t8, all_float));
    EXPECT_NE(want, blend_ref(corners, t8, t8, t8, all_double));
    float blue_first[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                blue_first[i][j][k] = corners[k][j][i];
    EXPECT_NE(blend_ref(corners, 0.5f, 0.5f, 0.5f, step_ref), blend_ref(blue_first, 0.5f, 0.5f, 0.5f, step_ref));
}

TEST(lut_rgba, samples_of_a_linear_table_follow_the_input)
{
    // On a table that is linear in each input, every sample equals its input position, whatever
    // the edge: this catches a wrong cell, fraction or axis.
    for (int n : {2, 3, 17, 32, 33}) {
        SCOPED_TRACE(n);
        const float last = static_cast<float>(n - 1);
        const zo::lut_rgba t = make_table(n, [last](int r, int g, int b) {
            return zo::pixel_argb_float{b / last, g / last, r / last, 255.0f};
        });
        for (int i = 0; i <= 255; ++i) {
            const zo::pixel_argb_float s = t.sample_at_8bit(i, 255 - i, i / 2);
            ASSERT_NEAR(s.r, i / 255.0f, 2e-6f) << i;
            ASSERT_NEAR(s.g, (255 - i) / 255.0f, 2e-6f) << i;
            ASSERT_NEAR(s.b, (i / 2) / 255.0f, 2e-6f) << i;
            ASSERT_EQ(s.a, 255.0f);
        }
        for (int i = 0; i <= 16; ++i) {
            const zo::pixel_argb_float s = t.sample_at_17(i, 16 - i, 0);
            ASSERT_NEAR(s.r, i / 16.0f, 2e-6f) << i;
            ASSERT_NEAR(s.g, (16 - i) / 16.0f, 2e-6f) << i;
            ASSERT_EQ(s.b, 0.0f);
        }
    }
}

TEST(lut_rgba, a_table_without_its_entries_or_an_input_off_the_grid_is_refused)
{
    zo::lut_rgba empty;
    zo::lut_rgba edge_1 = make_table(1, [](int, int, int) { return zo::pixel_argb_float{}; });
    zo::lut_rgba short_values = noisy_table(4);
    short_values.values.pop_back();
    // 2^22 cubed wraps to 0 in 64 bits: the edge must be refused, not taken as matching no entries.
    zo::lut_rgba huge_edge;
    huge_edge.edge_length = 1 << 22;
    for (const zo::lut_rgba* t : {&empty, &edge_1, &short_values, &huge_edge}) {
        EXPECT_THROW((void)t->sample_at_17(0, 0, 0), std::string);
        EXPECT_THROW((void)t->sample_at_8bit(0, 0, 0), std::string);
    }
    const zo::lut_rgba t17 = noisy_table(17);
    EXPECT_THROW((void)t17.sample_at_17(17, 0, 0), std::string);
    EXPECT_THROW((void)t17.sample_at_8bit(0, -1, 0), std::string);
    EXPECT_THROW((void)t17.sample_at_8bit(0, 0, 256), std::string);
}

TEST(lut_rgba, moving_a_table_moves_its_full_copy)
{
    zo::lut_rgba a = noisy_table(2);
    a.title = "Neutral";
    a.values_full.raw = std::malloc(64 + 32);
    a.values_full.data = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(a.values_full.raw) & ~std::uintptr_t{15}) + 16);
    a.values_full.entries = 16;
    const void* raw = a.values_full.raw;
    zo::lut_rgba b = std::move(a);
    EXPECT_EQ(b.values_full.raw, raw);
    EXPECT_EQ(b.values_full.entries, 16u);
    EXPECT_EQ(a.values_full.raw, nullptr);
    EXPECT_EQ(a.values_full.data, nullptr);
    EXPECT_EQ(a.values_full.entries, 0u);
    EXPECT_EQ(b.title, "Neutral");
    EXPECT_EQ(b.values.size(), 8u);
}

} // namespace
