/*
 * Checks line clipping and the drawing of lines, polygons, soft lines, polylines and rectangle
 * outlines on several image record types. A typical test keeps a blank or patterned image as the
 * state before, draws on a copy, and lets changed_by() collect the coordinates whose bytes differ.
 * Where exact blending matters, it reads single pixels through rows_of() and pixel_at() instead.
 * The typed suites run the same bodies on five record types, or on three with four-byte pixels
 * where alpha is involved.
 */
#include "zo/image/image_draw.h"

#include "support/image_records.h"
#include "support/geometry_fixtures.h"
#include "support/image_assertion_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using zo_test::s1_record;
using zo_test::s3_record;
using zo_test::s4_record;
using zo_test::c_record;
using zo_test::f_record;
using zo_test::pixel_of;

// A value of the record's pixel type with every byte b.
template <typename Record>
Record blank(int width, int height, unsigned char b = 0)
{
    // The constructor gets only the size, so the fill is what gives the pixels a known value to
    // compare against.
    Record image(width, height);
    image.fill(pixel_of<Record>(b));
    return image;
}

// The pixels (x, y) whose bytes differ between two images of one size.
std::set<std::pair<int, int>> changed_pixels(const zo::image_rows& before, const zo::image_rows& after)
{
    // A pixel drawn with the value it already had is not found, so callers pick a drawing value
    // that differs from the background. The set orders by x first and then y, which decides what
    // begin() and rbegin() mean in the tests.
    std::set<std::pair<int, int>> changed;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            if (std::memcmp(zo_test::pixel_at(before, x, y), zo_test::pixel_at(after, x, y), after.bytes_per_pixel) != 0)
                changed.insert({x, y});
        }
    }
    return changed;
}

template <typename Record>
std::set<std::pair<int, int>> changed_by(const Record& before, const Record& after)
{
    return changed_pixels(zo::rows_of(before), zo::rows_of(after));
}

template <typename Record>
std::uint32_t fill(Record& image, const std::vector<QPoint>& points, typename Record::fill_pixel value)
{
    // Records with four-byte pixels take a third argument that limits the fill to alpha; it is
    // false here so that the whole pixel is set. The branch is chosen at compile time because the
    // other records have no such parameter.
    if constexpr (sizeof(value) == 4)
        return image.fill_polygon(points, value, false);
    else
        return image.fill_polygon(points, value);
}

TEST(clip_line, clips_in_place_and_tells_when_nothing_is_left)
{
    struct row {
        const char* name;
        int in[4];
        bool gone;
        int out[4];
    };
    // The bounds are 0 to 19 on both axes. In the truncated case the line from (0, 0) to (10, 40)
    // is cut at y = 19, where x = 10 * 19 / 40 = 4.75 becomes 4. The last case spans the full int
    // range, so a plain int difference of its ends would overflow.
    const row rows[] = {
        {"across both sides", {-10, 5, 30, 5}, false, {0, 5, 19, 5}},
        {"inside stays", {3, 4, 7, 8}, false, {3, 4, 7, 8}},
        {"below first, truncated", {0, 0, 10, 40}, false, {0, 0, 4, 19}},
        {"left of the image, crossing rows only", {-10, -10, -1, 30}, true, {}},
        {"wholly above", {0, -5, 19, -1}, true, {}},
        {"corner to corner far out", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false, {0, 0, 19, 19}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        int x0 = r.in[0], y0 = r.in[1], x1 = r.in[2], y1 = r.in[3];
        // The result is true when nothing is left. Otherwise the four coordinates, passed by
        // reference, hold the clipped segment, which is why the ends are compared only in that
        // case.
        ASSERT_EQ(zo::clip_line(x0, y0, x1, y1, 19, 19), r.gone);
        if (!r.gone) {
            EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>(r.out, r.out + 4)));
        }
    }
    EXPECT_EQ(zo::clip_outcode(5, 5, 9, 9), 0);
    // A point beyond a corner sets two bits: left and below gives 9, right and above gives 6, so
    // opposite corners share no bit.
    EXPECT_EQ(zo::clip_outcode(-1, 10, 9, 9), 1 | 8);
    EXPECT_EQ(zo::clip_outcode(10, -1, 9, 9), 2 | 4);
}

