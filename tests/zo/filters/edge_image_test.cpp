/*
 * Checks the single steps that lead to the edge image and the frame: count the greys, derive the
 * black and white points, stretch the tones, turn the difference of two images into edges, and
 * find the box around the lit pixels. Tables pin the arithmetic at its limits, and random images
 * are compared with a plain per-pixel rule. Results must not depend on how the rows are cut into
 * bands, so many checks go through a helper that varies the banding. The typed tests have separate
 * expectations for one-byte pixels, which have no alpha to keep or set.
 */
#include "zo/filters/edge_image.h"

#include "filter_test_images.h"
#include "support/image_assertion_text.h"
#include "support/image_band_count.h"
#include "support/image_load_fixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace filters_test;

// Runs check once per way of cutting the rows: 1, 3 and 8 bands on all workers, and the
// one-worker path (multi_threaded false).
template <typename Check>
void for_each_banding(Check&& check)
{
    // The count object lives for one pass of the loop, so the one-worker run below is made outside
    // its scope. The trace puts the banding into a failure message, because check itself receives
    // only the worker flag.
    for (const int bands : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << bands << " bands");
        zo_test::band_count_option count(bands);
        check(true);
    }
    SCOPED_TRACE("one worker");
    check(false);
}

// Levels that are not listed stay 0, and a level listed twice keeps its last count. The level is
// used as an index without a range check, so it must lie in 0 to 255.
std::array<std::uint64_t, 256> histogram_of(std::initializer_list<std::pair<int, std::uint64_t>> levels)
{
    std::array<std::uint64_t, 256> histogram{};
    for (const auto& level : levels)
        histogram[level.first] = level.second;
    return histogram;
}

// The result is percent / 100 of the pixels, cut to a whole number, so half a pixel counts as 0.
// Converting a float to an unsigned integer is undefined in C++ when its whole part does not fit,
// so these inputs need fixed results: 0 for a negative value or not-a-number, the largest 64-bit
// count for anything too big.
TEST(tone_clip_count, single_precision_product_truncated)
{
    struct row {
        const char* name;
        float percent;
        int width;
        int height;
        std::uint64_t want;
    };
    // 65536 x 65536 is 2^32 pixels, which would overflow an int product; 1 % of it is 42949672.96,
    // cut to 42949672.
    const row rows[] = {
        {"1 % of 100 pixels", 1.0f, 10, 10, 1},
        {"0.5 % of 100 pixels", 0.5f, 10, 10, 0},
        {"1 % of 12 000 000 pixels", 1.0f, 4000, 3000, 120000},
        {"a pixel count beyond 32 bits", 1.0f, 65536, 65536, 42949672},
        {"negative", -1.0f, 10, 10, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 10, 10, 0},
        {"beyond 64 bits", 1e30f, 100000, 100000, std::numeric_limits<std::uint64_t>::max()},
        {"infinite", std::numeric_limits<float>::infinity(), 10, 10, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::tone_clip_count(r.percent, r.width, r.height), r.want);
    }
}

