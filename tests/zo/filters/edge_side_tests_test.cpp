/*
 * GoogleTest cases, mostly tables, for the checks that decide whether one side of an image still
 * counts as touched. Small builders turn runs of pixels into a line; a check gets that line, the
 * side length, a label and the options, and answers through the touching flag and its debug
 * messages. The cluster check clears the flag when the lit runs are few and cover too little of
 * the side, the interval check when one window of grey levels covers enough of it. Log texts are
 * compared word for word, so rewording a message breaks these tests.
 */
#include "zo/filters/edge_side_tests.h"

#include "support/message_capture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using zo::pixel_argb;

// A line of 32-bit pixels from runs of (count, 0xAARRGGBB).
std::vector<pixel_argb> line_of(std::initializer_list<std::pair<int, std::uint32_t>> runs)
{
    std::vector<pixel_argb> line;
    // Counts must not be negative: the cast to size_t would turn -1 into a huge length. A count of
    // 0 adds nothing.
    for (const auto& run : runs)
        line.insert(line.end(), static_cast<std::size_t>(run.first), pixel_argb(run.second));
    return line;
}

constexpr std::uint32_t black = 0xFF000000u;   // alpha alone is black
// Alpha is 0 and green has its lowest non-zero value, so the pixel counts as lit by its colour
// bits alone, however dark.
constexpr std::uint32_t edge = 0x00000100u;    // G 1

QStringList debug_lines(const zo_test::message_capture& capture)
{
    // Keeps the order of the messages and cuts the seven characters of the prefix, so the tables
    // can hold the bare text. Messages of other levels drop out and can't fail a comparison.
    QStringList lines;
    for (const QString& m : capture.messages())
        if (m.startsWith("Debug: "))
            lines << m.mid(7);
    return lines;
}

TEST(find_clusters, runs_of_non_black_pixels_in_order)
{
    struct row {
        const char* name;
        std::vector<pixel_argb> line;
        std::vector<std::uint64_t> want;
    };
    // In the last row the runs of 2, 1 and 4 are lit through green, red and blue in turn. The
    // final run has no black pixel after it, so it must be closed by the end of the line.
    const row rows[] = {
        {"empty", {}, {}},
        {"all black, alpha set", line_of({{5, black}}), {}},
        {"all lit", line_of({{7, edge}}), {7}},
        {"runs at both ends", line_of({{2, edge}, {3, black}, {1, 0x00010000u}, {1, black}, {4, 0x00000001u}}),
         {2, 1, 4}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::find_clusters(r.line), r.want);
    }
}

