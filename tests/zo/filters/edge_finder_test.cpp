/*
 * Runs the frame finder as a whole on synthetic scans of known geometry and checks the rectangle,
 * side flags and angle it gives. A null angle pointer selects the frame path, which returns a
 * rectangle; an address selects the angle path, which writes the angle and leaves the rectangle
 * null. Where the result can't show which steps ran, the tests read the section labels of the
 * timing log from captured stdout, or the captured messages. Many expected values follow from the
 * scan size, because in blur mode 1 width plus height sets the blur radii and through them how far
 * the lit edges reach.
 */
#include "zo/filters/edge_finder.h"

#include "edge_finder_scans.h"
#include "filter_test_images.h"
#include "support/message_capture.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace filters_test;

// In mode 1 the narrow radius behaves as (width + height) * 0.001, rounded up and capped at 9, and
// the wide one is twice that: 1001 gives 1.001, so 2 and 4. Modes 0 and 2 give 5 and 10 at a small
// and at a huge size alike.
TEST(edge_finder_blur_radii, grow_with_width_plus_height_up_to_9_and_18)
{
    struct row {
        const char* name;
        int mode;
        int width;
        int height;
        int narrow;
        int wide;
    };
    // The 3000 row pins single precision: an exact product of 3 would stay 3, while the float
    // product just above it rounds up to 4. Moving the calculation to double would change the
    // radii here.
    const row rows[] = {
        {"1000", 1, 600, 400, 1, 2},
        {"1001", 1, 601, 400, 2, 4},
        {"3000: the float product is 3.0000002", 1, 2000, 1000, 4, 8},
        {"8000", 1, 5000, 3000, 8, 16},
        {"8001", 1, 5001, 3000, 9, 18},
        {"far beyond", 1, 60000, 40000, 9, 18},
        {"mode 0", 0, 600, 400, 5, 10},
        {"mode 2", 2, 60000, 40000, 5, 10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zo::edge_finder::radii radii = zo::edge_finder::blur_radii(r.mode, r.width, r.height);
        EXPECT_EQ(radii.narrow, r.narrow);
        EXPECT_EQ(radii.wide, r.wide);
    }
}

// 400 x 300 with one frame; its edges lie well inside the image.
const QRect frame(QPoint(60, 50), QPoint(339, 249));
// Its edge pixels: next to each corner the blurs light one pixel beyond the frame's sides.
const QRect frame_edges = frame.adjusted(-1, -1, 1, 1);

// Only the timing log is switched off. The other fields keep their defaults, and the bright-frame
// test relies on the polarity check being on by default.
zo::edge_finder_options quiet_options()
{
    zo::edge_finder_options options;
    options.log_timing = false;
    return options;
}

// The fixture holds no state; it carries the store type, so that a test body runs once for each
// type in stores and builds its scan with TypeParam.
template <typename Impl>
class find_edges_test : public ::testing::Test {};
TYPED_TEST_SUITE(find_edges_test, stores);

// At 400 + 300 = 700 the radii are 1 and 2. Just inside a dark frame the wider blur pulls in more
// of the bright base, so image b is brighter than image a there and the lit pixels follow the
// frame's own border. The inside is darker than the outside, so one detection is enough.
TYPED_TEST(find_edges_test, a_dark_frame_on_a_bright_base_is_found)
{
    const auto scan = frames_image<TypeParam>(400, 300, 200, 40, {frame});
    const zo::edge_finder::info found = zo::edge_finder::find_edges(scan, quiet_options(), nullptr);
    EXPECT_EQ(found.rect, frame_edges);
    EXPECT_FALSE(found.touches_left || found.touches_top || found.touches_right || found.touches_bottom);
}

// Here the first pass lights the base just outside the frame, since the wide blur carries the
// frame's brightness further out than the narrow one. The polarity check then finds the inside
// brighter than the outside and repeats the transform with the two blurred images exchanged, which
// moves the lit pixels to the frame's side of the border.
TYPED_TEST(find_edges_test, a_bright_frame_is_detected_again_with_the_roles_swapped)
{
    const auto scan = frames_image<TypeParam>(400, 300, 40, 200, {frame});
    zo::edge_finder_options options = quiet_options();
    options.log_timing = true;
    std::string printed;
    zo::edge_finder::info found;
    {
        // The block limits the capture to this one call. The text has to be taken inside it,
        // because the capture object no longer exists afterwards.
        zo_test::stdout_capture capture;
        found = zo::edge_finder::find_edges(scan, options, nullptr);
        printed = capture.text();
    }
    EXPECT_EQ(found.rect, frame_edges);
    // The list shows what a second detection repeats: the transform, the stain removal and the
    // detection, but not the histogram, the stretch or the blurs. The inside average is 197 and
    // not 200 because some base pixels are measured with the frame: the first rectangle drawn in
    // by one pixel a side has 282 x 202 pixels, 56000 at 200 and 964 at 40, which average 197.3.
    const std::vector<std::string> want = {
        "calc histogram", "tone curve compression", "blur image b", "blur image a", "transform for edge detection",
        "apply remove_stains(50)", "detect edges", "calc avg colors (sl=197.000000, bl=40.000000)",
        "re-transform for edge detection", "re-apply remove_stains(50)", "re-detect edges"};
    EXPECT_EQ(section_labels(printed, "find_edges"), want) << printed;

    // Without the check the lit ring outside the frame is found: 2 pixels (the wide radius) out.
    options.log_timing = false;
    options.check_polarity = false;
    EXPECT_EQ(zo::edge_finder::find_edges(scan, options, nullptr).rect, frame.adjusted(-2, -2, 2, 2));
}

// The angle path measures a slope and has no rectangle for the polarity, cluster and interval
// checks to judge. Running it with them off and on shows that neither the null rectangle nor the
// clear side flags depend on them.
TYPED_TEST(find_edges_test, the_angle_path_returns_a_null_rect_whatever_the_checks)
{
    const auto scan = frames_image<TypeParam>(400, 300, 40, 200, {frame});
    for (const bool checks : {false, true}) {
        SCOPED_TRACE(checks ? "checks on" : "checks off");
        zo::edge_finder_options options = quiet_options();
        options.check_polarity = checks;
        options.check_clusters = checks;
        options.check_interval = checks;
        // Starts at a value an upright frame can't give, so an angle left unwritten fails the
        // test.
        float angle = 99.0f;
        zo_test::message_capture messages;
        const zo::edge_finder::info found = zo::edge_finder::find_edges(scan, options, &angle);
        EXPECT_EQ(angle, 0.0f) << "an upright frame";
        EXPECT_TRUE(found.rect.isNull());
        EXPECT_EQ(found.rect, QRect());
        EXPECT_FALSE(found.touches_left || found.touches_top || found.touches_right || found.touches_bottom);
        // The side tests report what they find as debug messages, so a count of 0 shows that they
        // did not run, not merely that they changed nothing.
        EXPECT_EQ(messages.count_containing("clusters"), 0);
        EXPECT_EQ(messages.count_containing("interval"), 0);
    }
}

// Without lit pixels the rectangle falls back to the whole image, lies on its four borders, and
// the flags start as touching. The side tests then clear them in the order left, top, right,
// bottom; the rows differ in which test does so.
TYPED_TEST(find_edges_test, no_edges_give_the_whole_image_and_the_side_tests_in_order)
{
    struct row {
        const char* name;
        bool clusters;
        bool interval;
        bool touching;
        QStringList lines;   // the debug lines, in order
    };
    // A uniform grey 100: the edge image is black, the input's border lines sit in window 12.
    const row rows[] = {
        {"no side test", false, false, true, {}},
        {"clusters clear every side, the interval test then has none",
         true,
         true,
         false,
         {"left: Found 0 clusters in 48 pixels.",
          "left: touching 1 -> 0 (clusters are 0.000000% of side, must be at least 20.000000%)",
          "top: Found 0 clusters in 64 pixels.",
          "top: touching 1 -> 0 (clusters are 0.000000% of side, must be at least 20.000000%)",
          "right: Found 0 clusters in 48 pixels.",
          "right: touching 1 -> 0 (clusters are 0.000000% of side, must be at least 20.000000%)",
          "bottom: Found 0 clusters in 64 pixels.",
          "bottom: touching 1 -> 0 (clusters are 0.000000% of side, must be at least 20.000000%)"}},
        {"the interval test reads the input",
         false,
         true,
         false,
         {"left: Found max interval of size 8 at offset 12 (48, 100.000000% of side)",
          "left: touching 1 -> 0 (biggest window is 100.000000% of side, must be at least 92.000000%)",
          "top: Found max interval of size 8 at offset 12 (64, 100.000000% of side)",
          "top: touching 1 -> 0 (biggest window is 100.000000% of side, must be at least 92.000000%)",
          "right: Found max interval of size 8 at offset 12 (48, 100.000000% of side)",
          "right: touching 1 -> 0 (biggest window is 100.000000% of side, must be at least 92.000000%)",
          "bottom: Found max interval of size 8 at offset 12 (64, 100.000000% of side)",
          "bottom: touching 1 -> 0 (biggest window is 100.000000% of side, must be at least 92.000000%)"}},
    };
    // The left and right sides have 48 pixels, the top and bottom 64, as in the expected lines.
    // Grey 100 in windows of 8 levels falls into window 100 / 8 = 12, which holds the whole side;
    // 100 % reaches the limit of 92 %, so the side no longer counts as touching. The cluster test
    // clears a side for the opposite reason: 0 % is short of its 20 %.
    const auto scan = frames_image<TypeParam>(64, 48, 100, 100, {});
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::edge_finder_options options = quiet_options();
        options.check_clusters = r.clusters;
        options.check_interval = r.interval;
        zo_test::message_capture messages;
        const zo::edge_finder::info found = zo::edge_finder::find_edges(scan, options, nullptr);
        EXPECT_EQ(found.rect, QRect(0, 0, 64, 48));
        EXPECT_EQ(found.touches_left, r.touching);
        EXPECT_EQ(found.touches_top, r.touching);
        EXPECT_EQ(found.touches_right, r.touching);
        EXPECT_EQ(found.touches_bottom, r.touching);
        EXPECT_EQ(messages.count_containing("Warning: No edges found... 64 48 0 0"), 1);
        QStringList lines;
        // Warnings arrive in the same list. Keeping the lines that start with the 7 characters
        // "Debug: ", and cutting those off, lets the comparison cover the order and rule out
        // further debug lines.
        for (const QString& m : messages.messages())
            if (m.startsWith("Debug: "))
                lines << m.mid(7);
        EXPECT_EQ(lines, r.lines);
    }
}