// The walks add up counts from level 0 upwards and from 255 downwards and stop where the sum
// reaches k, which for 10 x 10 pixels is the percentage cut to a whole number. In the crossed row
// k is 80: upwards the sum is 60 at level 50 and 100 at level 100, so black is 100; downwards it
// is 40 at 100 and 100 at 50, so white is 50. The swap restores black <= white, which the stretch
// requires.
TEST(find_tone_points, walks_from_both_ends_and_swaps_crossed_points)
{
    struct row {
        const char* name;
        std::array<std::uint64_t, 256> histogram;
        float percent;
        int black;
        int white;
        // Null means that no warning may appear; the row then expects an empty list.
        const char* warning;
    };
    const auto spread = histogram_of({{30, 1}, {100, 98}, {200, 1}});
    const row rows[] = {
        {"k = 1: the darkest and the brightest level present", spread, 1.0f, 30, 200, nullptr},
        {"k = 0: the walks stop at once", spread, 0.5f, 0, 255, nullptr},
        {"k beyond every pixel: the walks never stop", spread, 200.0f, 0, 255, nullptr},
        {"crossed points are swapped", histogram_of({{50, 60}, {100, 40}}), 80.0f, 50, 100,
         "Blackpoint (100) is bigger than Whitepoint (50). Swapping!"},
        {"one level: black equals white", histogram_of({{77, 100}}), 1.0f, 77, 77, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Created anew for each row, so the warning of the crossed row is not seen by the row
        // after it.
        zo_test::load_warning_capture warnings;
        const zo::tone_points points = zo::find_tone_points(r.histogram, r.percent, 10, 10);
        EXPECT_EQ(points.black, r.black);
        EXPECT_EQ(points.white, r.white);
        EXPECT_EQ(warnings.warnings(), r.warning ? QStringList{r.warning} : QStringList());
    }
}

template <typename Impl>
class edge_image_store : public ::testing::Test {};
TYPED_TEST_SUITE(edge_image_store, stores);

// The expected counts come from pixels read back out of the image, so they hold whatever the store
// keeps of the random values. The return value tells whether counting took place: true here, false
// for a histogram already marked valid.
TYPED_TEST(edge_image_store, grey_histogram_counts_each_pixel_once_unless_given)
{
    constexpr bool one_byte = is_one_byte<TypeParam>;
    std::mt19937 random(7);
    const auto image = make_image<TypeParam>(37, 11, [&](int, int) { return random(); });
    // The grey of a 4-byte pixel is (B + G + R) / 3 truncated; (255, 255, 254) lies at 254.
    std::array<std::uint64_t, 256> want{};
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 37; ++x) {
            const std::uint32_t p = pixel_at(image, x, y);
            // A one-byte pixel is its own level. For four bytes the sum is divided once, after
            // adding, and is at most 765 / 3 = 255, so the index stays within the array.
            ++want[one_byte ? p : ((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)) / 3];
        }
    }
    for_each_banding([&](bool multi_threaded) {
        zo::edge_finder_options options;
        options.multi_threaded = multi_threaded;
        // Stale counts must be cleared before counting; adding to them would leave each level 99
        // too high.
        options.histogram.fill(99);
        EXPECT_TRUE(zo::fill_grey_histogram(image, options));
        EXPECT_TRUE(options.histogram_valid);
        EXPECT_EQ(options.histogram, want);
    });
    if (!one_byte) {
        // B 254, G 255 and R 255 add up to 764, and 764 / 3 is 254.67: rounding would move this
        // pixel to 255.
        const auto near_white = make_image<TypeParam>(1, 1, [](int, int) { return 0xFFFFFFFEu; });
        zo::edge_finder_options options;
        ASSERT_TRUE(zo::fill_grey_histogram(near_white, options));
        EXPECT_EQ(options.histogram[254], 1u);
    }
    // A histogram marked valid is used as it is, whatever image it came from.
    zo::edge_finder_options given;
    given.histogram = histogram_of({{3, 5}});
    given.histogram_valid = true;
    EXPECT_FALSE(zo::fill_grey_histogram(image, given));
    EXPECT_EQ(given.histogram, histogram_of({{3, 5}}));
}

