#include "zo/image/image_scale.h"

#include "zo/core/option_registry.h"
#include "zo/io/image_freeimage.h"
#include "support/stream_capture.h"
#include "support/image_assertion_text.h"
#include "support/geometry_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using s1_record = zo::image_unified<zo::image_simple<1, unsigned char>>;
using s4_record = zo::image_unified<zo::image_simple<4, unsigned char>>;
using c_record = zo::image_unified<zo::image_crossbreed>;
using f_record = zo::image_unified<zo::image_freeimage>;

template <typename Record>
class scaled : public ::testing::Test {};
using records = ::testing::Types<s1_record, s4_record, c_record, f_record>;
TYPED_TEST_SUITE(scaled, records);

// The pixel sizes a store holds: the FreeImage store both 1 and 4 bytes.
template <typename Record>
std::vector<int> pixel_sizes()
{
    if constexpr (std::is_same<Record, f_record>::value)
        return {1, 4};
    else
        return {Record(1, 1).bytes_per_pixel()};
}

// A new image of that pixel size whose pixels hold value(x, y) in every byte.
template <typename Record, typename F>
Record image_of(int width, int height, int bytes_per_pixel, F value)
{
    Record image = [&] {
        if constexpr (std::is_same<Record, f_record>::value)
            return Record(width, height, bytes_per_pixel);
        else
            return Record(width, height);
    }();
    zo_test::fill_with(zo::rows_of(image), value);
    return image;
}

template <typename Record>
Record row_of(const std::vector<int>& values, int bytes_per_pixel)
{
    return image_of<Record>(static_cast<int>(values.size()), 1, bytes_per_pixel, [&](int x, int) { return values[x]; });
}

template <typename Record>
std::vector<int> values_of(const Record& image)
{
    return zo_test::first_channel(zo::rows_of(image));
}

TYPED_TEST(scaled, upscales_with_the_kernel_of_the_pixel_size)
{
    zo_test::stdout_capture timing_lines;
    for (const int bytes : pixel_sizes<TypeParam>()) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes per pixel");
        // The one-byte kernel samples almost half a pixel further left than the four-byte one.
        const TypeParam two = row_of<TypeParam>({0, 255}, bytes).scaled_bilinear(4, 1);
        const TypeParam three = row_of<TypeParam>({0, 100, 200}, bytes).scaled_bilinear(6, 1);
        if (bytes == 1) {
            EXPECT_EQ(values_of(two), (std::vector<int>{0, 7, 135, 255}));
            EXPECT_EQ(values_of(three), (std::vector<int>{0, 3, 53, 103, 153, 200}));
        } else {
            EXPECT_EQ(values_of(two), (std::vector<int>{0, 127, 255, 255}));
            EXPECT_EQ(values_of(three), (std::vector<int>{0, 50, 100, 150, 200, 200}));
            zo_test::expect_channels_alike(zo::rows_of(three));
        }
        EXPECT_TRUE(two.tags.empty());
    }
    EXPECT_NE(timing_lines.text().find(" \t<- upscaling"), std::string::npos);
}

TYPED_TEST(scaled, interpolates_both_axes_when_only_one_side_grows)
{
    zo_test::stdout_capture timing_lines;
    for (const int bytes : pixel_sizes<TypeParam>()) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes per pixel");
        // Rows of the value y; 200 x 50 from 100 x 100 takes the upscaling path, so rows are sampled,
        // not averaged (an average of rows 2y and 2y + 1 would give 2y + 1).
        const auto source = image_of<TypeParam>(100, 100, bytes, [](int, int y) { return y; });
        const TypeParam result = source.scaled_bilinear(200, 50);
        ASSERT_EQ(result.rect(), QRect(0, 0, 200, 50));
        const std::vector<int> values = values_of(result);
        for (int y = 0; y < 50; ++y) {
            // Four bytes: row 2y alone (vertical weight 0). One byte: 480/1024 of a row up, so
            // rows 2y - 1 and 2y at weights 120 and 136, which gives 2y - 1.
            const int want = bytes == 4 ? 2 * y : (y == 0 ? 0 : 2 * y - 1);
            ASSERT_EQ(values[y * 200 + 17], want) << "row " << y;
        }
    }
}

