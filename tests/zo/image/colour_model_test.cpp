/*
 * Checks the conversions between RGB and HSL and between RGB and HSV against fixed examples and,
 * for HSL, against slow reference formulas. Small wrappers turn the output parameters of the
 * tested functions into comparable structs, which the sweeps hold against the references for all
 * 8-bit colours, for pseudo-random 16-bit ones and for a grid of HSL values with out-of-range
 * ends. Big sweeps count mismatches and print the first five, so a broken formula doesn't flood
 * the log.
 */
#include "zo/image/colour_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Hue in thousandths of a degree, 0 to 359999 when normalised; saturation and lightness in
// thousandths of a percent, 0 to 100000.
struct hsl {
    int h;
    int s;
    int l;
};
bool operator==(const hsl& a, const hsl& b) { return a.h == b.h && a.s == b.s && a.l == b.l; }

struct rgb {
    int r;
    int g;
    int b;
};
bool operator==(const rgb& a, const rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// GoogleTest finds these operators by argument-dependent lookup and uses them to print the values
// of a failed comparison.
std::ostream& operator<<(std::ostream& out, const hsl& c) { return out << '(' << c.h << ", " << c.s << ", " << c.l << ')'; }
std::ostream& operator<<(std::ostream& out, const rgb& c) { return out << '(' << c.r << ", " << c.g << ", " << c.b << ')'; }

// The conversions written the plain way, with branches and divisions, on any channel scale. The
// product code replaces the divisions by reciprocals and the branches by selections; these are
// the oracles it must match bit for bit.
hsl reference_rgb_to_hsl(std::int64_t r, std::int64_t g, std::int64_t b, std::int64_t full)
{
    std::int64_t max;
    std::int64_t hue = 0;
    const std::int64_t min = std::min({r, g, b});
    // Ties matter: red wins over both others, and blue over green. A grey therefore lands in this
    // branch, the one that tests max != min, and the other two can divide without a check.
    if (r >= g && r >= b) {
        max = r;
        // Blue above green makes the quotient negative, and the full circle lifts it back: magenta
        // (255, 0, 255) gives -60000 + 360000 = 300000.
        if (max != min)
            hue = (g - b) * 60000 / (max - min) + (b >= g ? 360000 : 0);
    } else if (b >= g) {
        max = b;
        hue = (r - g) * 60000 / (max - min) + 240000;
    } else {
        max = g;
        hue = (b - r) * 60000 / (max - min) + 120000;
    }
    // Equal green and blue, as in pure red, add 360000 to a quotient of 0. So does a negative
    // quotient that truncates to 0.
    if (hue == 360000)
        hue = 0;
    // Saturation is the plain spread of the channels, not divided by what the lightness allows:
    // (255, 128, 128) has 127 * 100000 / 255 = 49803, where the textbook HSL has 100 percent.
    // Hence a colour can carry at most 100000 - 2 * |l - 50000|, the limit that the way back
    // enforces.
    return {static_cast<int>(hue), static_cast<int>((max - min) * 100000 / full),
            static_cast<int>((max + min) * 100000 / (2 * full))};
}

// full is the largest channel value, 255 or 65535. keep_saturation decides what yields when
// saturation and lightness don't fit together: the lightness if true, the saturation if false.
rgb reference_hsl_to_rgb(std::int64_t h, std::int64_t s, std::int64_t l, std::int64_t full, bool keep_saturation)
{
    const std::int64_t given_l = l;
    s = std::clamp<std::int64_t>(s, 0, 100000);
    l = std::clamp<std::int64_t>(l, 0, 100000);
    std::int64_t d = std::abs(l - 50000);
    std::int64_t h2;
    // The channels will span l - s/2 to l + s/2, and this is the condition for both ends to stay
    // within 0 and 100000.
    if (s + 2 * d <= 100000) {
        h2 = s;
    } else if (!keep_saturation) {
        // Lightness 75000 has d = 25000 and leaves a saturation of 50000, so full red becomes
        // (255, 128, 128).
        h2 = 100000 - 2 * d;
    } else {
        // Moves the lightness just far enough towards the middle: saturation 60000 at lightness
        // 10000 goes to 30000.
        l = given_l <= 50000 ? s / 2 : 100000 - s / 2;
        d = std::abs(l - 50000);
        // An odd saturation loses its half in s / 2: 60001 gives l = 30000 and d = 20000, a sum of
        // 100001, so it is trimmed to 60000.
        if (s + 2 * d > 100000)
            s = 100000 - 2 * d;
        h2 = s;
    }
    h2 >>= 1;
    // In C++ the remainder takes the sign of the dividend: -60000 stays -60000 and needs the added
    // circle to become 300000.
    h %= 360000;
    if (h < 0)
        h += 360000;
    const std::int64_t lo = l - h2;
    const std::int64_t hi = l + h2;
    const std::int64_t k = h / 60000;
    const std::int64_t p = h % 60000;
    // The middle channel rises from lo to hi in even sextants and falls in odd ones. Hue 90000
    // with saturation and lightness 50000 has k = 1, p = 30000, lo = 25000 and hi = 75000, so mid
    // is 50000 and the result (128, 192, 64).
    std::int64_t mid = k % 2 == 0 ? ((60000 - p) * lo + p * hi) / 60000 : (p * lo + (60000 - p) * hi) / 60000;
    const std::int64_t factor = full + 1;
    // Scaling by full + 1 makes 50000 exactly 128 in 8 bits; 100000 would give 256 and needs the
    // cap.
    const auto scale = [&](std::int64_t v) { return static_cast<int>(std::min(full, v * factor / 100000)); };
    const int H = scale(hi);
    const int M = scale(mid);
    const int L = scale(lo);
    // On a boundary the middle channel equals hi or lo, so the sextants on either side give the
    // same colour and <= is as good as <.
    if (h <= 60000)
        return {H, M, L};
    if (h <= 120000)
        return {M, H, L};
    if (h <= 180000)
        return {L, H, M};
    if (h <= 240000)
        return {L, M, H};
    if (h <= 300000)
        return {M, L, H};
    return {H, L, M};
}

hsl to_hsl_8(int r, int g, int b)
{
    hsl c;
    // The casts choose the unsigned char overload; the one for unsigned int is called directly in
    // the full sweep.
    zo::rgb_to_hsl_8(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b), c.h,
                     c.s, c.l);
    return c;
}