// Between the points a level v becomes (v - black) * 255 / (white - black), cut to a whole number:
// with 20 and 220, level 21 gives 1.275 and so 1, 120 gives 127.5 and so 127. Levels below black
// become 0, levels above white 255. Equal points would make the divisor 0, so they follow a rule
// of their own: the result is 255 even for levels below black.
TYPED_TEST(edge_image_store, stretch_maps_black_to_0_and_white_to_255_keeping_alpha)
{
    constexpr bool one_byte = is_one_byte<TypeParam>;
    struct row {
        const char* name;
        zo::tone_points points;
        std::vector<unsigned> in;
        std::vector<unsigned> want;
    };
    const row rows[] = {
        {"black 20, white 220", {20, 220}, {0, 10, 20, 21, 120, 219, 220, 230, 255}, {0, 0, 0, 1, 127, 253, 255, 255, 255}},
        {"0 and 255 leave every value", {0, 255}, {0, 1, 127, 254, 255}, {0, 1, 127, 254, 255}},
        {"black equal to white saturates all", {90, 90}, {0, 89, 90, 91, 255}, {255, 255, 255, 255, 255}},
        {"both at 0", {0, 0}, {0, 255}, {255, 255}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const int width = static_cast<int>(r.in.size());
        for_each_banding([&](bool multi_threaded) {
            // Alpha runs from 0x40 to 0x42 down the rows, so an alpha that is altered or taken
            // from another row is noticed.
            auto image = make_image<TypeParam>(width, 3, [&](int x, int y) { return grey(r.in[x], 0x40u + y); });
            zo::stretch_tones(image, r.points, multi_threaded);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(pixel_at(image, x, y), one_byte ? r.want[x] : grey(r.want[x], 0x40u + y)) << x << ", " << y;
        });
    }
    if (!one_byte) {
        // The channels are stretched one by one: B 21, G 120, R 219.
        auto image = make_image<TypeParam>(1, 1, [](int, int) { return 0x12DB7815u; });
        zo::stretch_tones(image, {20, 220}, true);
        // B goes from 21 to 1, G from 120 to 127 (0x7F) and R from 219 to 253 (0xFD), while alpha
        // stays 0x12.
        EXPECT_EQ(pixel_at(image, 0, 0), 0x12FD7F01u);
    }
    auto image = make_image<TypeParam>(2, 2, [](int, int) { return grey(5); });
    // Black above white breaks the precondition and must raise an assertion, seen here as a
    // non-empty text. Points from find_tone_points meet it, because crossed ones are swapped
    // there.
    EXPECT_NE(zo_test::assertion_text([&] { zo::stretch_tones(image, {30, 20}, true); }), "");
}

TYPED_TEST(edge_image_store, uniform_grey_is_stretched_to_white)
{
    // With 1 % of 100 pixels black and white meet at the image's one level.
    constexpr bool one_byte = is_one_byte<TypeParam>;
    auto image = make_image<TypeParam>(10, 10, [](int, int) { return grey(77, 0x33); });
    zo::edge_finder_options options;
    ASSERT_TRUE(zo::fill_grey_histogram(image, options));
    // k is 1 and the 100 pixels share level 77, so both walks stop there. The equal points then
    // saturate the image, which is why a uniform scan turns white and leaves nothing for the edge
    // transform to light.
    const zo::tone_points points = zo::find_tone_points(options.histogram, options.clip_percent, 10, 10);
    EXPECT_EQ(points.black, 77);
    EXPECT_EQ(points.white, 77);
    zo::stretch_tones(image, points, options.multi_threaded);
    EXPECT_EQ(pixel_at(image, 9, 9), one_byte ? 255u : grey(255, 0x33));
}

// The edge transform of one channel, written out as the rule reads.
unsigned transformed(unsigned a, unsigned b)
{
    // The difference has to be signed: where b is darker than a, an unsigned one would wrap to a
    // huge value and light the pixel. A difference of 1 gives 13, which the floor of 24 turns into
    // 0, so the faintest edge is 26; from 20 on, 13 * d exceeds 254 and is held at 255.
    const int d = static_cast<int>(b) - static_cast<int>(a);
    const int scaled = d <= 0 ? 0 : (13 * d <= 254 ? 13 * d : 255);
    return scaled <= 24 ? 0 : static_cast<unsigned>(scaled);
}

// Against a level of 100 the differences 1, 2, 10, 19 and 20 give 0, 26, 130, 247 and 255, and a
// darker b gives 0. Tags and the TIFF flag come from a, but alpha does not: it is 0xFF whatever a
// and b hold.
TYPED_TEST(edge_image_store, transform_lights_up_where_b_is_brighter)
{
    constexpr bool one_byte = is_one_byte<TypeParam>;
    const std::vector<unsigned> b_levels = {101, 102, 110, 119, 120, 100, 50, 255};
    const std::vector<unsigned> want = {0, 26, 130, 247, 255, 0, 0, 255};
    const int width = static_cast<int>(b_levels.size());
    auto a = make_image<TypeParam>(width, 1, [](int, int) { return grey(100, 0x10); });
    a.tags["Model"] = "scanner";
    a.is_tiff = true;
    const auto b = make_image<TypeParam>(width, 1, [&](int x, int) { return grey(b_levels[x], 0x20); });
    const auto edges = zo::transform_image(a, b, true);
    EXPECT_EQ(edges.tags, a.tags);
    EXPECT_TRUE(edges.is_tiff);
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(pixel_at(edges, x, 0), one_byte ? want[x] : grey(want[x], 0xFF)) << "b = " << b_levels[x];
    EXPECT_EQ(pixel_at(a, 0, 0), one_byte ? 100u : grey(100, 0x10)) << "a is not changed";

    // Random images around the vector width against the rule, channel by channel.
    std::mt19937 random(11);
    // The widths lie just below, at and just above 4 and 16 pixels, so rows end both on a full
    // group of pixels and with some left over.
    for (const int w : {1, 3, 4, 5, 15, 16, 17, 33}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        // Differences near the thresholds 1, 2, 19 and 20 are the interesting ones.
        const auto first = make_image<TypeParam>(w, 9, [&](int, int) { return random(); });
        const auto second = make_image<TypeParam>(w, 9, [&](int x, int y) {
            const std::uint32_t base = pixel_at(first, x, y);
            std::uint32_t out = 0;
            for (int channel = 0; channel < 4; ++channel) {
                // random() % 45 - 22 shifts a channel by -22 to 22; unrelated levels would mostly
                // give 0 or 255 and seldom come near a threshold. The clamp below keeps one
                // channel from spilling into the next. The fourth byte is shifted as well, to show
                // that alpha does not influence the result.
                const int level = static_cast<int>(base >> (8 * channel) & 0xFF) + static_cast<int>(random() % 45) - 22;
                out |= static_cast<std::uint32_t>(std::min(255, std::max(0, level))) << (8 * channel);
            }
            return out;
        });
        for_each_banding([&](bool multi_threaded) {
            const auto result = zo::transform_image(first, second, multi_threaded);
            for (int y = 0; y < 9; ++y) {
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t pa = pixel_at(first, x, y);
                    const std::uint32_t pb = pixel_at(second, x, y);
                    std::uint32_t expected = one_byte ? transformed(pa, pb) : 0xFF000000u;
                    for (int channel = 0; channel < 3 && !one_byte; ++channel)
                        expected |= transformed(pa >> (8 * channel) & 0xFF, pb >> (8 * channel) & 0xFF) << (8 * channel);
                    ASSERT_EQ(pixel_at(result, x, y), expected) << x << ", " << y;
                }
            }
            // Written into first's own pixels, the same edge image.
            auto in_place = first;
            zo::transform_image_in_place(in_place, second, multi_threaded);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(pixel_at(in_place, x, y), pixel_at(result, x, y)) << "in place " << x << ", " << y;
        });
    }
    // Both images must have the same size. A second image one column narrower has to raise an
    // assertion, since its rows have no pixel to pair with the last column of a.
    const auto smaller = make_image<TypeParam>(width - 1, 1, [](int, int) { return 0u; });
    EXPECT_NE(zo_test::assertion_text([&] { (void)zo::transform_image(a, smaller, true); }), "");
}