template <typename Record>
class drawing : public ::testing::Test {};
using records = ::testing::Types<s1_record, s3_record, s4_record, c_record, f_record>;
TYPED_TEST_SUITE(drawing, records);

TYPED_TEST(drawing, line_sets_both_ends_of_the_clipped_segment)
{
    const auto value = pixel_of<TypeParam>(200);
    const TypeParam before = blank<TypeParam>(10, 10);
    struct row {
        const char* name;
        int x0, y0, x1, y1;
        std::set<std::pair<int, int>> want;
    };
    // The steep case runs upwards and sets one pixel per row. On row 2 the exact x is 1.5, and the
    // expected pixel there is (1, 2), so the direction of drawing settles the tie.
    const row rows[] = {
        {"diagonal from outside", -5, -5, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"one point", 3, 3, 3, 3, {{3, 3}}},
        {"backwards, steep", 2, 4, 1, 0, {{2, 4}, {2, 3}, {1, 2}, {1, 1}, {1, 0}}},
        {"wholly outside", 20, 0, 30, 9, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each case starts from a fresh copy, so pixels of an earlier line cannot appear in its
        // set.
        TypeParam image = before;
        image.draw_line(r.x0, r.y0, r.x1, r.y1, value);
        EXPECT_EQ(changed_by(before, image), r.want);
    }
}

TYPED_TEST(drawing, polygon_fills_rows_below_its_upper_edge_by_the_even_odd_rule)
{
    const auto value = pixel_of<TypeParam>(255);
    const TypeParam before = blank<TypeParam>(20, 20);
    // Draws on a copy and returns the changed pixels, handing back the count reported by
    // fill_polygon through the pointer so that the two can be compared.
    auto run = [&](const std::vector<QPoint>& points, std::uint32_t* count) {
        TypeParam image = before;
        *count = fill(image, points, value);
        return changed_by(before, image);
    };
    std::uint32_t count = 0;
    // The corners span 0 to 10 on both axes, but the fill covers columns 0 to 9 and rows 1 to 10:
    // the upper edge row is left out and the lower one is included. That makes 10 * 10 = 100
    // pixels, from (0, 1) to (9, 10).
    const auto square = run({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, &count);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(square.size(), 100u);
    EXPECT_EQ(*square.begin(), std::make_pair(0, 1));
    EXPECT_EQ(*square.rbegin(), std::make_pair(9, 10));

    struct row {
        const char* name;
        std::vector<QPoint> points;
        std::uint32_t want;
    };
    // Shapes without area or outside the image must count 0. The two that cover the image must
    // count 20 * 20 = 400, so pixels beyond the borders are neither written nor counted.
    const row rows[] = {
        {"no points", {}, 0},
        {"one point", {{5, 5}}, 0},
        {"all on one row", {{1, 5}, {8, 5}, {15, 5}}, 0},
        {"left of the image", {{-10, 0}, {-1, 0}, {-1, 10}, {-10, 10}}, 0},
        {"above the image", {{0, -10}, {10, -10}, {10, -1}}, 0},
        {"larger than the image", {{-5, -5}, {30, -5}, {30, 30}, {-5, 30}}, 400},
        {"far beyond the int range of a crossing", {{INT_MIN, -1}, {INT_MAX, -1}, {INT_MAX, 40}, {INT_MIN, 40}}, 400},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(run(r.points, &count).size(), r.want);
        EXPECT_EQ(count, r.want);
    }

    // A five-pointed star drawn as one self-crossing polygon: its tips are filled, its inner
    // pentagon is not (every row crosses the pentagon's part twice more).
    std::vector<QPoint> star;
    // Each step turns by 4/5 of pi, or 144 degrees, so consecutive points skip a neighbour and the
    // edges cross. The first point is at the top, (10, 1), and the next at (15, 17).
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({static_cast<int>(std::lround(10 + 9 * std::cos(a))), static_cast<int>(std::lround(10 + 9 * std::sin(a)))});
    }
    // A row through the centre crosses two edges on either side of it, and an even number of
    // crossings leaves the centre unfilled.
    const auto filled = run(star, &count);
    EXPECT_EQ(filled.size(), count);
    EXPECT_EQ(filled.count({10, 10}), 0u) << "the centre lies in the pentagon";
    EXPECT_EQ(filled.count({10, 5}), 1u) << "the upper tip";
    EXPECT_EQ(filled.count({3, 8}), 1u) << "the left tip";
}

TYPED_TEST(drawing, soft_line_of_radius_one_sets_the_core_only_unblended)
{
    const auto value = pixel_of<TypeParam>(77);
    const TypeParam before = blank<TypeParam>(16, 16, 10);
    TypeParam core = before;
    core.draw_line_smooth(2, 3, 13, 9, value, 1.0f, 0.5f);
    // One pixel per column of the x-major segment, both ends included, each the value itself.
    const auto set = changed_by(before, core);
    // The segment is wider than high, so it has one pixel for each column from 2 to 13: 13 - 2 + 1
    // = 12.
    ASSERT_EQ(set.size(), 12u);
    EXPECT_EQ(*set.begin(), std::make_pair(2, 3));
    EXPECT_EQ(*set.rbegin(), std::make_pair(13, 9));
    for (const auto& [x, y] : set)
        EXPECT_EQ(std::memcmp(zo_test::pixel_at(zo::rows_of(core), x, y), &value, sizeof(value)), 0);

    // Nothing is drawn where nothing sensible can be: NaN radius or hardness, infinite radius.
    for (const auto& [radius, hardness] : {std::pair<float, float>{NAN, 0.5f}, {5.0f, NAN}, {INFINITY, 0.5f}}) {
        TypeParam image = before;
        image.draw_line_smooth(2, 3, 13, 9, value, radius, hardness);
        // A NaN compares false with everything, so a range check alone might let it through; an
        // unchanged image shows that it was caught.
        EXPECT_TRUE(changed_by(before, image).empty()) << radius << " " << hardness;
    }
    // Hardness below 0 and far beyond the image stay in range.
    TypeParam image = before;
    // A radius of 1e20 cannot be held in an int, nor can the difference between these end points,
    // so the call must limit its range before converting.
    image.draw_line_smooth(INT_MIN, INT_MIN, INT_MAX, INT_MAX, value, 1e20f, -INFINITY);
    image.draw_line_smooth(-3, 8, 40, 8, value, 3.0f, -2.0f);
}

TYPED_TEST(drawing, polyline_chains_smooth_segments_closing_back_to_the_first_point)
{
    const auto value = pixel_of<TypeParam>(255);
    const TypeParam before = blank<TypeParam>(12, 12);
    const std::vector<QPoint> chain{{1, 1}, {10, 1}, {10, 10}};
    TypeParam open = before;
    open.draw_polyline(chain, value, 1.0f, 0.5f, false);
    TypeParam closed = before;
    closed.draw_polyline(chain, value, 1.0f, 0.5f, true);
    TypeParam by_hand = before;
    by_hand.draw_line(1, 1, 10, 1, value);
    by_hand.draw_line(10, 1, 10, 10, value);
    // At radius 1 a polyline leaves just the hard core, so two plain lines through the same points
    // must give the identical image. The shared corner (10, 1) is drawn twice without effect.
    EXPECT_EQ(changed_by(open, by_hand), (std::set<std::pair<int, int>>{}));
    // The closing segment from (10, 10) to (1, 1) has 10 pixels, of which both ends are already
    // set.
    EXPECT_EQ(changed_by(open, closed).size(), 8u) << "the diagonal back, less its two ends";
    TypeParam single = before;
    // A single point has no segment, and closing the chain does not turn it into a dot.
    single.draw_polyline({{1, 1}}, value, 1.0f, 0.5f, true);
    EXPECT_TRUE(changed_by(before, single).empty());
}

// The soft part of a line, 8 px radius, half hard, one byte: full within 4 of the segment, then
// falling linearly to nothing at 8.
TEST(soft_line, falls_linearly_from_the_hard_part_to_the_radius)
{
    s1_record image = blank<s1_record>(40, 40);
    image.draw_line_smooth(10, 20, 30, 20, zo::pixel<1, unsigned char>{{255}}, 8.0f, 0.5f);
    const zo::image_rows rows = zo::rows_of(image);
    for (int d = 0; d <= 9; ++d) {
        // Coverage is counted in 1024ths. At distance 6 the falling part is (6 / 8 - 0.5) / 0.5 =
        // 0.5, so f = 1024 - 512 = 512 and the byte is 512 * 255 / 1024 = 127 after truncation.
        // The min() matters at distance 9, where 1280 would otherwise make f negative.
        const int f = d <= 4 ? 1024 : 1024 - std::min(1024, static_cast<int>((d / 8.0f - 0.5f) / 0.5f * 1024.0f));
        const int want = f * 255 / 1024;
        EXPECT_EQ(*zo_test::pixel_at(rows, 20, 20 + d), want) << "distance " << d;
        EXPECT_EQ(*zo_test::pixel_at(rows, 20, 20 - d), want) << "distance " << d;
    }
    EXPECT_EQ(*zo_test::pixel_at(rows, 20, 26), 127);
    // Beyond the ends the distance is to the end point: (30 + 3, 20 + 4) lies 5 away.
    EXPECT_EQ(*zo_test::pixel_at(rows, 33, 24), (1024 - 256) * 255 / 1024);

    // From a point to itself: a round dot.
    s1_record dot = blank<s1_record>(21, 21);
    // With hardness 0 there is no full plateau: the value starts to fall at the centre and reaches
    // 0 at distance 5.
    dot.draw_line_smooth(10, 10, 10, 10, zo::pixel<1, unsigned char>{{255}}, 5.0f, 0.0f);
    const zo::image_rows dot_rows = zo::rows_of(dot);
    EXPECT_EQ(*zo_test::pixel_at(dot_rows, 10, 10), 255);
    EXPECT_EQ(*zo_test::pixel_at(dot_rows, 13, 14), 0) << "distance 5";
    // Offsets (4, 3) and (3, 4) lie equally far from the centre, as do (0, 3) and (-3, 0) below,
    // so any difference would mean that the dot is not round.
    EXPECT_EQ(*zo_test::pixel_at(dot_rows, 14, 13), *zo_test::pixel_at(dot_rows, 13, 14));
    EXPECT_EQ(*zo_test::pixel_at(dot_rows, 10, 13), *zo_test::pixel_at(dot_rows, 7, 10));
}

TEST(soft_line, blends_three_bytes_towards_grey_and_keeps_the_colour_of_a_thin_core)
{
    const zo::pixel<3, unsigned char> red{{255, 0, 0}};
    s3_record wide = blank<s3_record>(30, 30);
    // At radius 6 no core is drawn over the soft part, so even the centre holds the grey of red,
    // (255 + 0 + 0) / 3 = 85 in each byte.
    wide.draw_line_smooth(5, 15, 25, 15, red, 6.0f, 0.5f);
    const unsigned char* centre = zo_test::pixel_at(zo::rows_of(wide), 15, 15);
    EXPECT_EQ(std::vector<int>(centre, centre + 3), (std::vector<int>{85, 85, 85}));

    s3_record thin = blank<s3_record>(30, 30);
    // At radius 2 the core is drawn as well and puts the true colour back on the segment itself.
    thin.draw_line_smooth(5, 15, 25, 15, red, 2.0f, 0.5f);
    const unsigned char* core = zo_test::pixel_at(zo::rows_of(thin), 15, 15);
    EXPECT_EQ(std::vector<int>(core, core + 3), (std::vector<int>{255, 0, 0}));
    // One pixel beside the segment lies outside the core, so it shows the soft part alone. Pure
    // red would give unequal first and second bytes here.
    const unsigned char* beside = zo_test::pixel_at(zo::rows_of(thin), 15, 16);
    EXPECT_EQ(beside[0], beside[1]) << "the soft part is grey";
}

template <typename Record>
class four_byte_drawing : public ::testing::Test {};
using four_byte_records = ::testing::Types<s4_record, c_record, f_record>;
TYPED_TEST_SUITE(four_byte_drawing, four_byte_records);

// Copies the bits instead of converting, so every record type gets the same four bytes for one
// ARGB word. The cast to void* allows the copy into a pixel type that has constructors of its own.
template <typename Record>
typename Record::fill_pixel word(std::uint32_t argb)
{
    typename Record::fill_pixel p;
    std::memcpy(static_cast<void*>(&p), &argb, 4);
    return p;
}

template <typename Record>
std::uint32_t word_at(const Record& image, int x, int y)
{
    std::uint32_t w;
    std::memcpy(&w, zo_test::pixel_at(zo::rows_of(image), x, y), 4);
    return w;
}

TYPED_TEST(four_byte_drawing, soft_line_composites_over_and_erases_with_alpha_zero)
{
    // Opaque white over opaque blue: full coverage takes the colour, partial coverage mixes it in
    // and stays opaque, beyond the radius nothing changes.
    TypeParam over = blank<TypeParam>(30, 30);
    over.fill(word<TypeParam>(0xFF0000FFu));
    over.draw_line_smooth(5, 15, 25, 15, word<TypeParam>(0xFFFFFFFFu), 8.0f, 0.5f);
    EXPECT_EQ(word_at(over, 15, 15), 0xFFFFFFFFu);
    // Distance 4 is the edge of the hard part, 8 * 0.5, and still has full coverage.
    EXPECT_EQ(word_at(over, 15, 19), 0xFFFFFFFFu);
    const std::uint32_t mixed = word_at(over, 15, 21);   // distance 6: coverage 512 / 1024
    // The mix may lose one step to rounding, hence 254 instead of 255 for alpha and blue. Red goes
    // from 0 halfway to 255, about 127, and the bounds of 120 and 135 leave room around it.
    EXPECT_GE(mixed >> 24, 254u);
    EXPECT_GE(mixed & 0xFFu, 254u);
    EXPECT_GE((mixed >> 16) & 0xFFu, 120u);
    EXPECT_LE((mixed >> 16) & 0xFFu, 135u);
    // Distance 8 equals the radius, where coverage has fallen to 0.
    EXPECT_EQ(word_at(over, 15, 23), 0xFF0000FFu);

    // Alpha 0 erases: alpha falls with coverage, the colour bytes stay.
    TypeParam erased = blank<TypeParam>(30, 30);
    erased.fill(word<TypeParam>(0xFF204060u));
    erased.draw_line_smooth(5, 15, 25, 15, word<TypeParam>(0x00FFFFFFu), 8.0f, 0.5f);
    // Full coverage takes alpha to 0 but leaves 204060 in place; the white of the drawing value is
    // not used.
    EXPECT_EQ(word_at(erased, 15, 15), 0x00204060u);
    // At distance 5 coverage is 768, so 256 * 255 / 1024 = 63, or 0x3F, remains of the alpha.
    EXPECT_EQ(word_at(erased, 15, 20), 0x3F204060u) << "distance 5: (1024 - 768) * 255 / 1024";
    EXPECT_EQ(word_at(erased, 15, 21), 0x7F204060u) << "distance 6: (1024 - 512) * 255 / 1024";
    // Under radius 4 the core then sets its pixels to the given value, alpha 0 and all.
    TypeParam thin = blank<TypeParam>(30, 30);
    thin.fill(word<TypeParam>(0xFF204060u));
    thin.draw_line_smooth(5, 15, 25, 15, word<TypeParam>(0x00FFFFFFu), 3.0f, 0.5f);
    EXPECT_EQ(word_at(thin, 15, 15), 0x00FFFFFFu);
    // This neighbour is outside the core, so it keeps its colour and loses alpha only, unlike the
    // centre, which took the white.
    EXPECT_EQ(word_at(thin, 15, 16) & 0x00FFFFFFu, 0x00204060u);
    EXPECT_LT(word_at(thin, 15, 16) >> 24, 0xFFu);
}

TYPED_TEST(four_byte_drawing, random_polygons_count_what_they_set_and_alpha_only_touches_alpha_alone)
{
    // A fixed seed gives the same polygons on each run with one standard library. Coordinates from
    // -8 to 40 around a 32 x 24 image make many of them reach over the borders.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-8, 40);
    TypeParam before = blank<TypeParam>(32, 24);
    zo_test::fill_pattern(zo::rows_of(before), 3);
    const auto value = word<TypeParam>(0x80C0FFEEu);
    for (int round = 0; round < 20; ++round) {
        // Between 3 and 8 points, so the shapes range from triangles to polygons that may cross
        // themselves.
        std::vector<QPoint> points(3 + round % 6);
        for (QPoint& p : points)
            p = QPoint(coordinate(random), coordinate(random));
        SCOPED_TRACE(testing::Message() << "polygon " << round);
        TypeParam whole = before;
        const std::uint32_t count = whole.fill_polygon(points, value, false);
        const auto changed = changed_by(before, whole);
        // This holds only while no pattern pixel already equals the drawing value, since such a
        // pixel would be counted but not seen as changed.
        EXPECT_EQ(changed.size(), count);
        TypeParam alpha = before;
        // The flag changes what is written, not which pixels are chosen, so the count has to stay
        // the same.
        EXPECT_EQ(alpha.fill_polygon(points, value, true), count);
        const zo::image_rows a = zo::rows_of(alpha);
        const zo::image_rows b = zo::rows_of(before);
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const bool inside = changed.count({x, y}) != 0;
                // The first three bytes hold the colour and must match everywhere. The fourth is
                // alpha and becomes 0x80, the top byte of the value, inside the polygon alone.
                ASSERT_EQ(std::memcmp(zo_test::pixel_at(a, x, y), zo_test::pixel_at(b, x, y), 3), 0);
                ASSERT_EQ(zo_test::pixel_at(a, x, y)[3], inside ? 0x80 : zo_test::pixel_at(b, x, y)[3]);
            }
        }
    }
}

