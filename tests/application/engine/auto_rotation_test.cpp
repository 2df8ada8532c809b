#include "engine/auto_rotation.h"

#include "zo/filters/edge_finder.h"

#include "support/image_load_fixtures.h"
#include "support/message_capture.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(auto_align_options, the_values_of_the_automatic_rotation)
{
    const zo::edge_finder_options o = engine::auto_align_options();
    EXPECT_TRUE(o.log_timing);
    EXPECT_TRUE(o.debug_folder.isEmpty());
    EXPECT_FALSE(o.debug_stains);
    EXPECT_TRUE(o.multi_threaded);
    EXPECT_EQ(o.blur_mode, 1);
    EXPECT_TRUE(o.compress_tones);
    EXPECT_EQ(o.clip_percent, 1.0f);
    EXPECT_FALSE(o.histogram_valid);
    EXPECT_EQ(o.stain_min_size, 1);
    EXPECT_TRUE(o.stain_removal);
    EXPECT_TRUE(o.check_polarity);
    EXPECT_FALSE(o.check_clusters);
    EXPECT_EQ(o.max_clusters, 2u);
    EXPECT_EQ(o.min_cluster_share, 0.2f);
    EXPECT_FALSE(o.check_interval);
    EXPECT_EQ(o.interval_width, 8);
    EXPECT_EQ(o.min_interval_share, 0.92f);
}

// A bright frame on a dark base, 2000 x 1500, turned clockwise by degrees.
zo::image_unified<zo::image_freeimage> turned_scan(float degrees)
{
    zo::image_unified<zo::image_freeimage> scan(zo::image_freeimage(2000, 1500, zo::pixel_argb(0xFF1E1E1Eu)));
    for (int y = 200; y < 1300; ++y)
        for (int x = 250; x < 1750; ++x)
            scan.get(x, y) = zo::pixel_argb(0xFFD2D2D2u);
    return scan.rotated(degrees, true);
}

TEST(auto_align_angle, prints_and_returns_the_same_absolute_angle_on_every_press)
{
    const auto scan = turned_scan(3.814075f);
    std::string printed;
    float first = 0.0f;
    float second = 0.0f;
    {
        zo_test::stdout_capture capture;
        first = engine::auto_align_angle(scan).value_or(99.0f);
        second = engine::auto_align_angle(scan).value_or(99.0f);
        printed = capture.text();
    }
    EXPECT_NEAR(first, -3.814075f, 0.5f) << "turning back by it straightens the frame";
    EXPECT_EQ(second, first);
    std::ostringstream line;
    line << "calculated_angle: " << first << "\n";
    const std::size_t at = printed.find(line.str());
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_NE(printed.find(line.str(), at + 1), std::string::npos) << "once per press";
    EXPECT_NE(printed.find("\t<- auto_align"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\t<- find_edges"), std::string::npos) << printed;
}

// A bright frame of 1500 x 1000 (landscape) or 700 x 1200 (portrait) on a dark base of
// 2000 x 1500, turned clockwise by degrees.
zo::image_unified<zo::image_freeimage> turned_frame(bool landscape, float degrees)
{
    zo::image_unified<zo::image_freeimage> scan(zo::image_freeimage(2000, 1500, zo::pixel_argb(0xFF1E1E1Eu)));
    const QRect frame = landscape ? QRect(QPoint(250, 250), QPoint(1749, 1249))
                                  : QRect(QPoint(650, 150), QPoint(1349, 1349));
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x)
            scan.get(x, y) = zo::pixel_argb(0xFFD2D2D2u);
    return scan.rotated(degrees, true);
}

// The estimate is a staircase: its slopes are whole columns per 15 rows, and the mean of their
// middle half reads tilts up to 1 degree as none and larger ones short. The estimates below are
// those of the finder before it learned to tell a tilt from none. Once the rows through the
// frame's top and bottom edges reach that middle half (a landscape frame beyond about 5 degrees,
// this portrait one beyond about 12) the estimate runs away, to the wrong side as often as not:
// then, where it reads more than a landscape frame gives within range (5 degrees), the angle is
// not given and the log says why. A landscape frame at 5.5 degrees reads 4 the right way, and
// this portrait at 15 degrees one way reads 14.4, its rows through the edges still in the tails.
TEST(auto_align_angle, gives_the_estimate_within_its_range_and_no_angle_beyond)
{
    struct row {
        bool landscape;
        float tilt;
        float estimate;
        bool given;
    };
    const row rows[] = {
        {true, 0.0f, 0.0f, true},
        {true, 1.0f, 0.0f, true},
        {true, -1.0f, 0.0f, true},
        {true, 1.5f, -0.786363304f, true},
        {true, -1.5f, 0.561705351f, true},
        {true, 2.0f, -1.79692543f, true},
        {true, -2.0f, 1.57243049f, true},
        {true, 3.0f, -3.17983127f, true},
        {true, -3.0f, 3.07404375f, true},
        {true, 5.0f, -3.81407547f, true},
        {true, -5.0f, 3.81407547f, true},
        {true, 5.5f, -4.01417494f, true},
        {true, -5.5f, 3.91413927f, true},
        {true, 7.0f, 6.30709124f, false},
        {true, -7.0f, -18.1631241f, false},
        {true, 10.0f, 31.8678398f, false},
        {true, -10.0f, -40.1420174f, false},
        {true, 20.0f, 45.512619f, false},
        {true, -20.0f, -45.5906792f, false},
        {false, 10.0f, -9.72757626f, true},
        {false, -10.0f, 9.55078506f, true},
        {false, 15.0f, -14.3625956f, true},
        {false, -15.0f, 12.3080168f, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.landscape ? "landscape" : "portrait") << " turned by " << r.tilt);
        const auto scan = turned_frame(r.landscape, r.tilt);
        zo_test::message_capture messages;
        std::optional<float> angle;
        std::string printed;
        {
            zo_test::stdout_capture capture;
            angle = engine::auto_align_angle(scan);
            printed = capture.text();
        }
        std::ostringstream line;
        line << "calculated_angle: " << r.estimate << "\n";
        EXPECT_NE(printed.find(line.str()), std::string::npos) << printed;
        const int warnings = messages.count_containing("The automatic angle leaves the image unturned");
        if (r.given) {
            ASSERT_TRUE(angle.has_value());
            EXPECT_EQ(*angle, r.estimate);
            EXPECT_EQ(warnings, 0);
        } else {
            EXPECT_FALSE(angle.has_value()) << *angle;
            EXPECT_EQ(warnings, 1) << messages.messages().join("\n").toStdString();
            EXPECT_EQ(messages.count_containing("top and bottom edges"), 1);
        }
    }
}