// Both corners of the box are inclusive, and its sides may come from different bands: (30, 1), (2,
// 9) and (16, 20) give left 2, top 1, right 30 and bottom 20. The cases in row 0 and column 0 make
// sure that 0 is taken as a position and not as nothing found.
TYPED_TEST(edge_image_store, bounding_box_of_the_lit_pixels)
{
    struct row {
        const char* name;
        std::vector<QPoint> lit;
        QRect want;
    };
    const int w = 40;
    const int h = 23;
    const row rows[] = {
        {"a single pixel", {{5, 7}}, QRect(QPoint(5, 7), QPoint(5, 7))},
        {"only in column 0", {{0, 12}}, QRect(QPoint(0, 12), QPoint(0, 12))},
        {"only in row 0", {{17, 0}}, QRect(QPoint(17, 0), QPoint(17, 0))},
        {"the two far corners", {{0, 0}, {w - 1, h - 1}}, QRect(0, 0, w, h)},
        {"spread over bands", {{30, 1}, {2, 9}, {16, 20}}, QRect(QPoint(2, 1), QPoint(30, 20))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto image = make_image<TypeParam>(w, h, [](int, int) { return 0xFF000000u; });
        // A level of 1 is enough to count as lit; there is no threshold here, because the
        // transform has already removed faint differences.
        for (const QPoint& p : r.lit)
            set_pixel(image, p.x(), p.y(), 0x010000u | 0x01u);
        for_each_banding([&](bool multi_threaded) { EXPECT_EQ(zo::calc_edges(image, multi_threaded), r.want); });
    }
    if (!is_one_byte<TypeParam>) {
        // Alpha alone does not light a pixel; any one colour channel does.
        auto image = make_image<TypeParam>(w, h, [](int, int) { return 0xFF000000u; });
        set_pixel(image, 3, 4, 0x00010000u);
        EXPECT_EQ(zo::calc_edges(image, true), QRect(3, 4, 1, 1));
    }

    // Random sparse images around the vector width against a plain search.
    std::mt19937 random(5);
    for (const int width : {1, 3, 4, 5, 15, 16, 17, 33, 65}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        for (int round = 0; round < 20; ++round) {
            // About one pixel in 97 gets a 1 in one of the three colour bytes and the others carry
            // only alpha. With so few lit pixels, one that is overlooked is likely to change the
            // box.
            const auto image = make_image<TypeParam>(width, 13, [&](int, int) {
                return random() % 97 == 0 ? (0x01u << (8 * (random() % 3))) : 0xAA000000u;
            });
            QRect want;
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < width; ++x)
                    if (colour_of(pixel_at(image, x, y), is_one_byte<TypeParam>) != 0)
                        want |= QRect(x, y, 1, 1);
            // Without a lit pixel calc_edges returns the whole image and not a null rectangle, so
            // such rounds can't be compared here. The narrow widths produce them often: 13 pixels
            // are mostly all dark.
            if (want.isNull())
                continue;
            for_each_banding([&](bool multi_threaded) { ASSERT_EQ(zo::calc_edges(image, multi_threaded), want); });
        }
    }
}