TYPED_TEST(four_byte_drawing, zig_zag_crossing_each_row_ten_times_its_height)
{
    constexpr int height = 40;
    const TypeParam before = blank<TypeParam>(64, height);
    std::vector<QPoint> points;
    // The 400 points alternate between one row above and one row below the image, so each of the
    // 400 edges, the closing one included, crosses every row. A crossing buffer sized by the image
    // height would be too small.
    for (int i = 0; i < 10 * height; ++i)
        points.push_back({(i * 7) % 64, i % 2 == 0 ? -1 : height});
    TypeParam image = before;
    const std::uint32_t count = image.fill_polygon(points, word<TypeParam>(0xFFFFFFFFu), false);
    EXPECT_EQ(changed_by(before, image).size(), count);
    EXPECT_GT(count, 0u);
}

TYPED_TEST(four_byte_drawing, rect_outlines_the_part_inside_and_keeps_the_keep_colour)
{
    const zo::pixel_argb cyan(0xFF00FFFFu);
    const zo::pixel_argb yellow(0xFFFFFF00u);
    // The body is compiled for c_record and f_record; for s4_record it is discarded.
    if constexpr (!std::is_same<TypeParam, s4_record>::value) {
        TypeParam before = blank<TypeParam>(10, 8);
        TypeParam image = before;
        zo::draw_rect(image, QRect(4, -3, 20, 6), cyan);   // rows -3 .. 2, columns 4 .. 23
        std::set<std::pair<int, int>> want;
        // The rectangle is cut to the image first and then outlined, so its sides lie on rows 0
        // and 2 and columns 4 and 9. That is 2 * 6 pixels for the rows plus one at each end of row
        // 1, 14 in total.
        for (int x = 4; x < 10; ++x)
            want.insert({x, 0}), want.insert({x, 2});
        want.insert({4, 1});
        want.insert({9, 1});
        EXPECT_EQ(changed_by(before, image), want);

        // Yellow pixels on every side survive; without a keep colour they are drawn over.
        for (const QPoint p : {QPoint(5, 0), QPoint(4, 1), QPoint(9, 1), QPoint(6, 2)})
            std::memcpy(zo_test::pixel_at(zo::rows_of(before), p.x(), p.y()), &yellow, 4);
        TypeParam kept = before;
        zo::draw_rect(kept, QRect(4, -3, 20, 6), cyan, yellow);
        // Four of the 14 outline pixels are yellow and stay, which leaves 10 changed.
        EXPECT_EQ(changed_by(before, kept).size(), want.size() - 4);
        TypeParam drawn = before;
        zo::draw_rect(drawn, QRect(4, -3, 20, 6), cyan);
        EXPECT_EQ(changed_by(before, drawn), want);
        TypeParam outside = before;
        zo::draw_rect(outside, QRect(20, 20, 5, 5), cyan);
        EXPECT_TRUE(changed_by(before, outside).empty());
    }
}