TYPED_TEST(scaled, averages_areas_exactly_along_rows_and_then_columns)
{
    zo_test::stdout_capture timing_lines;
    struct row {
        const char* name;
        std::vector<int> in;
        std::vector<int> want;   // to 2 values
    };
    const row rows[] = {{"four to two", {10, 20, 30, 40}, {15, 35}},
                        {"three to two: 13.33 and 26.67", {10, 20, 30}, {13, 27}},
                        {"five to two", {10, 20, 30, 40, 50}, {18, 42}}};
    for (const int bytes : pixel_sizes<TypeParam>()) {
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.name << ", " << bytes << " bytes per pixel");
            const auto across = row_of<TypeParam>(r.in, bytes);
            EXPECT_EQ(values_of(across.scaled_bilinear(2, 1)), r.want);
            const int n = static_cast<int>(r.in.size());
            const auto down = image_of<TypeParam>(1, n, bytes, [&](int, int y) { return r.in[y]; });
            EXPECT_EQ(values_of(down.scaled_bilinear(1, 2)), r.want);
        }
        // Both passes: rows 10 20 30 40 / 30 40 50 60 to 2 x 1.
        const auto block = image_of<TypeParam>(4, 2, bytes, [](int x, int y) { return 10 + 10 * x + 20 * y; });
        const TypeParam two = block.scaled_bilinear(2, 1);
        EXPECT_EQ(values_of(two), (std::vector<int>{25, 45}));
        zo_test::expect_channels_alike(zo::rows_of(two));
        // Equal sizes go through the averaging with weights of exactly 1.
        const auto pattern = image_of<TypeParam>(37, 23, bytes, [](int x, int y) { return (x * 11 + y * 29) & 0xFF; });
        EXPECT_EQ(values_of(pattern.scaled_bilinear(37, 23)), values_of(pattern));
    }
    EXPECT_EQ(timing_lines.text().find("upscaling"), std::string::npos);
}

// The averaging of one line done the slow, obvious way: S values to D results, each the mean of
// S / D values, shares counted in units of 1/D, single precision, halves away from zero.
std::vector<int> average_line(const std::vector<int>& v, int d)
{
    const int s = static_cast<int>(v.size());
    const float scale = static_cast<float>(d) / static_cast<float>(s);
    std::vector<int> out;
    int e = s;
    float sum = 0.0f;
    int k = 0;
    while (static_cast<int>(out.size()) < d) {
        const float value = static_cast<float>(v[std::min(k, s - 1)]);
        if (e >= d) {
            sum = sum + value;
            ++k;
            e -= d;
            continue;
        }
        if (e > 0) {
            sum = sum + value * (static_cast<float>(e) / static_cast<float>(d));
            e -= d;
        }
        out.push_back(static_cast<int>(std::roundf(sum * scale)));
        if (e != 0) {
            sum = value * (static_cast<float>(-e) / static_cast<float>(d));
            ++k;
            e += s;
        } else {
            sum = 0.0f;
            e = s;
        }
    }
    return out;
}

TYPED_TEST(scaled, averages_like_the_line_rule_applied_to_rows_then_columns)
{
    zo_test::stdout_capture timing_lines;
    struct size_row {
        QSize from;
        QSize to;
    };
    // Odd ratios, a single result, and 600 columns in one band (more than one column group).
    const size_row sizes[] = {{{37, 23}, {5, 7}}, {{300, 7}, {299, 3}}, {{13, 60}, {1, 1}}, {{600, 9}, {600, 4}}};
    struct option_reset {
        ~option_reset() { zo::clear_int_option("custom_core_count"); }
    } reset;
    for (const int bands : {0, 1}) {
        if (bands == 1)
            zo::set_int_option("custom_core_count", 1);
        for (const int bytes : pixel_sizes<TypeParam>()) {
            for (const size_row& r : sizes) {
                SCOPED_TRACE(testing::Message() << r.from.width() << " x " << r.from.height() << " to " << r.to.width()
                                                << " x " << r.to.height() << ", " << bytes << " bytes");
                TypeParam source = image_of<TypeParam>(r.from.width(), r.from.height(), bytes, [](int, int) { return 0; });
                zo_test::fill_pattern(zo::rows_of(source), r.from.width() + 7u * r.from.height());
                const zo::image_rows in = zo::rows_of(source);
                const TypeParam result = source.scaled_bilinear(r.to.width(), r.to.height());
                const zo::image_rows got = zo::rows_of(result);
                for (int b = 0; b < bytes; ++b) {
                    std::vector<std::vector<int>> rows;
                    for (int y = 0; y < r.from.height(); ++y) {
                        std::vector<int> line;
                        for (int x = 0; x < r.from.width(); ++x)
                            line.push_back(zo_test::pixel_at(in, x, y)[b]);
                        rows.push_back(average_line(line, r.to.width()));
                    }
                    for (int x = 0; x < r.to.width(); ++x) {
                        std::vector<int> column;
                        for (int y = 0; y < r.from.height(); ++y)
                            column.push_back(rows[y][x]);
                        const std::vector<int> want = average_line(column, r.to.height());
                        for (int y = 0; y < r.to.height(); ++y)
                            ASSERT_EQ(zo_test::pixel_at(got, x, y)[b], want[y]) << "(" << x << ", " << y << ") byte " << b;
                    }
                }
            }
        }
    }
}