// A camera's picture of a colour negative, width x height: the film frame fills about 93 % of
// it in a thin black surround. The frame holds shapes on a gradient, its four edges wander (a
// slow wave and a random drift of a few pixels) and fade over two pixels, and grain covers all.
QImage camera_scan(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> grain(0.0, 1.0);
    QImage picture(width, height, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient base(0, 0, width, height);
        base.setColorAt(0, qRgb(225, 160, 100));
        base.setColorAt(1, qRgb(150, 90, 60));
        p.fillRect(picture.rect(), base);
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 40; ++k) {
            p.setBrush(QColor(80 + static_cast<int>(unit(random) * 160), 50 + static_cast<int>(unit(random) * 130),
                              30 + static_cast<int>(unit(random) * 100)));
            const QPointF centre(unit(random) * width, unit(random) * height);
            const double rx = 20 + unit(random) * width / 8;
            const double ry = 20 + unit(random) * height / 8;
            if (k % 2 == 1)
                p.drawEllipse(centre, rx, ry);
            else
                p.drawRect(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry));
        }
    }
    // Where each edge lies along its length, measured from the picture's side it faces.
    const auto edge = [&](int length, double margin, double wave) {
        std::vector<double> at(static_cast<std::size_t>(length));
        const double phase = unit(random) * 6.28;
        double drift = 0.0;
        for (int i = 0; i < length; ++i) {
            drift = 0.9 * drift + 0.8 * grain(random);
            at[static_cast<std::size_t>(i)] = margin + 3.0 * std::sin(i / wave + phase) + drift;
        }
        return at;
    };
    const double mx = width * 0.035;
    const double my = height * 0.04;
    const std::vector<double> left = edge(height, mx, 90.0);
    const std::vector<double> right = edge(height, mx, 70.0);
    const std::vector<double> top = edge(width, my, 110.0);
    const std::vector<double> bottom = edge(width, my, 80.0);
    QImage scan(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(scan.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double inside = std::min(std::min(x - left[y], width - 1 - right[y] - x),
                                           std::min(y - top[x], height - 1 - bottom[x] - y));
            const double film = std::clamp((inside + 1.0) / 2.0, 0.0, 1.0);
            const double noise = 4.0 * grain(random);
            const auto level = [&](int lit, int dark) {
                return static_cast<int>(std::clamp(std::lround(dark + film * (lit - dark) + noise), 0L, 255L));
            };
            out[x] = qRgb(level(qRed(in[x]), 14), level(qGreen(in[x]), 12), level(qBlue(in[x]), 12));
        }
    }
    return scan;
}