rgb to_rgb_8(int h, int s, int l)
{
    rgb c;
    // Int outputs choose one overload here; the one with unsigned char outputs has its own check
    // in the examples.
    zo::hsl_to_rgb_8(h, s, l, c.r, c.g, c.b);
    return c;
}

rgb to_rgb_16(int h, int s, int l)
{
    unsigned short r, g, b;
    zo::hsl_to_rgb_16(h, s, l, r, g, b);
    return {r, g, b};
}

rgb to_rgb_16_keep(int h, int s, int l)
{
    unsigned short r, g, b;
    zo::hsl_to_rgb_16_keep_saturation(h, s, l, r, g, b);
    return {r, g, b};
}

// Hues, saturations and lightnesses for the HSL-to-RGB sweeps: every sextant boundary and its
// neighbours, out-of-range values on both sides, and a coarse grid in between.
std::vector<int> sweep_values(int lo, int hi, int step, std::vector<int> extra)
{
    // The extras come first, then the grid; hi itself is included only if a whole number of steps
    // reaches it.
    for (int v = lo; v <= hi; v += step)
        extra.push_back(v);
    return extra;
}

const std::vector<int>& sweep_hues()
{
    static const std::vector<int> hues = [] {
        // 997 does not divide 60000, so the grid meets each sextant at different offsets. INT_MIN
        // and INT_MAX show whether wrapping the hue overflows.
        std::vector<int> h = sweep_values(-360000, 720000, 997, {INT_MIN, INT_MIN + 1, INT_MAX, -1, 359999, 360000});
        for (int b = -360000; b <= 720000; b += 60000)
            h.insert(h.end(), {b - 1, b, b + 1});
        return h;
    }();
    return hues;
}