// A second detection needs an inside brighter than the outside: 100 against 100 does not start it,
// 100 against 0 does. The options keep their defaults here, so the test also depends on the timing
// log and the polarity check being on unless switched off.
TEST(find_edges, equal_greys_are_not_detected_again_and_an_empty_outside_counts_as_black)
{
    struct row {
        const char* name;
        int width;
        int height;
        const char* polarity;
        bool again;
    };
    // Uniform 100 without edges: the rectangle is the whole image. Wider and taller than 2 it is
    // shrunk, so both parts are 100; 2 wide it is not, and the empty outside counts as black.
    const row rows[] = {
        {"equal greys", 64, 48, "calc avg colors (sl=100.000000, bl=100.000000)", false},
        {"two columns", 2, 48, "calc avg colors (sl=100.000000, bl=0.000000)", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto scan = frames_image<f>(r.width, r.height, 100, 100, {});
        zo::edge_finder_options options;
        std::string printed;
        {
            zo_test::stdout_capture capture;
            zo::edge_finder::find_edges(scan, options, nullptr);
            printed = capture.text();
        }
        const std::vector<std::string> labels = section_labels(printed, "find_edges");
        // This label contains both averages, so finding it checks the measured greys; the next
        // line checks the decision taken from them.
        EXPECT_NE(std::find(labels.begin(), labels.end(), r.polarity), labels.end()) << printed;
        EXPECT_EQ(std::find(labels.begin(), labels.end(), "re-detect edges") != labels.end(), r.again) << printed;
    }
}

// In mode 1 the stain size is 50 times the narrow radius: 700 + 300 gives radius 1 and so 50, one
// more column gives radius 2 and so 100. Mode 0 takes the caller's value, and 7 can't be mistaken
// for a multiple of 50.
TEST(find_edges, stain_size_and_radii_follow_blur_mode)
{
    struct row {
        const char* name;
        int mode;
        int width;
        const char* stain_label;
    };
    const row rows[] = {
        {"mode 1, W + H 1000", 1, 700, "apply remove_stains(50)"},
        {"mode 1, W + H 1001", 1, 701, "apply remove_stains(100)"},
        {"mode 0 takes stain_min_size", 0, 700, "apply remove_stains(7)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto scan = frames_image<s1>(r.width, 300, 200, 40, {frame});
        zo::edge_finder_options options;
        options.blur_mode = r.mode;
        options.stain_min_size = 7;
        float angle = 0.0f;
        zo_test::stdout_capture capture;
        zo::edge_finder::find_edges(scan, options, &angle);
        const std::vector<std::string> labels = section_labels(capture.text(), "find_edges");
        // On the angle path the log ends with the stain removal. The whole list is compared, so an
        // added detection or polarity step would show.
        const std::vector<std::string> want = {"calc histogram", "tone curve compression", "blur image b",
                                               "blur image a", "transform for edge detection", r.stain_label};
        EXPECT_EQ(labels, want);
    }
}

// The counts add up to 400 x 300 = 120000 pixels, and 80 % of that is 96000. From the dark end the
// sum reaches it at level 100 (72000, then 120000), from the bright end at 50 (48000, then
// 120000), so black lands above white. The scan itself has levels 40 and 200, so the numbers in
// the warning can come only from the given histogram.
TEST(find_edges, a_valid_histogram_is_used_as_given_and_the_callers_options_stay)
{
    const auto scan = frames_image<s4>(400, 300, 200, 40, {frame});
    zo::edge_finder_options options = quiet_options();
    options.log_timing = true;
    options.clip_percent = 80.0f;
    options.histogram_valid = true;
    options.histogram[50] = 72000;   // 60 % at 50, 40 % at 100: the points cross
    options.histogram[100] = 48000;
    const zo::edge_finder_options before = options;
    std::string printed;
    zo_test::message_capture messages;
    {
        zo_test::stdout_capture capture;
        zo::edge_finder::find_edges(scan, options, nullptr);
        printed = capture.text();
    }
    EXPECT_EQ(messages.count_containing("Warning: Blackpoint (100) is bigger than Whitepoint (50). Swapping!"), 1);
    const std::vector<std::string> labels = section_labels(printed, "find_edges");
    // Calling front() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE(labels.empty()) << printed;
    EXPECT_EQ(labels.front(), "tone curve compression") << "no histogram counted";
    EXPECT_EQ(options.histogram, before.histogram);

    // Counts made during a call must not reach the caller's options. Otherwise a second call with
    // the same options would take the histogram of an earlier scan as given.
    zo::edge_finder_options fresh = quiet_options();
    zo::edge_finder::find_edges(scan, fresh, nullptr);
    EXPECT_FALSE(fresh.histogram_valid) << "the call counts into its own copy";
    EXPECT_EQ(fresh.histogram, decltype(fresh.histogram){});
}

// The angle is written even though there is nothing to measure: 99 becomes 0. The frame path gives
// a null rectangle, unlike a scan that has pixels but no edges, which gives the whole image.
TEST(find_edges, an_image_without_pixels_returns_at_once)
{
    const zo::image_unified<f> empty;
    float angle = 99.0f;
    zo::edge_finder::info found = zo::edge_finder::find_edges(empty, quiet_options(), &angle);
    EXPECT_EQ(angle, 0.0f);
    found = zo::edge_finder::find_edges(zo::image_unified<s1>(0, 0), quiet_options(), nullptr);
    EXPECT_TRUE(found.rect.isNull());
    EXPECT_FALSE(found.touches_left || found.touches_top || found.touches_right || found.touches_bottom);
}

// The edge steps refuse a one-byte FreeImage bitmap, so the finder can't pass it on as it is. The
// grey scan has the same levels as the colour one, 40 in the frame and 200 around it, so both must
// give equal results on either path.
TEST(find_edges, a_grey_freeimage_bitmap_is_worked_on_as_32_bits)
{
    const auto colour = frames_image<f>(400, 300, 200, 40, {frame});
    zo::image_unified<f> grey_scan(400, 300, 1);
    const zo::image_rows rows = zo::rows_of(grey_scan);
    ASSERT_EQ(rows.bytes_per_pixel, 1);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            rows.row(y)[x] = frame.contains(x, y) ? 40 : 200;
    for (const bool with_angle : {false, true}) {
        SCOPED_TRACE(with_angle ? "angle" : "frame");
        // The start values differ, so two angles left unwritten would not compare equal.
        float a = 1.0f;
        float b = 2.0f;
        const auto from_colour = zo::edge_finder::find_edges(colour, quiet_options(), with_angle ? &a : nullptr);
        const auto from_grey = zo::edge_finder::find_edges(grey_scan, quiet_options(), with_angle ? &b : nullptr);
        EXPECT_EQ(from_grey.rect, from_colour.rect);
        if (with_angle) {
            EXPECT_EQ(b, a);
        }
    }
    EXPECT_EQ(grey_scan.bytes_per_pixel(), 1) << "the caller's image is untouched";
}

// A bright frame turned by rotated(angle, true) is straightened by turning it by the angle
// found. The estimate trims a quarter of the slopes at each end: the rows through the frame's
// corners, where one side of the lit outline is a top or bottom edge, must stay below that share
// (2 * frame width * sin(angle) < a quarter of the rows). A landscape frame of 3 : 2 does so up to
// about 5.4 degrees, so the larger turn is tried on an upright frame.
TEST(find_edges, the_angle_of_a_turned_frame_straightens_it)
{
    struct row {
        int width;
        int height;
        float turn;
        bool landscape;
    };
    const row rows[] = {
        {2000, 1500, 3.814075f, true},  {2000, 1500, -3.814075f, true},
        {2000, 1500, 7.594644f, false}, {2000, 1500, -7.594644f, false},
        {6000, 4000, 3.814075f, true},  {6000, 4000, -3.814075f, true},
        {6000, 4000, 7.594644f, false}, {6000, 4000, -7.594644f, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height << " turned by " << r.turn);
        // On the 2000 x 1500 scan the landscape frame is about 1500 x 1000: at 3.81 degrees 2 *
        // 1500 * sin(angle) is about 200, below 1000 / 4 = 250, but at 7.59 degrees it would be
        // about 396. The upright frame is about 800 x 1200, so the larger turn gives about 211
        // against a limit of 300.
        const QRect upright = r.landscape
            ? QRect(QPoint(r.width / 8, r.height / 6), QPoint(r.width * 7 / 8, r.height * 5 / 6))
            : QRect(QPoint(r.width * 3 / 10, r.height / 10), QPoint(r.width * 7 / 10, r.height * 9 / 10));
        const auto turned = frames_image<f>(r.width, r.height, 30, 210, {upright}).rotated(r.turn, true);
        float angle = 99.0f;
        zo::edge_angle_reading reading;
        zo::edge_finder::find_edges(turned, quiet_options(), &angle, &reading);
        EXPECT_NEAR(angle, -r.turn, 0.5f);
        EXPECT_EQ(reading.angle, angle);
        EXPECT_TRUE(reading.unmeasurable.isEmpty()) << reading.unmeasurable.toStdString();
    }
}

} // namespace