TYPED_TEST(scaled, leaves_no_pixel_undefined_for_sides_below_one)
{
    zo_test::stdout_capture timing_lines;
    // Opaque white for the crossbreed, zeros for the other stores.
    const int blank = std::is_same<TypeParam, c_record>::value ? 255 : 0;
    for (const int bytes : pixel_sizes<TypeParam>()) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes per pixel");
        const auto source = image_of<TypeParam>(20, 20, bytes, [](int x, int y) { return 1 + x + y; });
        for (const QSize request : {QSize(0, 0), QSize(-5, 3), QSize(3, -1)}) {
            const TypeParam result = source.scaled_bilinear(request.width(), request.height());
            EXPECT_EQ(result.rect().size(), QSize(request.width() < 1 ? 10 : request.width(),
                                                  request.height() < 1 ? 10 : request.height()));
            for (const int v : zo_test::pixel_bytes(zo::rows_of(result)))
                ASSERT_EQ(v, blank);
        }
    }
    if constexpr (zo::is_image_simple<TypeParam>::value) {
        const TypeParam empty(0, 0);
        for (const int v : zo_test::pixel_bytes(zo::rows_of(empty.scaled_bilinear(4, 3))))
            ASSERT_EQ(v, 0);
    }
}

TYPED_TEST(scaled, keeps_positions_inside_sources_wider_than_16_bits)
{
    zo_test::stdout_capture timing_lines;
    for (const int bytes : pixel_sizes<TypeParam>()) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes per pixel");
        // Wider than 65536 (and 32767): twice as wide, so result pixel 2m samples near source m.
        const int width = 70000;
        const auto wide = image_of<TypeParam>(width, 2, bytes, [](int x, int) { return x % 251; });
        const std::vector<int> values = values_of(wide.scaled_bilinear(2 * width, 2));
        const int m = 66000;
        const int want = bytes == 4 ? m % 251 : ((m - 1) % 251 * 120 + m % 251 * 136) >> 8;
        EXPECT_EQ(values[2 * m], want);
        EXPECT_EQ(values[2 * width - 1], (width - 1) % 251);
        // A magnification above 480 takes the one-byte kernel past the last column: it holds there.
        const std::vector<int> huge = values_of(row_of<TypeParam>({0, 255}, bytes).scaled_bilinear(2000, 1));
        EXPECT_EQ(huge.back(), 255);
    }
}

// Rows of `bytes_per_pixel`-byte pixels in a buffer of the test's own.
struct row_buffer {
    std::vector<unsigned char> bytes;
    zo::image_rows rows;

    row_buffer(int width, int height, int bytes_per_pixel)
        : bytes(static_cast<std::size_t>(width) * height * bytes_per_pixel + 16)
    {
        rows.origin = bytes.data();
        rows.width = width;
        rows.height = height;
        rows.bytes_per_pixel = bytes_per_pixel;
        rows.stride = static_cast<std::ptrdiff_t>(width) * bytes_per_pixel;
    }
};