TEST(test_side_clusters, keeps_a_side_whose_runs_reach_the_share)
{
    struct row {
        const char* name;
        std::vector<pixel_argb> line;
        std::uint64_t max_clusters;
        bool want;
        QStringList log;
    };
    const auto ten_and_fifteen = line_of({{10, edge}, {5, black}, {15, edge}, {70, black}});
    // Two cases keep the flag: runs that together reach the share, as 10 + 15 = 25 against 20, or
    // more runs than max_clusters, where the share isn't weighed and only the count is logged. The
    // flag falls when the runs are few enough but too short, as 10 + 9 = 19, or when there are
    // none.
    const row rows[] = {
        {"runs 10 and 15 of 100 at 0.2", ten_and_fifteen, 2, true,
         {"left: Found 2 clusters in 100 pixels.", "left: Clusters are large enough (25/20 pixels).",
          "left: touching 1 -> 1 (clusters are 25.000000% of side, must be at least 20.000000%)"}},
        {"runs of 10 and 9 do not reach 20", line_of({{10, edge}, {1, black}, {9, edge}, {80, black}}), 2, false,
         {"left: Found 2 clusters in 100 pixels.",
          "left: touching 1 -> 0 (clusters are 19.000000% of side, must be at least 20.000000%)"}},
        {"an all-black line", line_of({{100, black}}), 2, false,
         {"left: Found 0 clusters in 100 pixels.",
          "left: touching 1 -> 0 (clusters are 0.000000% of side, must be at least 20.000000%)"}},
        {"three runs with at most two: flag kept", line_of({{1, edge}, {1, black}, {1, edge}, {1, black}, {96, edge}}),
         2, true, {"left: Found 3 clusters in 100 pixels."}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::edge_finder_options options;
        options.max_clusters = r.max_clusters;
        options.min_cluster_share = 0.2f;
        // Set anew for each row, so a false result can only come from the check. The capture is
        // new for each row too, which keeps the logs apart.
        bool touching = true;
        zo_test::message_capture capture;
        zo::edge_finder::test_side_clusters(r.line, touching, 100, "left", options);
        EXPECT_EQ(touching, r.want);
        EXPECT_EQ(debug_lines(capture), r.log);
    }
}

TEST(test_side_clusters, one_byte_lines_follow_the_same_rule)
{
    std::vector<unsigned char> line(100, 0);
    for (int i = 0; i < 10; ++i)
        line[static_cast<std::size_t>(i)] = 1;
    for (int i = 15; i < 30; ++i)
        line[static_cast<std::size_t>(i)] = 200;
    // The options keep their defaults, so the expected 25/20 also pins the default share to 20 of
    // 100 pixels and the default run limit to at least two.
    zo::edge_finder_options options;
    bool touching = true;
    zo_test::message_capture capture;
    zo::edge_finder::test_side_clusters(line, touching, 100, "top", options);
    EXPECT_TRUE(touching);
    EXPECT_EQ(capture.count_containing("top: Clusters are large enough (25/20 pixels)."), 1);
}

// A line of greys: (count, level) runs, as B = G = R = level.
std::vector<pixel_argb> greys(std::initializer_list<std::pair<int, unsigned>> runs)
{
    // A level must stay within 0..255, or the shifts would spill it into the next channel.
    std::vector<pixel_argb> line;
    for (const auto& run : runs)
        line.insert(line.end(), static_cast<std::size_t>(run.first),
                    pixel_argb(0xFF000000u | run.second << 16 | run.second << 8 | run.second));
    return line;
}

TEST(test_side_interval, clears_a_side_whose_grey_sits_in_one_window)
{
    struct row {
        const char* name;
        std::vector<pixel_argb> line;
        int width;
        bool want;
        QStringList log;
    };
    // The logged offset is the index of the window, not its first level: with width 8, levels
    // 16..23 are window 2. Only whole windows exist, so width 7 gives 256 / 7 = 36 of them, ending
    // at level 251. Reaching the share exactly clears the flag, as 920 of 1000 does at 0.92.
    // Offset -1 with a count of 0 means that no window held a pixel.
    const row rows[] = {
        {"920 of 1000 in 16..23", greys({{460, 16}, {460, 23}, {80, 200}}), 8, false,
         {"bottom: Found max interval of size 8 at offset 2 (920, 92.000000% of side)",
          "bottom: touching 1 -> 0 (biggest window is 92.000000% of side, must be at least 92.000000%)"}},
        {"919 of 1000 in 16..23", greys({{460, 16}, {459, 23}, {81, 200}}), 8, true,
         {"bottom: Found max interval of size 8 at offset 2 (919, 91.900002% of side)"}},
        {"equal windows: the lower wins", greys({{500, 9}, {500, 100}}), 8, true,
         {"bottom: Found max interval of size 8 at offset 1 (500, 50.000000% of side)"}},
        {"width 7: 36 windows, levels 252..255 in none", greys({{1000, 253}}), 7, true,
         {"bottom: Found max interval of size 7 at offset -1 (0, 0.000000% of side)"}},
        {"width 7: level 251 in window 35", greys({{1000, 251}}), 7, false,
         {"bottom: Found max interval of size 7 at offset 35 (1000, 100.000000% of side)",
          "bottom: touching 1 -> 0 (biggest window is 100.000000% of side, must be at least 92.000000%)"}},
        {"width 0: no window", greys({{1000, 50}}), 0, true,
         {"bottom: Found max interval of size 0 at offset -1 (0, 0.000000% of side)"}},
        {"width -4: no window", greys({{1000, 50}}), -4, true,
         {"bottom: Found max interval of size -4 at offset -1 (0, 0.000000% of side)"}},
        {"width 257: no window", greys({{1000, 50}}), 257, true,
         {"bottom: Found max interval of size 257 at offset -1 (0, 0.000000% of side)"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::edge_finder_options options;
        options.interval_width = r.width;
        options.min_interval_share = 0.92f;
        // The caller owns the histogram. If the 7 in each level were kept, a window of 8 would
        // count 56 too many and the 919 row would pass 920.
        std::array<std::uint64_t, 256> histogram;
        histogram.fill(7);   // left over from another side: zeroed first
        bool touching = true;
        zo_test::message_capture capture;
        zo::edge_finder::test_side_interval(r.line, touching, 1000, "bottom", options, histogram);
        EXPECT_EQ(touching, r.want);
        EXPECT_EQ(debug_lines(capture), r.log);
    }
}

TEST(test_side_interval, grey_is_the_truncated_third_of_r_g_b)
{
    // (255, 255, 254): 764 / 3.0f = 254.67, counted at 254: with width 1 it is window 254.
    const std::vector<pixel_argb> line(10, pixel_argb(0x00FFFFFEu));
    zo::edge_finder_options options;
    options.interval_width = 1;
    std::array<std::uint64_t, 256> histogram{};
    bool touching = true;
    zo_test::message_capture capture;
    zo::edge_finder::test_side_interval(line, touching, 10, "right", options, histogram);
    EXPECT_EQ(histogram[254], 10u);
    EXPECT_EQ(capture.count_containing("right: Found max interval of size 1 at offset 254 (10,"), 1);
    EXPECT_FALSE(touching);

    // The flag is already false by now, so this call is judged by the histogram alone.
    const std::vector<unsigned char> bytes(10, 254);
    histogram.fill(0);
    zo::edge_finder::test_side_interval(bytes, touching, 10, "right", options, histogram);
    EXPECT_EQ(histogram[254], 10u) << "a one-byte pixel is its own grey";
}

TEST(test_side_interval, a_line_shorter_than_the_side_is_out_of_range)
{
    zo::edge_finder_options options;
    std::array<std::uint64_t, 256> histogram{};
    bool touching = true;
    // The side length, not the size of the line, sets how many pixels are wanted. With nine pixels
    // for a side of ten, the check must throw rather than read past the end.
    EXPECT_THROW(zo::edge_finder::test_side_interval(greys({{9, 10}}), touching, 10, "left", options, histogram),
                 std::out_of_range);
}

} // namespace
