#include "zo/filters/edge_angle.h"

#include "filter_test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace filters_test;

TEST(interquartile_mean, mean_of_the_sorted_middle_half)
{
    struct row {
        const char* name;
        std::vector<float> values;
        float want;
    };
    const row rows[] = {
        {"eight slopes", {5, 1, 4, 2, 8, 3, 7, 6}, 4.5f},
        {"seven keep indices 1 and 2 of the sorted values", {70, 10, 60, 20, 50, 30, 40}, 25.0f},
        {"four keep the middle two", {4, 1, 3, 2}, 2.5f},
        {"three keep none", {1, 2, 3}, 0.0f},
        {"one", {7}, 0.0f},
        {"none", {}, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<float> values = r.values;
        const float mean = zo::interquartile_mean(values);
        EXPECT_FALSE(std::isnan(mean));
        EXPECT_EQ(mean, r.want);
    }
}

// The stores of estimate_edge_angle, S3 included.
using s3 = zo::image_simple<3, unsigned char>;

template <typename Impl>
class estimate_edge_angle_test : public ::testing::Test {};
using angle_stores = ::testing::Types<s1, s3, s4, c, f>;
TYPED_TEST_SUITE(estimate_edge_angle_test, angle_stores);

// A dark image of the store with pixels set through their bytes: colour holds B, G, R (and A);
// one-byte pixels take B alone, three-byte pixels B, G, R.
template <typename Impl>
struct painter {
    zo::image_unified<Impl> image;
    zo::image_rows rows;
    painter(int width, int height)
        : image(width, height)
    {
        rows = zo::rows_of(image);
        for (int y = 0; y < height; ++y)
            std::memset(rows.row(y), 0, static_cast<std::size_t>(width) * rows.bytes_per_pixel);
    }
    void set(int x, int y, std::uint32_t colour)
    {
        std::memcpy(rows.row(y) + static_cast<std::ptrdiff_t>(x) * rows.bytes_per_pixel, &colour,
                    static_cast<std::size_t>(rows.bytes_per_pixel));
    }
    // A band of band_width pixels whose left column moves by drift on every sampled row (rows
    // 1 + 15 k sit in step k).
    void band(int left, int band_width, int drift, std::uint32_t colour)
    {
        for (int y = 0; y < rows.height; ++y) {
            const int x0 = left + (y - 1) / 15 * drift;
            for (int x = x0; x < x0 + band_width; ++x)
                set(x, y, colour);
        }
    }
};

constexpr std::uint32_t white = 0xFFFFFFFFu;

TYPED_TEST(estimate_edge_angle_test, drifting_bands_give_the_arc_tangent_of_the_drift)
{
    struct row {
        const char* name;
        int drift;
        float want;
    };
    const row rows[] = {
        {"one column right per 15 rows", 1, 3.814075f},
        {"two columns left per 15 rows", -2, -7.594644f},
        {"no drift", 0, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        painter<TypeParam> p(200, 100);
        p.band(80, 20, r.drift, white);
        EXPECT_FLOAT_EQ(p.image.estimate_edge_angle(QRect()), r.want);
    }
}

TYPED_TEST(estimate_edge_angle_test, the_bright_threshold_and_alpha)
{
    const bool one_byte = std::is_same<TypeParam, s1>::value;
    struct row {
        const char* name;
        std::uint32_t colour;
        std::uint32_t byte;
        bool bright;
    };
    const row rows[] = {
        {"at the threshold", 0x00818180u, 128, false},   // B + G + R = 386
        {"just above", 0x00818181u, 129, true},          // 387
        {"alpha alone", 0xFF000000u, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        painter<TypeParam> p(200, 100);
        p.band(80, 20, 1, one_byte ? r.byte : r.colour);
        EXPECT_FLOAT_EQ(p.image.estimate_edge_angle(QRect()), r.bright ? 3.814075f : 0.0f);
    }
}

TYPED_TEST(estimate_edge_angle_test, too_few_samples_give_zero_never_nan)
{
    struct row {
        const char* name;
        int height;
        float want;
    };
    // Sampled rows 1, 16, 31, 46, 61 lie below height - 2 from height 64 on.
    const row rows[] = {
        {"height 3: no sampled row", 3, 0.0f},
        {"two samples", 20, 0.0f},
        {"four samples, three slopes", 63, 0.0f},
        {"five samples, four slopes", 64, 3.814075f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        painter<TypeParam> p(100, r.height);
        p.band(20, 10, 1, white);
        const float angle = p.image.estimate_edge_angle(QRect());
        EXPECT_FALSE(std::isnan(angle));
        EXPECT_FLOAT_EQ(angle, r.want);
    }
    EXPECT_EQ(zo::image_unified<TypeParam>().estimate_edge_angle(QRect()), 0.0f) << "no pixels";
}

TYPED_TEST(estimate_edge_angle_test, the_area_right_column_is_never_looked_at)
{
    // A band drifting right and a fixed line in column 150. In an area whose right column is 150
    // the line is never seen; over the whole image it moves the midpoints.
    painter<TypeParam> p(200, 100);
    p.band(20, 5, 1, white);
    for (int y = 0; y < 100; ++y)
        p.set(150, y, white);
    EXPECT_FLOAT_EQ(p.image.estimate_edge_angle(QRect(QPoint(0, 0), QPoint(150, 99))), 3.814075f);
    EXPECT_NE(p.image.estimate_edge_angle(QRect()), 3.814075f);
    // An area beyond the image is clamped to it.
    EXPECT_FLOAT_EQ(p.image.estimate_edge_angle(QRect(QPoint(-50, -50), QPoint(150, 500))), 3.814075f);
}

// A lit rectangle of 2 * half_width x 2 * half_height (360 x 240 unless told) about the centre of
// a dark 600 x 450 image, turned clockwise by degrees: the rows through its corners run from a
// side to a top or bottom edge. Ragged sides reach up to 3 pixels further or less on each row,
// as the ends of a real film edge wander, so the lit span of sampled rows changes width by up to
// 12 columns where it crosses only the sides.
template <typename Impl>
painter<Impl> turned_rectangle(float degrees, bool ragged = false, double half_width = 180.0,
                               double half_height = 120.0)
{
    painter<Impl> p(600, 450);
    const double a = static_cast<double>(degrees) * 3.141592653589793 / 180.0;
    for (int y = 0; y < 450; ++y) {
        const double reach = half_width + (ragged ? 3.0 * ((y * 7919 % 13) - 6) / 6.0 : 0.0);
        for (int x = 0; x < 600; ++x) {
            const double dx = x - 300.0;
            const double dy = y - 225.0;
            const double u = dx * std::cos(a) + dy * std::sin(a);
            const double v = -dx * std::sin(a) + dy * std::cos(a);
            if (std::abs(u) <= reach && std::abs(v) <= half_height)
                p.set(x, y, white);
        }
    }
    return p;
}

// read_edge_angle gives the estimate bit for bit and says whether it is a tilt: not where rows
// through a top or bottom edge reach the middle half of the slopes and the reading lies beyond
// what a landscape frame gives within range (5 degrees), nor at 45 degrees or more.
TYPED_TEST(estimate_edge_angle_test, the_reading_is_the_estimate_and_tells_a_tilt_from_none)
{
    struct row {
        const char* name;
        std::function<painter<TypeParam>()> make;
        const char* why;   // null: a tilt
    };
    const char* crossing = "top and bottom edges";
    const char* steep = "beyond what rows";
    const row rows[] = {
        {"upright rectangle", [] { return turned_rectangle<TypeParam>(0.0f); }, nullptr},
        {"3 degrees: its corner rows stay in the tails", [] { return turned_rectangle<TypeParam>(3.0f); }, nullptr},
        {"-3 degrees", [] { return turned_rectangle<TypeParam>(-3.0f); }, nullptr},
        {"3 degrees with ragged sides", [] { return turned_rectangle<TypeParam>(3.0f, true); }, nullptr},
        {"-5 degrees with ragged sides", [] { return turned_rectangle<TypeParam>(-5.0f, true); }, nullptr},
        {"an upright 240 x 360 rectangle at 10 degrees with ragged sides: its corner rows stay in the tails",
         [] { return turned_rectangle<TypeParam>(10.0f, true, 120.0, 180.0); }, nullptr},
        {"-10 degrees: its corner rows reach the middle and it reads 47",
         [] { return turned_rectangle<TypeParam>(-10.0f); }, crossing},
        {"10 degrees: its corner rows reach the middle, yet it reads under half a degree, as a tilt within range would",
         [] { return turned_rectangle<TypeParam>(10.0f); }, nullptr},
        {"a band of 14 columns per 15 rows", [] {
             painter<TypeParam> p(200, 100);
             p.band(10, 10, 14, white);
             return p;
         }, nullptr},
        {"a band of 16 columns per 15 rows", [] {
             painter<TypeParam> p(200, 100);
             p.band(10, 10, 16, white);
             return p;
         }, steep},
        {"a band of 16 columns per 15 rows to the left", [] {
             painter<TypeParam> p(200, 100);
             p.band(180, 10, -16, white);
             return p;
         }, steep},
        {"nothing lit", [] { return painter<TypeParam>(200, 100); }, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const painter<TypeParam> p = r.make();
        const zo::edge_angle_reading reading = zo::read_edge_angle(p.image, QRect());
        const float estimate = p.image.estimate_edge_angle(QRect());
        EXPECT_EQ(std::memcmp(&reading.angle, &estimate, sizeof estimate), 0) << reading.angle << " " << estimate;
        if (r.why == nullptr) {
            EXPECT_TRUE(reading.unmeasurable.isEmpty()) << reading.angle << ": " << reading.unmeasurable.toStdString();
        } else {
            EXPECT_TRUE(reading.unmeasurable.contains(r.why))
                << reading.angle << ": " << reading.unmeasurable.toStdString();
        }
    }
}

} // namespace