TEST(scale_kernels, fixed_point_positions_stay_exact_past_two_million_columns)
{
    // 1024 × the column leaves int from 2^21 columns on; there the positions fell to column 0.
    const int width = 2200000;
    const int m = 2150000;
    const auto value = [](int x, int) { return x % 251; };

    row_buffer grey(width, 1, 1);
    zo_test::fill_with(grey.rows, value);
    row_buffer twice(2 * width, 2, 1);
    zo::upscale_bilinear_bpp1(grey.rows, twice.rows, 0, 1);
    // Twice as wide: result pixel 2m samples 478/1024 before source m (weights 120 and 136).
    EXPECT_EQ(zo_test::pixel_at(twice.rows, 2 * m, 0)[0], ((m - 1) % 251 * 120 + m % 251 * 136) >> 8);
    EXPECT_EQ(zo_test::pixel_at(twice.rows, 2 * width - 1, 1)[0], (width - 1) % 251);

    row_buffer colour(width, 1, 4);
    zo_test::fill_with(colour.rows, value);
    row_buffer same(width, 1, 4);
    zo::scale_nearest_fixed_point_bpp4(colour.rows, same.rows, 0, 0);
    // At equal sizes pixel x shows source pixel x + 1; the last column repeats.
    EXPECT_EQ(zo_test::pixel_at(same.rows, m, 0)[0], (m + 1) % 251);
    EXPECT_EQ(zo_test::pixel_at(same.rows, width - 1, 0)[3], (width - 1) % 251);
}

// The FreeImage store's nearest-pixel rules are its own (tests/zo/io).
template <typename Record>
class scaled_fast : public ::testing::Test {};
using own_stores = ::testing::Types<s1_record, s4_record, c_record>;
TYPED_TEST_SUITE(scaled_fast, own_stores);

TYPED_TEST(scaled_fast, copies_an_empty_source_or_takes_the_left_end_of_each_span)
{
    zo_test::stdout_capture timing_lines;
    const int bytes = TypeParam(1, 1).bytes_per_pixel();
    const auto row = row_of<TypeParam>({10, 20, 30, 40}, bytes);
    EXPECT_EQ(values_of(row.scaled_fast(2, 1)), (std::vector<int>{10, 30}));
    EXPECT_EQ(values_of(row.scaled_fast(3, 1)), (std::vector<int>{10, 20, 30}));
    const TypeParam one = row.scaled_fast(0, 0);
    EXPECT_EQ(one.rect(), QRect(0, 0, 1, 1));
    EXPECT_EQ(values_of(one), (std::vector<int>{10}));
    zo_test::expect_channels_alike(zo::rows_of(row.scaled_fast(7, 3)));

    TypeParam empty(0, 5);
    empty.tags[QStringLiteral("Make")] = QStringLiteral("Orvanta");
    empty.is_tiff = true;
    const TypeParam copy = empty.scaled_fast(4, 4);
    EXPECT_EQ(copy.rect().width(), 0);
    EXPECT_EQ(copy.tags, empty.tags);
    EXPECT_TRUE(copy.is_tiff);
    TypeParam tagged = row;
    tagged.tags[QStringLiteral("Make")] = QStringLiteral("Orvanta");
    EXPECT_TRUE(tagged.scaled_fast(2, 2).tags.empty());
}

// The thumbnail worker scales while the GUI thread does the same with its own images; here two
// threads scale one shared source at once, and both get the single-threaded result every time.
TEST(scaled_crossbreed, fast_scaling_is_safe_from_two_threads_at_once)
{
    zo_test::stdout_capture timing_lines;
    c_record source(640, 480);
    zo_test::fill_pattern(zo::rows_of(source), 5);
    const std::vector<unsigned char> want = zo_test::pixel_bytes(zo::rows_of(source.scaled_fast(160, 120)));
    std::vector<int> failures(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const c_record thumbnail = source.scaled_fast(160, 120);
                if (zo_test::pixel_bytes(zo::rows_of(thumbnail)) != want)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));
}

TEST(scaled_crossbreed, refuses_pixels_of_other_than_32_bits)
{
    zo_test::stdout_capture timing_lines;
    QImage grey(6, 4, QImage::Format_Grayscale8);
    grey.fill(9);
    const c_record source{grey};
    EXPECT_NE(zo_test::assertion_text([&] { (void)source.scaled_fast(3, 2); }).find("\"bpp_==4\""), std::string::npos);
    EXPECT_NE(zo_test::assertion_text([&] { (void)source.scaled_bilinear(3, 2); }).find("\"bpp_==4\""),
              std::string::npos);
}

} // namespace