// Such a scan as a JPEG turned clockwise by degrees with ImageMagick, the corners it opens black
// as the surround, then loaded as the program loads it.
zo::image_unified<zo::image_freeimage> turned_camera_scan(const QString& jpeg, float degrees, const QString& dir)
{
    const QString turned = QDir(dir).filePath(QString("turned %1.jpg").arg(static_cast<double>(degrees)));
    const QStringList turn {"-background", "black", "-rotate", QString::number(static_cast<double>(degrees))};
    EXPECT_FALSE(zo_test::magick(jpeg, turn, turned).isEmpty());
    zo::image_unified<zo::image_freeimage> scan;
    EXPECT_TRUE(scan.load(turned, false, false, true));
    scan.convert_to_32_bits();
    return scan;
}

// Real edges wander by a few columns from one sampled row to the next, which must not pass for
// rows through a top or bottom edge: within the estimate's range (1 to 5 degrees on a landscape
// frame) the angle is the estimate's, bit for bit, turning the right way; beyond it (7 to 10
// degrees) the estimate runs away and no angle is given. An upright frame of 7 : 12 keeps its
// reading at 10 degrees, which lies beyond what a landscape frame can give.
TEST(auto_align_angle, keeps_the_estimate_of_a_camera_scan_within_its_range)
{
    if (QStandardPaths::findExecutable("convert").isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct row {
        bool landscape;
        std::vector<float> tilts;
        bool given;
    };
    const row rows[] = {
        {true, {1, -1, 2, -2, 3, -3, 4, -4, 5, -5}, true},
        {true, {7, -7, 10, -10}, false},
        {false, {10, -10}, true},
    };
    for (const bool landscape : {true, false}) {
        const QString jpeg = dir.filePath(landscape ? "landscape.jpg" : "portrait.jpg");
        ASSERT_TRUE((landscape ? camera_scan(1800, 1200, 7) : camera_scan(1050, 1800, 7)).save(jpeg, "JPEG", 90));
        for (const row& r : rows) {
            if (r.landscape != landscape)
                continue;
            for (const float tilt : r.tilts) {
                SCOPED_TRACE(testing::Message() << (landscape ? "landscape" : "portrait") << " turned by " << tilt);
                const auto scan = turned_camera_scan(jpeg, tilt, dir.path());
                float estimate = 99.0f;
                std::optional<float> angle;
                zo_test::message_capture messages;
                {
                    zo_test::stdout_capture capture;
                    zo::edge_finder::find_edges(scan, engine::auto_align_options(), &estimate);
                    angle = engine::auto_align_angle(scan);
                }
                const int warnings = messages.count_containing("The automatic angle leaves the image unturned");
                if (r.given) {
                    EXPECT_TRUE(angle.has_value()) << messages.messages().join("\n").toStdString();
                    if (!angle)
                        continue;
                    EXPECT_EQ(std::memcmp(&*angle, &estimate, sizeof estimate), 0) << *angle << " " << estimate;
                    EXPECT_LE(*angle * tilt, 0.0f) << "turning back by it";
                    EXPECT_LT(std::abs(*angle), std::abs(tilt) + 0.5f);
                    EXPECT_EQ(warnings, 0);
                } else {
                    EXPECT_FALSE(angle.has_value()) << *angle;
                    EXPECT_EQ(messages.count_containing("top and bottom edges"), 1)
                        << estimate << "\n" << messages.messages().join("\n").toStdString();
                }
            }
        }
    }
}

TEST(auto_align_angle, an_image_without_pixels_gives_zero)
{
    zo_test::stdout_capture capture;
    EXPECT_EQ(engine::auto_align_angle(zo::image_unified<zo::image_freeimage>()), 0.0f);
    EXPECT_NE(capture.text().find("calculated_angle: 0\n"), std::string::npos);
}

// Views over pixel vectors of width + padding pixels per row.
struct view_pixels {
    std::vector<zo::pixel_argb> pixels;
    zo::image_access_argb32 view;
    view_pixels(int width, int height, int padding, std::uint32_t value)
        : pixels(static_cast<std::size_t>((width + padding) * height), zo::pixel_argb(value))
    {
        view.data = pixels.data();
        view.width = width;
        view.height = height;
        view.padding = padding;
    }
    zo::pixel_argb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * (view.width + view.padding) + x)]; }
};

// The window's rotated and cropped scan when nothing is loaded.
const zo::image_unified<zo::image_crossbreed> no_scan{};