TEST(freeimage_drawing, refuses_bitmaps_of_other_than_four_bytes_before_writing)
{
    f_record grey(10, 10, 1);
    const std::vector<unsigned char> before = zo_test::pixel_bytes(zo::rows_of(grey));
    const zo::pixel_argb white(0xFFFFFFFFu);
    // Runs one drawing call, catches the text of the assertion it raises, and checks the condition
    // and function named there. All calls share the one bitmap, so comparing its bytes with the
    // first state also shows that none of them wrote anything.
    auto expect_refused = [&](const char* name, auto call) {
        SCOPED_TRACE(name);
        const std::string text = zo_test::assertion_text(call);
        EXPECT_NE(text.find("\"bpp_==4\""), std::string::npos) << text;
        // Each kind of drawing is expected to fail in the same pixel accessor.
        EXPECT_NE(text.find("zo::image_freeimage::get(int, int) const"), std::string::npos) << text;
        EXPECT_EQ(zo_test::pixel_bytes(zo::rows_of(grey)), before);
    };
    expect_refused("line", [&] { grey.draw_line(0, 0, 9, 9, white); });
    expect_refused("polygon", [&] { grey.fill_polygon({{0, 0}, {9, 0}, {9, 9}}, white, false); });
    expect_refused("smooth line", [&] { grey.draw_line_smooth(0, 0, 9, 9, white, 3.0f, 0.5f); });
    expect_refused("polyline", [&] { grey.draw_polyline({{0, 0}, {9, 9}}, white, 3.0f, 0.5f, true); });
    expect_refused("rect", [&] { zo::draw_rect(grey, QRect(1, 1, 5, 5), white); });
    // A line wholly outside sets no pixel and so asserts nothing.
    EXPECT_EQ(zo_test::assertion_text([&] { grey.draw_line(20, 0, 30, 9, white); }), "");

    // Format_Grayscale8 has one byte per pixel, so a QImage-based record has to refuse with the
    // same condition.
    c_record indexed(QImage(10, 10, QImage::Format_Grayscale8));
    EXPECT_NE(zo_test::assertion_text([&] { indexed.draw_line_smooth(0, 0, 9, 9, white, 3.0f, 0.5f); })
                  .find("\"bpp_==4\""),
              std::string::npos);
}

} // namespace