// The fallback is the full image, not an empty rectangle, and the 0 x 0 case takes the same way
// with the same warning. Expecting exactly one line also shows that the bands do not warn one by
// one.
TYPED_TEST(edge_image_store, no_lit_pixel_gives_the_whole_image_with_a_warning)
{
    struct row {
        int width;
        int height;
        const char* warning;
    };
    for (const row& r : {row{640, 480, "No edges found... 640 480 0 0"}, row{0, 0, "No edges found... 0 0 0 0"}}) {
        SCOPED_TRACE(r.warning);
        const auto image = make_image<TypeParam>(r.width, r.height, [](int, int) { return 0xFF000000u; });
        for_each_banding([&](bool multi_threaded) {
            zo_test::load_warning_capture warnings;
            EXPECT_EQ(zo::calc_edges(image, multi_threaded), QRect(0, 0, r.width, r.height));
            EXPECT_EQ(warnings.warnings(), QStringList{r.warning});
        });
    }
}

// QImage copies share their pixel data until one of them is written to, so the stretch has to
// detach first or the other holder would change as well. Equal points turn 0x40 into 255, which
// makes a write to the shared pixels show up.
TEST(edge_image, a_crossbreed_sharing_its_pixels_takes_its_own_copy_before_the_stretch)
{
    QImage shared(3, 2, QImage::Format_ARGB32);
    shared.fill(0xFF404040u);
    zo::image_unified<c> image;
    static_cast<QImage&>(image) = shared;   // shares the pixel data
    zo::stretch_tones(image, {0x40, 0x40}, true);
    EXPECT_EQ(shared.pixel(1, 1), 0xFF404040u);
    EXPECT_EQ(image.pixel(1, 1), 0xFFFFFFFFu);
}

// These two stores can hold one byte a pixel, but the edge steps take them only with four.
// Counting must fail before the histogram is marked valid, or later steps would use it as a
// finished one. The finder itself still accepts a grey FreeImage scan, because it works on it as
// 32 bits.
TEST(edge_image, one_byte_freeimage_and_crossbreed_images_are_refused)
{
    zo::image_unified<f> bitmap(zo::image_freeimage(4, 3, static_cast<unsigned char>(9)));
    zo::image_unified<c> picture{QImage(4, 3, QImage::Format_Grayscale8)};
    ASSERT_EQ(bitmap.bytes_per_pixel(), 1);
    ASSERT_EQ(picture.bytes_per_pixel(), 1);
    zo::edge_finder_options options;
    EXPECT_NE(zo_test::assertion_text([&] { (void)zo::fill_grey_histogram(bitmap, options); }), "");
    EXPECT_FALSE(options.histogram_valid);
    EXPECT_NE(zo_test::assertion_text([&] { zo::stretch_tones(bitmap, {0, 10}, true); }), "");
    EXPECT_NE(zo_test::assertion_text([&] { (void)zo::transform_image(bitmap, bitmap, true); }), "");
    EXPECT_NE(zo_test::assertion_text([&] { (void)zo::calc_edges(picture, true); }), "");
    EXPECT_NE(zo_test::assertion_text([&] { zo::stretch_tones(picture, {0, 10}, false); }), "");
}

} // namespace