const std::vector<int>& sweep_levels()
{
    static const std::vector<int> levels =
        sweep_values(0, 100000, 1553, {INT_MIN, -1, 1, 49999, 50000, 50001, 99999, 100000, 100001, INT_MAX});
    return levels;
}

TEST(rgb_to_hsl_8, examples)
{
    struct row { const char* name; rgb in; hsl want; };
    // Red over blue over green: (0 - 1) * 60000 / 255 truncates to -235, and 360000 - 235 =
    // 359765.
    for (const row& r : {row{"red", {255, 0, 0}, {0, 100000, 50000}},
                         row{"blue", {0, 0, 255}, {240000, 100000, 50000}},
                         row{"magenta", {255, 0, 255}, {300000, 100000, 50000}},
                         row{"grey 128", {128, 128, 128}, {0, 0, 50196}},
                         row{"green", {0, 255, 0}, {120000, 100000, 50000}},
                         row{"red over blue over green", {255, 0, 1}, {359765, 100000, 50000}},
                         row{"black", {0, 0, 0}, {0, 0, 0}},
                         row{"white", {255, 255, 255}, {0, 0, 100000}}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(to_hsl_8(r.in.r, r.in.g, r.in.b), r.want);
    }
}

// Every 8-bit colour: the reference formula, the ranges, the unsigned overload (with junk above
// the low byte), and the 16-bit form on the same colour times 257.
TEST(rgb_to_hsl_8, all_colours_match_the_formula_and_the_other_forms)
{
    std::int64_t mismatches = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const hsl got = to_hsl_8(r, g, b);
                hsl wide;
                zo::rgb_to_hsl_8(0xABCD00u | r, 0xFFFFFF00u | g, 0x100u | b, wide.h, wide.s, wide.l);
                hsl sixteen;
                // 255 * 257 = 65535, so multiplying by 257 keeps every ratio to full scale exact,
                // and the truncated results must be identical too.
                zo::rgb_to_hsl_16(static_cast<unsigned short>(r * 257), static_cast<unsigned short>(g * 257),
                                  static_cast<unsigned short>(b * 257), sixteen.h, sixteen.s, sixteen.l);
                const hsl want = reference_rgb_to_hsl(r, g, b, 255);
                const bool in_range = got.h >= 0 && got.h < 360000 && got.s >= 0 && got.s <= 100000 && got.l >= 0
                    && got.l <= 100000;
                if (!(got == want) || !(wide == want) || !(sixteen == want) || !in_range) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << rgb{r, g, b} << " gave " << got << ", unsigned " << wide << ", 16-bit "
                                      << sixteen << ", want " << want;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(rgb_to_hsl_16, examples_and_samples_beyond_the_8_bit_grid)
{
    hsl c;
    zo::rgb_to_hsl_16(65535, 0, 65535, c.h, c.s, c.l);
    EXPECT_EQ(c, (hsl{300000, 100000, 50000}));
    zo::rgb_to_hsl_16(65535, 0, 1, c.h, c.s, c.l);   // (0 - 1) * 60000 / 65535 truncates to 0: hue 360000 -> 0
    EXPECT_EQ(c, (hsl{0, 100000, 50000}));
    zo::rgb_to_hsl_16(1000, 1000, 1000, c.h, c.s, c.l);
    // 2000 * 100000 / 131070 = 1525.9, cut to 1525.
    EXPECT_EQ(c, (hsl{0, 0, 1525}));

    // Values that are not multiples of 257, where 32-bit arithmetic would overflow.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, and the fixed seed repeats the same samples in each
    // run. The upper 16 bits are used because the low bits of such a generator repeat after short
    // periods.
    const auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return static_cast<int>(seed >> 16); };
    for (int i = 0; i < 200000; ++i) {
        const int r = next(), g = next(), b = next();
        zo::rgb_to_hsl_16(static_cast<unsigned short>(r), static_cast<unsigned short>(g),
                          static_cast<unsigned short>(b), c.h, c.s, c.l);
        ASSERT_EQ(c, reference_rgb_to_hsl(r, g, b, 65535)) << rgb{r, g, b};
    }
}

TEST(hsl_to_rgb_8, examples)
{
    struct row { const char* name; hsl in; rgb want; };
    for (const row& r : {row{"grey", {0, 0, 50000}, {128, 128, 128}},
                         row{"negative hue wraps", {-60000, 100000, 50000}, {255, 0, 255}},
                         row{"half saturated", {90000, 50000, 50000}, {128, 192, 64}},
                         row{"saturation cut to what the lightness carries", {0, 100000, 75000}, {255, 128, 128}},
                         row{"white is capped", {0, 0, 100000}, {255, 255, 255}},
                         row{"saturation and lightness clamped", {0, 250000, 150000}, {255, 255, 255}},
                         row{"below zero clamped", {0, -5, -5}, {0, 0, 0}}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(to_rgb_8(r.in.h, r.in.s, r.in.l), r.want);
    }
    EXPECT_EQ(to_rgb_8(360000, 100000, 50000), to_rgb_8(0, 100000, 50000));
    // INT_MIN % 360000 is -83648, so both sides stand for hue 276352.
    EXPECT_EQ(to_rgb_8(INT_MIN, 70000, 40000), to_rgb_8(INT_MIN % 360000 + 360000, 70000, 40000));

    unsigned char r, g, b;
    zo::hsl_to_rgb_8(90000, 50000, 50000, r, g, b);
    EXPECT_EQ((rgb{r, g, b}), (rgb{128, 192, 64}));
}

// All three HSL-to-RGB forms against the plain formula over the sweep. The 16-bit channels also
// hold the 8-bit ones in their high byte, since 65536/100000 is 256 times 256/100000.
TEST(hsl_to_rgb, sweeps_match_the_formula)
{
    std::int64_t mismatches = 0;
    const auto check = [&mismatches](const char* what, int h, int s, int l, const rgb& got, const rgb& want) {
        if (!(got == want) && ++mismatches <= 5)
            ADD_FAILURE() << what << hsl{h, s, l} << " gave " << got << ", want " << want;
    };
    // 1147 hues times 75 * 75 level pairs make about 6.5 million inputs.
    for (int h : sweep_hues()) {
        for (int s : sweep_levels()) {
            for (int l : sweep_levels()) {
                const rgb eight = to_rgb_8(h, s, l);
                const rgb sixteen = to_rgb_16(h, s, l);
                check("8-bit ", h, s, l, eight, reference_hsl_to_rgb(h, s, l, 255, false));
                check("16-bit ", h, s, l, sixteen, reference_hsl_to_rgb(h, s, l, 65535, false));
                check("16-bit keeping saturation ", h, s, l, to_rgb_16_keep(h, s, l),
                      reference_hsl_to_rgb(h, s, l, 65535, true));
                // The cap fits as well: 65535 >> 8 is 255.
                check("16-bit high byte ", h, s, l, {sixteen.r >> 8, sixteen.g >> 8, sixteen.b >> 8}, eight);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// A grey is its lightness scaled by 256/100000 (65536/100000) and capped: every lightness.
TEST(hsl_to_rgb, every_grey_lightness)
{
    for (int l = 0; l <= 100000; ++l) {
        const int want8 = std::min(255, static_cast<int>(l * 256LL / 100000));
        // The LL suffix is needed: 100000 * 65536 is over 6.5 billion and would overflow an int.
        const int want16 = std::min(65535, static_cast<int>(l * 65536LL / 100000));
        ASSERT_EQ(to_rgb_8(0, 0, l), (rgb{want8, want8, want8})) << l;
        ASSERT_EQ(to_rgb_16(0, 0, l), (rgb{want16, want16, want16})) << l;
    }
}

TEST(hsl_to_rgb_16, examples_and_overloads)
{
    EXPECT_EQ(to_rgb_16(0, 100000, 75000), (rgb{65535, 32768, 32768}));
    // Lightness 10000 carries a saturation of 20000, so the top channel is at 20000: 20000 * 65536
    // / 100000 = 13107.2.
    EXPECT_EQ(to_rgb_16(0, 60000, 10000), (rgb{13107, 0, 0}));
    EXPECT_EQ(to_rgb_16(0, 0, 50000), (rgb{32768, 32768, 32768}));
    EXPECT_EQ(to_rgb_16_keep(0, 100000, 75000), (rgb{65535, 0, 0}));   // lightness moved to 50000
    // Here the lightness moves to 30000 instead and the top channel is at 60000: 39321.6, cut to
    // 39321.
    EXPECT_EQ(to_rgb_16_keep(0, 60000, 10000), (rgb{39321, 0, 0}));
    EXPECT_EQ(to_rgb_16_keep(0, 60001, 10000), to_rgb_16_keep(0, 60000, 10000));   // odd S trimmed by one
    EXPECT_EQ(to_rgb_16_keep(90000, 50000, 50000), to_rgb_16(90000, 50000, 50000));   // carried: no change

    int ri, gi, bi;
    float rf, gf, bf;
    zo::hsl_to_rgb_16(123456, 65432, 43210, ri, gi, bi);
    zo::hsl_to_rgb_16(123456, 65432, 43210, rf, gf, bf);
    EXPECT_EQ((rgb{ri, gi, bi}), to_rgb_16(123456, 65432, 43210));
    // A float holds each integer up to 65535 exactly, so exact comparison is right.
    EXPECT_EQ(rf, static_cast<float>(ri));
    EXPECT_EQ(gf, static_cast<float>(gi));
    EXPECT_EQ(bf, static_cast<float>(bi));
}

TEST(hsl_round_trip_8, every_grey_comes_back)
{
    for (int v = 0; v < 256; ++v) {
        // Truncation on the way there is made up by the scale of 256 against 255 on the way back:
        // 1 becomes 392, and 392 * 256 / 100000 = 1.0035 gives 1 again.
        const hsl c = to_hsl_8(v, v, v);
        EXPECT_EQ(to_rgb_8(c.h, c.s, c.l), (rgb{v, v, v})) << v;
    }
}

// Not exact for colours (the way back scales by 256/100000, the way there by 100000/255), but
// never off by more than one step per channel: a wrong sextant or a lost saturation shows here.
TEST(hsl_round_trip_8, every_colour_comes_back_within_one)
{
    int worst = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const hsl c = to_hsl_8(r, g, b);
                const rgb back = to_rgb_8(c.h, c.s, c.l);
                worst = std::max({worst, std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
            }
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(rgb_to_hsv, examples)
{
    struct hsv { int h; int s; int v; };
    struct row { const char* name; rgb in; hsv want; };
    // Hue is in whole degrees, saturation and value in percent, all truncated: grey 128 has the
    // value 50.2 and gives 50.
    for (const row& r : {row{"red", {255, 0, 0}, {0, 100, 100}},
                         row{"blue truncates to 239", {0, 0, 255}, {239, 100, 100}},
                         row{"magenta truncates to 299", {255, 0, 255}, {299, 100, 100}},
                         row{"yellow", {255, 255, 0}, {60, 100, 100}},
                         row{"green", {0, 255, 0}, {120, 100, 100}},
                         row{"cyan", {0, 255, 255}, {180, 100, 100}},
                         row{"grey", {128, 128, 128}, {0, 0, 50}},
                         row{"black", {0, 0, 0}, {0, 0, 0}}}) {
        SCOPED_TRACE(r.name);
        hsv got;
        zo::rgb_to_hsv(static_cast<unsigned char>(r.in.r), static_cast<unsigned char>(r.in.g),
                       static_cast<unsigned char>(r.in.b), got.h, got.s, got.v);
        EXPECT_EQ(got.h, r.want.h);
        EXPECT_EQ(got.s, r.want.s);
        EXPECT_EQ(got.v, r.want.v);
    }

    float h, s, v;
    zo::rgb_to_hsv_float(0, 0, 255, h, s, v);
    // Just below 240, which is why the integer form reports 239 for blue; rounding the float
    // result would change both.
    EXPECT_EQ(h, 239.99998f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(v, 1.0f);
    zo::rgb_to_hsv_float(128, 128, 128, h, s, v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, static_cast<float>(128 / 255.0));
}

TEST(hsv_to_rgb, examples)
{
    const auto as_rgb = [](const zo::pixel<3, unsigned char>& p) { return rgb{p[0], p[1], p[2]}; };
    struct row { const char* name; int h; int s; int v; rgb want; };
    // Dark green is 127 here, as 127.5 loses its fraction, but 128 in the float form below; the
    // two tables can't share expectations.
    for (const row& r : {row{"red", 0, 100, 100, {255, 0, 0}},
                         row{"dark green", 120, 100, 50, {0, 127, 0}},
                         row{"negative hue wraps", -30, 100, 100, {255, 0, 128}},
                         row{"no saturation is grey", 200, 0, 60, {153, 153, 153}},
                         row{"negative saturation is grey", 200, -10, 60, {153, 153, 153}},
                         row{"hue 360 is red", 360, 100, 100, {255, 0, 0}}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(as_rgb(zo::hsv_to_rgb(r.h, r.s, r.v)), r.want);
        // Packed as 0x00RRGGBB, with the top byte zero.
        EXPECT_EQ(zo::hsv_to_rgb_packed(r.h, r.s, r.v),
                  static_cast<std::uint32_t>(r.want.r << 16 | r.want.g << 8 | r.want.b));
    }
    EXPECT_EQ(zo::hsv_to_rgb_packed(0, 100, 100), 0x00FF0000u);

    struct float_row { const char* name; float h; float s; float v; rgb want; };
    // A hue of -1e-6 plus 360 rounds to exactly 360 in float, so the wrapped hue can still be a
    // full circle and must count as red. NaN fails every ordered comparison, so range checks alone
    // don't catch it.
    for (const float_row& r : {float_row{"red", 0.0f, 1.0f, 1.0f, {255, 0, 0}},
                               float_row{"half green rounds up", 120.0f, 1.0f, 0.5f, {0, 128, 0}},
                               float_row{"negative hue wraps", -30.0f, 1.0f, 1.0f, {255, 0, 128}},
                               float_row{"tiny negative hue", -1e-6f, 1.0f, 1.0f, {255, 0, 0}},
                               float_row{"grey truncates", 10.0f, 0.0f, 0.5f, {127, 127, 127}},
                               float_row{"orange", 30.0f, 1.0f, 1.0f, {255, 128, 0}},
                               float_row{"NaN hue is red", std::nanf(""), 1.0f, 1.0f, {255, 0, 0}},
                               float_row{"infinite hue is red", -INFINITY, 1.0f, 1.0f, {255, 0, 0}}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(as_rgb(zo::hsv_to_rgb_float(r.h, r.s, r.v)), r.want);
        EXPECT_EQ(zo::hsv_to_rgb_float_packed(r.h, r.s, r.v),
                  static_cast<std::uint32_t>(r.want.r << 16 | r.want.g << 8 | r.want.b));
    }
}

} // namespace