constexpr std::uint32_t untouched = 0x12345678u;
constexpr std::uint32_t white = 0xFFFFFFFFu;
constexpr std::uint32_t black = 0xFF000000u;

// A source of grey 100 with column 5 brighter by step (B, G, R alike), so
// 2 * mean(5) - mean(4) - mean(6) = 2 * step.
view_pixels line_source(int width, int height, int padding, int step)
{
    view_pixels source(width, height, padding, 0xFF646464u);
    const std::uint32_t level = static_cast<std::uint32_t>(100 + step);
    for (int y = 0; y < height; ++y)
        source.at(5, y) = zo::pixel_argb(0xFF000000u | level << 16 | level << 8 | level);
    return source;
}

TEST(edge_mask_pixels, thin_bright_vertical_lines_become_white)
{
    struct row {
        const char* name;
        int step;
        std::uint32_t at_line;
    };
    const row rows[] = {
        {"8 levels above its neighbours together: v = 64 is not above 64", 4, black},
        {"10 levels above", 5, white},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        view_pixels source = line_source(12, 4, 3, r.step);
        view_pixels output(12, 4, 3, untouched);
        engine::edge_mask_pixels(QRect(QPoint(2, 1), QPoint(9, 2)), source.view, output.view, no_scan);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 15; ++x) {
                const bool written = y >= 1 && y <= 2 && x >= 3 && x <= 8;
                const std::uint32_t want = !written ? untouched : x == 5 ? r.at_line : black;
                EXPECT_EQ(output.at(x, y).argb(), want) << x << ", " << y;
            }
        }
    }
}

TEST(edge_mask_pixels, writes_nothing_for_narrow_or_upside_down_rectangles)
{
    struct row {
        const char* name;
        QRect rect;
    };
    const row rows[] = {
        {"right - left = 3", QRect(QPoint(3, 0), QPoint(6, 3))},
        {"top below bottom", QRect(QPoint(0, 3), QPoint(11, 1))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        view_pixels source = line_source(12, 4, 0, 20);
        view_pixels output(12, 4, 0, untouched);
        engine::edge_mask_pixels(r.rect, source.view, output.view, no_scan);
        for (const zo::pixel_argb& p : output.pixels)
            EXPECT_EQ(p.argb(), untouched);
    }
}

TEST(edge_mask_pixels, a_rectangle_beyond_the_views_is_clipped_to_both)
{
    // The output is smaller than the source; the rectangle reaches past both on every side.
    view_pixels source = line_source(12, 6, 0, 20);
    view_pixels output(8, 4, 1, untouched);
    engine::edge_mask_pixels(QRect(QPoint(-5, -5), QPoint(40, 40)), source.view, output.view, no_scan);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool written = x >= 1 && x <= 6;
            const std::uint32_t want = !written ? untouched : x == 5 ? white : black;
            EXPECT_EQ(output.at(x, y).argb(), want) << x << ", " << y;
        }
    }
}

TEST(edge_mask_pixels, an_empty_source_stands_for_the_rotated_cropped_scan)
{
    // The scan has the bright line at column 5, the given source none.
    QImage picture(12, 4, QImage::Format_ARGB32);
    picture.fill(0xFF646464u);
    for (int y = 0; y < 4; ++y)
        picture.setPixel(5, y, 0xFF787878u);
    const zo::image_unified<zo::image_crossbreed> scan{picture};
    view_pixels plain(12, 4, 2, 0xFF646464u);
    const zo::image_access_argb32 no_rows{plain.view.data, 12, 0, 2};
    struct row {
        const char* name;
        zo::image_access_argb32 source;
        const zo::image_unified<zo::image_crossbreed>* scan;
        std::uint32_t at_line;   // untouched: nothing written at all
    };
    const row rows[] = {
        {"no source: the scan", zo::image_access_argb32{}, &scan, white},
        {"a source without rows: the scan", no_rows, &scan, white},
        {"a source of its own: the scan is not read", plain.view, &scan, black},
        {"no source and no scan: nothing", zo::image_access_argb32{}, &no_scan, untouched},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        view_pixels output(12, 4, 1, untouched);
        engine::edge_mask_pixels(QRect(QPoint(0, 0), QPoint(11, 3)), r.source, output.view, *r.scan);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 13; ++x) {
                const bool written = r.at_line != untouched && x >= 1 && x <= 10;
                const std::uint32_t want = !written ? untouched : x == 5 ? r.at_line : black;
                EXPECT_EQ(output.at(x, y).argb(), want) << x << ", " << y;
            }
        }
    }
}

} // namespace
